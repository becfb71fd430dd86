// SPDX-License-Identifier: GPL-3.0-or-later
// A session manager of the X session management protocol (XSMP), just
// enough to end a session: it starts the program as a client of the session,
// waits for it to register, asks it to save itself before a shutdown and
// then either tells it to die (the logoff goes ahead) or that the shutdown
// was cancelled. Prints what happened and ends with the program's exit code.
//
//   SessionManagerStub die|cancel PROGRAM
//
// With "cancel" the program must still be running a second after the
// cancellation; it is then ended with SIGTERM.

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The one client's connection and the flags the callbacks set, which main's PumpUntil loops wait
// on. Closed is set and client cleared together when the connection goes, either in
// OnCloseConnection or in Pump on an I/O error.
struct State {
    SmsConn client = nullptr;
    bool registered = false;
    bool saveDone = false;
    bool closed = false;
} state;

// Listeners are filled once in main. Connections grow as Pump accepts and shrink as they close,
// and the atexit handler closes whatever is left.
std::vector<IceListenObj> listeners;
std::vector<IceConn> connections;

// Frees the id the client gave, replies with a freshly generated id (or a fixed one if none could
// be made), and sets the flag main waits up to 20 seconds for.
Status OnRegister(SmsConn conn, SmPointer, char *previousId)
{
    std::free(previousId);
    char *id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id ? id : const_cast<char *>("pellomar-test"));
    std::free(id);
    state.registered = true;
    return 1;
}

// Any request to interact is granted at once, and the end of the interaction needs no answer.
void OnInteractRequest(SmsConn conn, SmPointer, int) { SmsInteract(conn); }
void OnInteractDone(SmsConn, SmPointer, Bool) {}
// Save requests from the client are ignored: only main starts a save, with SmsSaveYourself.
void OnSaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// A request for a second phase is granted at once, so such a client can still finish and send
// SaveYourselfDone.
void OnSaveYourselfPhase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }
// The success argument is ignored, so a failed save also counts as the answer main waits for.
void OnSaveYourselfDone(SmsConn, SmPointer, Bool) { state.saveDone = true; }

// The connection is closed without shutdown negotiation, so it goes at once. It is also dropped
// from connections, so Pump no longer polls a closed handle.
void OnCloseConnection(SmsConn conn, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    connections.erase(std::remove(connections.begin(), connections.end(), ice), connections.end());
    state.closed = true;
    state.client = nullptr;
}

// Properties are not kept: each one and the array are freed, and OnGetProperties answers with
// none.
void OnSetProperties(SmsConn, SmPointer, int count, SmProp **props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void OnGetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }

// Runs when a client opens XSMP on an accepted connection and keeps it as the one client; a later
// one would replace it. All ten callbacks are set, so the mask names all ten.
Status OnNewClient(SmsConn conn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    state.client = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client.callback = OnRegister;
    callbacks->interact_request.callback = OnInteractRequest;
    callbacks->interact_done.callback = OnInteractDone;
    callbacks->save_yourself_request.callback = OnSaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = OnSaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = OnSaveYourselfDone;
    callbacks->close_connection.callback = OnCloseConnection;
    callbacks->set_properties.callback = OnSetProperties;
    callbacks->delete_properties.callback = OnDeleteProperties;
    callbacks->get_properties.callback = OnGetProperties;
    return 1;
}

// One round: fds holds the listeners first, then the connections in order, so connection i's
// result is at fds[listeners.size() + i]. Nothing is done on a timeout or a poll error.
void Pump(int milliseconds)
{
    std::vector<pollfd> fds;
    for (IceListenObj listener : listeners)
        fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
    for (IceConn connection : connections)
        fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
    if (poll(fds.data(), fds.size(), milliseconds) <= 0)
        return;
    // The connections this poll looked at; one accepted below waits for the next.
    std::vector<IceConn> ready;
    // Ready is gathered before accepting, since accepting appends to connections and a new entry
    // has no slot in fds.
    for (size_t i = 0; i < connections.size(); ++i) {
        if (fds[listeners.size() + i].revents & (POLLIN | POLLHUP))
            ready.push_back(connections[i]);
    }
    for (size_t i = 0; i < listeners.size(); ++i) {
        if (!(fds[i].revents & POLLIN))
            continue;
        IceAcceptStatus status;
        IceConn connection = IceAcceptConnection(listeners[i], &status);
        if (connection)
            connections.push_back(connection);
    }
    for (IceConn connection : ready) {
        // A connection still in its ICE setup is moved on by processing its messages; the result
        // is not checked then.
        if (IceConnectionStatus(connection) == IceConnectPending) {
            IceProcessMessages(connection, nullptr, nullptr);
            continue;
        }
        // An I/O error means the client went without closing. Its SM connection is cleaned up
        // unless OnCloseConnection already did so, and the ICE connection is closed and removed.
        if (IceProcessMessages(connection, nullptr, nullptr) == IceProcessMessagesIOError) {
            if (!state.closed && state.client) {
                SmsCleanUp(state.client);
                state.client = nullptr;
                state.closed = true;
            }
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
            connections.erase(std::remove(connections.begin(), connections.end(), connection), connections.end());
        }
    }
}

// Pumps in rounds of up to 50 ms until done() holds, or returns false once the seconds have
// passed. With a done that is always false, it just serves messages for that long.
template <typename Done>
bool PumpUntil(Done done, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        Pump(50);
    }
    return true;
}

// Reaps the child without blocking: true only once it has ended, with status filled in.
bool Exited(pid_t pid, int &status) { return waitpid(pid, &status, WNOHANG) == pid; }

