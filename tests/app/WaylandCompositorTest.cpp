// SPDX-License-Identifier: GPL-3.0-or-later
// What the program learns of a Wayland compositor before Qt does: where it
// looks, by libwayland-client's rules; what it makes of a connection handed
// over in WAYLAND_SOCKET, which it must leave as it found it for Qt; and a
// compositor of the test's own on a socket in a folder of its own answers
// the registry's questions with a scripted list of globals.

#include "WaylandCompositor.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Word(std::uint32_t word)
{
    return QByteArray(reinterpret_cast<const char *>(&word), sizeof word);
}

QByteArray Message(std::uint32_t object, std::uint32_t opcode, const QByteArray &arguments)
{
    return Word(object) + Word(std::uint32_t(8 + arguments.size()) << 16 | opcode) + arguments;
}

// wl_registry.global on the registry (object 2); `terminated` false leaves
// the string's NUL out of its length.
QByteArray Global(std::uint32_t name, const QByteArray &interface, bool terminated = true)
{
    QByteArray text = interface;
    if (terminated)
        text += '\0';
    while (text.size() % 4)
        text += '\0';
    return Message(2, 0, Word(name) + Word(std::uint32_t(interface.size() + (terminated ? 1 : 0))) + text + Word(1));
}

// wl_callback.done on the sync's callback (object 3).
QByteArray SyncDone()
{
    return Message(3, 0, Word(7));
}

// wl_display.get_registry(new id 2), then wl_display.sync(new id 3).
QByteArray ExpectedRequests()
{
    return Message(1, 1, Word(2)) + Message(1, 0, Word(3));
}

// A socket of the local domain listening at path, or -1.
int Listen(const QByteArray &path)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

// A compositor that takes each connection and hangs up at once, so that a
// question waits for no answer.
class HangingUpCompositor {
public:
    explicit HangingUpCompositor(const QByteArray &path) : listener_(Listen(path))
    {
        if (listener_ >= 0)
            thread_ = std::thread([this] {
                while (!stop_) {
                    pollfd ready{listener_, POLLIN, 0};
                    if (::poll(&ready, 1, 20) == 1)
                        if (const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); client >= 0)
                            ::close(client);
                }
            });
    }
    ~HangingUpCompositor()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    HangingUpCompositor(const HangingUpCompositor &) = delete;
    HangingUpCompositor &operator=(const HangingUpCompositor &) = delete;

    bool Listening() const { return listener_ >= 0; }

private:
    const int listener_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The environment variables of the question, each set to a value or unset.
void SetOrUnset(const char *name, const char *value)
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

// The variables as one case sets them, all three unset again afterwards.
class WaylandEnvironment {
public:
    WaylandEnvironment(const char *socket, const char *display, const char *runtime)
    {
        SetOrUnset("WAYLAND_SOCKET", socket);
        SetOrUnset("WAYLAND_DISPLAY", display);
        SetOrUnset("XDG_RUNTIME_DIR", runtime);
    }
    ~WaylandEnvironment()
    {
        for (const char *name : {"WAYLAND_SOCKET", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            qunsetenv(name);
    }
    WaylandEnvironment(const WaylandEnvironment &) = delete;
    WaylandEnvironment &operator=(const WaylandEnvironment &) = delete;
};

// Kinds of descriptor that WAYLAND_SOCKET may name, one of them a
// compositor's connection.
enum class Descriptor {
    ConnectedStream,   // a socketpair, as a compositor hands one to its client
    PeerClosed,        // the same, its far end closed
    Datagram,          // a socketpair of datagrams
    SequencedPackets,  // a socketpair of sequenced packets
    Listening,         // a stream socket that listens
    Unconnected,       // a stream socket never connected
    Internet,          // a TCP connection over the loopback interface
    Pipe,              // the reading end of a pipe
    File,              // /dev/null
    Closed,            // a number no file is open under
};

// The descriptor WAYLAND_SOCKET names, and the far end where there is one.
struct HandedOver {
    int fd = -1;
    int peer = -1;
    int other = -1; // a listener or the pipe's other end, kept open meanwhile
    bool closed = false; // fd only a number
    ~HandedOver()
    {
        for (const int open : {closed ? -1 : fd, peer, other})
            if (open >= 0)
                ::close(open);
    }
};

bool Make(Descriptor kind, HandedOver &made)
{
    int pair[2];
    const auto socketPair = [&](int type) {
        if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair) != 0)
            return false;
        made.fd = pair[0];
        made.peer = pair[1];
        return true;
    };
    switch (kind) {
    case Descriptor::ConnectedStream:
        return socketPair(SOCK_STREAM);
    case Descriptor::PeerClosed:
        if (!socketPair(SOCK_STREAM))
            return false;
        ::close(made.peer);
        made.peer = -1;
        return true;
    case Descriptor::Datagram:
        return socketPair(SOCK_DGRAM);
    case Descriptor::SequencedPackets:
        return socketPair(SOCK_SEQPACKET);
    case Descriptor::Listening: {
        made.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX; // an abstract name of the kernel's choosing
        return made.fd >= 0 && ::bind(made.fd, reinterpret_cast<const sockaddr *>(&address), sizeof(sa_family_t)) == 0 &&
               ::listen(made.fd, 1) == 0;
    }
    case Descriptor::Unconnected:
        made.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return made.fd >= 0;
    case Descriptor::Internet: {
        made.other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (made.other < 0 || ::bind(made.other, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(made.other, 1) != 0 ||
            ::getsockname(made.other, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        made.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (made.fd < 0 || ::connect(made.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return false;
        made.peer = ::accept4(made.other, nullptr, nullptr, SOCK_CLOEXEC);
        return made.peer >= 0;
    }
    case Descriptor::Pipe:
        if (::pipe2(pair, O_CLOEXEC) != 0)
            return false;
        made.fd = pair[0];
        made.other = pair[1];
        return true;
    case Descriptor::File:
        made.fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return made.fd >= 0;
    case Descriptor::Closed:
        made.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (made.fd < 0)
            return false;
        ::close(made.fd); // its number stays, no file behind it
        made.closed = true;
        return true;
    }
    return false;
}

bool Readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
}

} // namespace

Q_DECLARE_METATYPE(Descriptor)

class WaylandCompositorTest : public QObject {
    Q_OBJECT

private slots:
    void whereLibwaylandLooks_data();
    void whereLibwaylandLooks();
    void answersWhereLibwaylandLooks_data();
    void answersWhereLibwaylandLooks();
    void aHandedOverConnectionIsLookedAtAndLeftAsItWas_data();
    void aHandedOverConnectionIsLookedAtAndLeftAsItWas();
    void aHandedOverConnectionStillAnswersOnceTaken();
    void decorationManagerAmongTheGlobals_data();
    void decorationManagerAmongTheGlobals();
    void noCompositorNoDecorations();
};

// Where the compositor is, by libwayland-client's rules, from the three
// variables (a null value: unset).
void WaylandCompositorTest::whereLibwaylandLooks_data()
{
    QTest::addColumn<QByteArray>("socket");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("runtime");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("connection");
    QTest::addColumn<QByteArray>("path");

    const QByteArray unset;
    const QByteArray run("/run/user/1000");
    const int none = CompositorAddress::None;
    const int open = CompositorAddress::OpenConnection;
    const int path = CompositorAddress::SocketPath;
    QTest::newRow("nothing set but the runtime folder: wayland-0 there")
        << unset << unset << run << path << -1 << QByteArray("/run/user/1000/wayland-0");
    QTest::newRow("a name in the runtime folder")
        << unset << QByteArray("wayland-1") << run << path << -1 << QByteArray("/run/user/1000/wayland-1");
    QTest::newRow("a name with a folder in it, still in the runtime folder")
        << unset << QByteArray("sub/wayland-1") << run << path << -1 << QByteArray("/run/user/1000/sub/wayland-1");
    QTest::newRow("an absolute path as it is")
        << unset << QByteArray("/tmp/w") << run << path << -1 << QByteArray("/tmp/w");
    QTest::newRow("an absolute path, no runtime folder")
        << unset << QByteArray("/tmp/w") << unset << path << -1 << QByteArray("/tmp/w");
    QTest::newRow("an absolute path, a relative runtime folder")
        << unset << QByteArray("/tmp/w") << QByteArray("run") << path << -1 << QByteArray("/tmp/w");
    QTest::newRow("a name, no runtime folder") << unset << QByteArray("wayland-1") << unset << none << -1 << QByteArray();
    QTest::newRow("a name, an empty runtime folder")
        << unset << QByteArray("wayland-1") << QByteArray("") << none << -1 << QByteArray();
    QTest::newRow("a name, a relative runtime folder")
        << unset << QByteArray("wayland-1") << QByteArray("run/user/1000") << none << -1 << QByteArray();
    QTest::newRow("no name, a relative runtime folder") << unset << unset << QByteArray("run") << none << -1 << QByteArray();
    QTest::newRow("an empty name: the folder itself")
        << unset << QByteArray("") << run << path << -1 << QByteArray("/run/user/1000/");
    // sun_path holds 108 bytes, the terminating NUL among them.
    const QByteArray longest = "/" + QByteArray(106, 'w');
    QTest::newRow("a path of 107 bytes") << unset << longest << unset << path << -1 << longest;
    QTest::newRow("a path of 108 bytes") << unset << longest + "w" << unset << none << -1 << QByteArray();
    const QByteArray name(107 - run.size() - 1, 'w');
    QTest::newRow("a name that makes 107 bytes") << unset << name << run << path << -1 << run + "/" + name;
    QTest::newRow("a name that makes 108 bytes") << unset << name + "w" << run << none << -1 << QByteArray();
    // WAYLAND_SOCKET first, and alone: the others do not count.
    QTest::newRow("WAYLAND_SOCKET before WAYLAND_DISPLAY")
        << QByteArray("7") << QByteArray("wayland-1") << run << open << 7 << QByteArray();
    QTest::newRow("WAYLAND_SOCKET, a relative runtime folder")
        << QByteArray("7") << QByteArray("wayland-1") << QByteArray("run") << open << 7 << QByteArray();
    QTest::newRow("WAYLAND_SOCKET alone") << QByteArray("7") << unset << unset << open << 7 << QByteArray();
    QTest::newRow("WAYLAND_SOCKET 0") << QByteArray("0") << unset << unset << open << 0 << QByteArray();
    QTest::newRow("WAYLAND_SOCKET with blanks and a sign before it, as strtol reads it")
        << QByteArray(" +7") << unset << unset << open << 7 << QByteArray();
    QTest::newRow("WAYLAND_SOCKET with zeros before it") << QByteArray("007") << unset << unset << open << 7 << QByteArray();
    QTest::newRow("WAYLAND_SOCKET the largest int")
        << QByteArray("2147483647") << unset << unset << open << 2147483647 << QByteArray();
    for (const char *wrong : {"", " ", "x", "7x", "7 ", "0x7", "-1", "2147483648", "99999999999999999999"})
        QTest::addRow("WAYLAND_SOCKET \"%s\": none, WAYLAND_DISPLAY not tried", wrong)
            << QByteArray(wrong) << QByteArray("wayland-1") << run << none << -1 << QByteArray();
}

void WaylandCompositorTest::whereLibwaylandLooks()
{
    QFETCH(QByteArray, socket);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, runtime);
    QFETCH(int, kind);
    QFETCH(int, connection);
    QFETCH(QByteArray, path);

    const auto maybe = [](const QByteArray &value) {
        return value.isNull() ? std::nullopt : std::optional<QByteArray>(value);
    };
    const CompositorAddress address = FindCompositor(maybe(socket), maybe(display), maybe(runtime));
    QCOMPARE(int(address.kind), kind);
    QCOMPARE(address.connection, connection);
    QCOMPARE(address.path, path);
}

// A compositor listens at <folder>/compositor and another at
// <folder>/wayland-0; whether the program finds one, where libwayland would
// connect, is what each case's variables make of it. "@" in a value stands
// for the folder, "@@" for its name relative to the working directory (its
// parent), "#" for the number of a connected socket that WAYLAND_SOCKET may
// name.
void WaylandCompositorTest::answersWhereLibwaylandLooks_data()
{
    QTest::addColumn<QByteArray>("socket"); // null: unset
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("runtime");
    QTest::addColumn<bool>("answers");

    const QByteArray unset;
    QTest::newRow("a name in the runtime folder") << unset << QByteArray("compositor") << QByteArray("@") << true;
    QTest::newRow("WAYLAND_DISPLAY unset: wayland-0") << unset << unset << QByteArray("@") << true;
    QTest::newRow("a name where nothing listens") << unset << QByteArray("nobody") << QByteArray("@") << false;
    QTest::newRow("an absolute path, no runtime folder")
        << unset << QByteArray("@/compositor") << unset << true;
    QTest::newRow("an absolute path, a relative runtime folder")
        << unset << QByteArray("@/compositor") << QByteArray("@@") << true;
    QTest::newRow("a name, no runtime folder") << unset << QByteArray("compositor") << unset << false;
    QTest::newRow("a name, an empty runtime folder") << unset << QByteArray("compositor") << QByteArray("") << false;
    // libwayland refuses a relative XDG_RUNTIME_DIR, though a connection to
    // it from the working directory would succeed.
    QTest::newRow("a name, a relative runtime folder") << unset << QByteArray("compositor") << QByteArray("@@") << false;
    // Set but empty is a name of its own, the folder itself: no default.
    QTest::newRow("WAYLAND_DISPLAY empty") << unset << QByteArray("") << QByteArray("@") << false;
    // WAYLAND_SOCKET first, and alone.
    QTest::newRow("WAYLAND_SOCKET before a name where nothing listens")
        << QByteArray("#") << QByteArray("nobody") << QByteArray("@") << true;
    QTest::newRow("WAYLAND_SOCKET, nothing else") << QByteArray("#") << unset << unset << true;
    QTest::newRow("WAYLAND_SOCKET with blanks before its number, as strtol reads it")
        << QByteArray(" #") << unset << unset << true;
    QTest::newRow("WAYLAND_SOCKET empty, no other way tried")
        << QByteArray("") << QByteArray("compositor") << QByteArray("@") << false;
    QTest::newRow("WAYLAND_SOCKET not a number, no other way tried")
        << QByteArray("x") << QByteArray("compositor") << QByteArray("@") << false;
    QTest::newRow("WAYLAND_SOCKET a number and more")
        << QByteArray("#x") << QByteArray("compositor") << QByteArray("@") << false;
    QTest::newRow("WAYLAND_SOCKET negative") << QByteArray("-1") << QByteArray("compositor") << QByteArray("@") << false;
    QTest::newRow("WAYLAND_SOCKET beyond a long")
        << QByteArray("99999999999999999999") << QByteArray("compositor") << QByteArray("@") << false;
}

void WaylandCompositorTest::answersWhereLibwaylandLooks()
{
    QFETCH(QByteArray, socket);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, runtime);
    QFETCH(bool, answers);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    const QByteArray relative = QFile::encodeName(QFileInfo(folder.path()).fileName());
    const HangingUpCompositor compositor(path + "/compositor");
    const HangingUpCompositor defaultCompositor(path + "/wayland-0");
    QVERIFY(compositor.Listening() && defaultCompositor.Listening());
    int pair[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    const QString workingDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(folder.path()).path()));