// The code a shell would report: the program's own exit code, or 128 plus the signal, e.g. 143
// after SIGTERM (15).
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 marks a usage or setup error, apart from the codes passed on from the program.
    if (argc != 3 || (std::strcmp(argv[1], "die") != 0 && std::strcmp(argv[1], "cancel") != 0)) {
        std::fprintf(stderr, "usage: SessionManagerStub die|cancel PROGRAM\n");
        return 2;
    }
    const bool die = std::strcmp(argv[1], "die") == 0;
    char error[256] = {};
    // Registers this process as a session manager, with OnNewClient called for each new client;
    // error receives the message on failure.
    if (!SmsInitialize(const_cast<char *>("pellomar-test"), const_cast<char *>("1.0"), OnNewClient, nullptr,
                       nullptr, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 2;
    }
    int count = 0;
    IceListenObj *objects = nullptr;
    // Listens on every transport libICE offers. SESSION_MANAGER gets their network ids so the
    // started program finds them.
    if (!IceListenForConnections(&count, &objects, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 2;
    }
    for (int i = 0; i < count; ++i)
        listeners.push_back(objects[i]);
    char *ids = IceComposeNetworkIdList(count, objects);
    setenv("SESSION_MANAGER", ids, 1);
    std::free(ids);

    // A cookie for each listener and protocol, in an authority file of its
    // own that the client reads, as session managers do.
    char authPath[] = "/tmp/pellomar-iceauth-XXXXXX";
    const int authFd = mkstemp(authPath);
    FILE *authFile = authFd >= 0 ? fdopen(authFd, "wb") : nullptr;
    if (!authFile) {
        std::fprintf(stderr, "cannot write an ICE authority file\n");
        return 2;
    }
    setenv("ICEAUTHORITY", authPath, 1);
    // The same cookies go to libICE in memory, so what the client reads from the file matches what
    // this side checks.
    std::vector<IceAuthDataEntry> entries;
    std::vector<char *> strings;   // ours to free once libICE has its copies
    for (int i = 0; i < count; ++i) {
        char *network = IceGetListenConnectionString(objects[i]);
        strings.push_back(network);
        for (const char *protocol : {"ICE", "XSMP"}) {
            char *cookie = IceGenerateMagicCookie(16);
            strings.push_back(cookie);
            IceAuthFileEntry file = {};
            file.protocol_name = const_cast<char *>(protocol);
            file.network_id = network;
            file.auth_name = const_cast<char *>("MIT-MAGIC-COOKIE-1");
            file.auth_data_length = 16;
            file.auth_data = cookie;
            IceWriteAuthFileEntry(authFile, &file);
            entries.push_back({const_cast<char *>(protocol), network, const_cast<char *>("MIT-MAGIC-COOKIE-1"), 16,
                               cookie});
        }
    }
    // Closed before the child starts, so every entry is on disk when the client reads the file.
    std::fclose(authFile);
    IceSetPaAuthData(static_cast<int>(entries.size()), entries.data());
    for (char *string : strings)
        std::free(string);

    // Static, because atexit takes only a lambda without captures. The handler removes the file
    // and closes connections and listeners on each return from main.
    static std::string authToRemove = authPath;
    static int listenCount = count;
    static IceListenObj *listenObjects = objects;
    std::atexit([] {
        unlink(authToRemove.c_str());
        for (IceConn connection : connections) {
            IceSetShutdownNegotiation(connection, False);
            IceCloseConnection(connection);
        }
        IceFreeListenObjs(listenCount, listenObjects);
    });

    const pid_t pid = fork();
    if (pid == 0) {
        execl(argv[2], argv[2], static_cast<char *>(nullptr));
        // _exit, not exit, so a failed exec does not run the parent's atexit handler and remove
        // the authority file or close the listeners it shares.
        _exit(127);
    }
    int status = 0;
    // Kills and reaps the program, so no child outlives the stub, and gives exit code 1.
    auto fail = [&](const char *what) {
        std::printf("FAIL: %s\n", what);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    };

    if (!PumpUntil([] { return state.registered; }, 20))
        return fail("the program did not join the session");
    // Let it come up fully before the session ends.
    PumpUntil([] { return false; }, 1);
    // A local save before a shutdown, any interaction allowed, not fast: the program must answer
    // within 10 seconds.
    SmsSaveYourself(state.client, SmSaveLocal, True, SmInteractStyleAny, False);
    if (!PumpUntil([] { return state.saveDone; }, 10))
        return fail("the program did not answer the save request");
    // The program must still be running after SaveYourselfDone: agreeing to the shutdown is not
    // ending.
    if (Exited(pid, status))
        return fail("the program ended before the session did");
    std::printf("the program agreed to the shutdown\n");

    if (die) {
        // The program has 10 seconds to exit, and its exit code becomes this process's.
        SmsDie(state.client);
        if (!PumpUntil([&] { return Exited(pid, status); }, 10))
            return fail("the program did not end with the session");
        std::printf("the program ended with the session: exit code %d\n", ExitCode(status));
        return ExitCode(status);
    }

    // After a second of serving messages the program must still be running; it is then ended with
    // SIGTERM and its code returned.
    SmsShutdownCancelled(state.client);
    PumpUntil([] { return false; }, 1);
    if (Exited(pid, status))
        return fail("the program ended although the shutdown was cancelled");
    std::printf("the program runs on after the cancelled shutdown\n");
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    std::printf("SIGTERM: exit code %d\n", ExitCode(status));
    return ExitCode(status);
}