    const auto value = [&](QByteArray text) {
        return text.replace("@@", relative).replace('@', path).replace('#', QByteArray::number(pair[0]));
    };
    socket = value(socket);
    display = value(display);
    runtime = value(runtime);
    bool answered = false;
    CompositorFacts facts;
    {
        const WaylandEnvironment environment(socket.isNull() ? nullptr : socket.constData(),
                                             display.isNull() ? nullptr : display.constData(),
                                             runtime.isNull() ? nullptr : runtime.constData());
        answered = CompositorAnswers(FindCompositor());
        facts = AskCompositor();
    }
    QDir::setCurrent(workingDirectory);
    for (const int open : {pair[0], pair[1]})
        ::close(open);

    QCOMPARE(answered, answers);
    QCOMPARE(facts.answers, answers);
    QVERIFY(!facts.decorates);
}

// WAYLAND_SOCKET names a descriptor of each kind: only a connected stream
// socket of the local domain, its far end open, is a compositor's
// connection. Whatever it is, the program leaves it as it was: open, its
// flags unchanged, nothing read from it nor written to it, and
// WAYLAND_SOCKET still set, for libwayland to take.
void WaylandCompositorTest::aHandedOverConnectionIsLookedAtAndLeftAsItWas_data()
{
    QTest::addColumn<Descriptor>("kind");
    QTest::addColumn<bool>("answers");

    QTest::newRow("a connected stream socket") << Descriptor::ConnectedStream << true;
    QTest::newRow("one whose far end is closed") << Descriptor::PeerClosed << false;
    QTest::newRow("datagrams") << Descriptor::Datagram << false;
    QTest::newRow("sequenced packets") << Descriptor::SequencedPackets << false;
    QTest::newRow("a listening socket") << Descriptor::Listening << false;
    QTest::newRow("a socket never connected") << Descriptor::Unconnected << false;
    QTest::newRow("a TCP connection") << Descriptor::Internet << false;
    QTest::newRow("a pipe") << Descriptor::Pipe << false;
    QTest::newRow("a file") << Descriptor::File << false;
    QTest::newRow("no file at all") << Descriptor::Closed << false;
}

void WaylandCompositorTest::aHandedOverConnectionIsLookedAtAndLeftAsItWas()
{
    QFETCH(Descriptor, kind);
    QFETCH(bool, answers);

    // A compositor answers at WAYLAND_DISPLAY: libwayland does not look
    // there. Made first, so that a closed number stays free.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const HangingUpCompositor elsewhere(QFile::encodeName(runtime.filePath(QStringLiteral("compositor"))));
    QVERIFY(elsewhere.Listening());
    HandedOver made;
    QVERIFY(Make(kind, made));
    // What the compositor said first, before the client asks anything:
    // still there for Qt afterwards.
    const QByteArray early("early");
    if (made.peer >= 0)
        QCOMPARE(::send(made.peer, early.constData(), size_t(early.size()), MSG_NOSIGNAL), ssize_t(early.size()));
    const int descriptorFlags = ::fcntl(made.fd, F_GETFD);
    const int statusFlags = ::fcntl(made.fd, F_GETFL);
    const QByteArray number = QByteArray::number(made.fd);

    bool answered = false;
    CompositorFacts facts;
    QByteArray socketAfter;
    {
        const WaylandEnvironment environment(number.constData(), "compositor",
                                             QFile::encodeName(runtime.path()).constData());
        answered = CompositorAnswers(FindCompositor());
        facts = AskCompositor();
        socketAfter = qgetenv("WAYLAND_SOCKET");
    }

    QCOMPARE(answered, answers);
    QCOMPARE(facts.answers, answers);
    QVERIFY(!facts.decorates); // not asked on another's connection
    QCOMPARE(socketAfter, number);
    QCOMPARE(::fcntl(made.fd, F_GETFD), descriptorFlags);
    QCOMPARE(::fcntl(made.fd, F_GETFL), statusFlags);
    if (kind == Descriptor::Closed)
        return;
    if (made.peer >= 0) {
        // Nothing sent to the compositor, nothing taken from it.
        QVERIFY(!Readable(made.peer));
        char buffer[16];
        QCOMPARE(::recv(made.fd, buffer, sizeof buffer, MSG_DONTWAIT), ssize_t(early.size()));
        QCOMPARE(QByteArray(buffer, early.size()), early);
    }
}

// Once Qt's libwayland has taken the connection handed over, it has unset
// WAYLAND_SOCKET: the environment no longer tells where the compositor is,
// and the connection found at the start says whether it is still there.
void WaylandCompositorTest::aHandedOverConnectionStillAnswersOnceTaken()
{
    int pair[2];
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
    const QByteArray number = QByteArray::number(pair[0]);
    CompositorFacts facts;
    {
        const WaylandEnvironment environment(number.constData(), nullptr, nullptr);
        facts = AskCompositor();
    }
    bool answeredByEnvironment = true, answeredOpen = false, answeredClosed = true;
    {
        const WaylandEnvironment taken(nullptr, nullptr, nullptr);
        answeredByEnvironment = CompositorAnswers(FindCompositor());
        answeredOpen = CompositorAnswers(facts.address);
        ::close(pair[1]);
        answeredClosed = CompositorAnswers(facts.address);
    }
    ::close(pair[0]);

    QVERIFY(facts.answers);
    QCOMPARE(facts.address.kind, CompositorAddress::OpenConnection);
    QCOMPARE(facts.address.connection, pair[0]);
    QVERIFY(!answeredByEnvironment);
    QVERIFY(answeredOpen);
    QVERIFY(!answeredClosed);
}

void WaylandCompositorTest::decorationManagerAmongTheGlobals_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("decorates");

    const QByteArray before = Global(1, "wl_compositor") + Global(2, "xdg_wm_base");
    const QByteArray manager = Global(9, "zxdg_decoration_manager_v1");
    QTest::newRow("announced, as kwin does") << before + manager + SyncDone() << 4096 << true;
    QTest::newRow("announced, one byte at a time") << before + manager + SyncDone() << 1 << true;
    QTest::newRow("not announced, as mutter and weston") << before + SyncDone() << 4096 << false;
    QTest::newRow("another name that begins alike")
        << before + Global(9, "zxdg_decoration_manager_v10") + SyncDone() << 4096 << false;
    QTest::newRow("a name without its terminator")
        << before + Global(9, "zxdg_decoration_manager_v1", false) + SyncDone() << 4096 << false;
    QTest::newRow("the connection ends before the sync's answer") << before + manager << 4096 << false;
}

void WaylandCompositorTest::decorationManagerAmongTheGlobals()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, chunk);
    QFETCH(bool, decorates);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("compositor")));
    const int listener = Listen(path);
    QVERIFY(listener >= 0);
    const WaylandEnvironment environment(nullptr, "compositor", QFile::encodeName(runtime.path()).constData());

    QByteArray requests;
    std::thread compositor([&] {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[24];
        qsizetype got = 0;
        while (got < qsizetype(sizeof buffer)) {
            const ssize_t n = ::recv(client, buffer + got, sizeof buffer - size_t(got), 0);
            if (n <= 0)
                break;
            got += n;
        }
        requests = QByteArray(buffer, got);
        for (qsizetype at = 0; at < reply.size(); at += chunk) {
            (void)::send(client, reply.constData() + at, size_t(qMin<qsizetype>(chunk, reply.size() - at)),
                         MSG_NOSIGNAL);
            if (chunk == 1)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::close(client);
    });
    const CompositorFacts answer = AskCompositor();
    compositor.join();
    ::close(listener);

    QCOMPARE(requests, ExpectedRequests());
    QVERIFY(answer.answers);
    QCOMPARE(answer.decorates, decorates);
}

void WaylandCompositorTest::noCompositorNoDecorations()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const WaylandEnvironment environment(nullptr, "nobody", QFile::encodeName(runtime.path()).constData());
    QVERIFY(!CompositorAnswers(FindCompositor()));
    const CompositorFacts answer = AskCompositor();
    QVERIFY(!answer.answers);
    QVERIFY(!answer.decorates);
}

QTEST_GUILESS_MAIN(WaylandCompositorTest)

#include "WaylandCompositorTest.moc"
