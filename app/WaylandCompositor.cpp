// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaylandCompositor.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::optional<QByteArray> Variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// WAYLAND_SOCKET's number as libwayland reads it: strtol in base 10, the
// whole text, within range. libwayland would take the low bits of a number
// beyond an int; such a number names no descriptor here.
std::optional<int> DescriptorNumber(const QByteArray &text)
{
    const char *start = text.constData();
    char *end = nullptr;
    errno = 0;
    const long number = std::strtol(start, &end, 10);
    if (errno != 0 || end == start || *end != '\0' || number < 0 || number > INT_MAX)
        return std::nullopt;
    return int(number);
}

// A connection to the compositor's socket at path, or -1.
int ConnectToSocket(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Whether the descriptor is a compositor's connection, as far as can be seen
// without using it: a stream socket of the local domain, connected, its far
// end not closed. fstat, getsockopt, getpeername and a poll that does not
// wait read nothing from it and change nothing of it.
bool ConnectionAnswers(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 || peer.ss_family != AF_UNIX)
        return false;
    pollfd state{fd, POLLRDHUP, 0};
    return ::poll(&state, 1, 0) >= 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

// The registry's globals over a connection of the program's own, in the
// protocol's wire format (a registry, then a sync whose answer ends the list
// of globals): whether the decoration manager is among them.
bool AnnouncesDecorationManager(int socket)
{
    // wl_display (object 1): get_registry(new id 2), sync(new id 3); each
    // message a header of the object and of size << 16 | opcode.
    const std::uint32_t requests[] = {1, 12u << 16 | 1, 2, 1, 12u << 16 | 0, 3};
    bool decorates = false;
    bool done = false;
    if (::send(socket, requests, sizeof requests, MSG_NOSIGNAL) != ssize_t(sizeof requests))
        return false;
    std::vector<char> pending;
    char buffer[4096];
    while (!done) {
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0)
            break;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        pending.insert(pending.end(), buffer, buffer + got);
        std::size_t at = 0;
        while (pending.size() - at >= 8) {
            std::uint32_t header[2];
            std::memcpy(header, pending.data() + at, sizeof header);
            const std::size_t size = header[1] >> 16;
            if (size < 8 || pending.size() - at < size)
                break;
            const std::uint32_t opcode = header[1] & 0xffff;
            // wl_registry.global(name, interface, version): the
            // interface a length-prefixed string with its NUL.
            if (header[0] == 2 && opcode == 0 && size >= 16) {
                std::uint32_t length;
                std::memcpy(&length, pending.data() + at + 12, sizeof length);
                if (length > 0 && length <= size - 16)
                    decorates |= pending[at + 16 + length - 1] == '\0' &&
                                 std::strcmp(pending.data() + at + 16, "zxdg_decoration_manager_v1") == 0;
            }
            done |= header[0] == 3 && opcode == 0;
            at += size;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
    }
    return done && decorates;
}

} // namespace

CompositorAddress FindCompositor(const std::optional<QByteArray> &waylandSocket,
                                 const std::optional<QByteArray> &waylandDisplay,
                                 const std::optional<QByteArray> &runtimeDir)
{
    CompositorAddress address;
    if (waylandSocket) {
        if (const std::optional<int> fd = DescriptorNumber(*waylandSocket)) {
            address.kind = CompositorAddress::OpenConnection;
            address.connection = *fd;
        }
        return address;
    }
    const QByteArray name = waylandDisplay.value_or(QByteArrayLiteral("wayland-0"));
    QByteArray path = name;
    if (!name.startsWith('/')) {
        if (!runtimeDir || !runtimeDir->startsWith('/'))
            return address;
        path = *runtimeDir + '/' + name;
    }
    // With its terminating NUL, as libwayland writes it.
    if (path.size() + 1 > qsizetype(sizeof(sockaddr_un::sun_path)))
        return address;
    address.kind = CompositorAddress::SocketPath;
    address.path = path;
    return address;
}

CompositorAddress FindCompositor()
{
    return FindCompositor(Variable("WAYLAND_SOCKET"), Variable("WAYLAND_DISPLAY"), Variable("XDG_RUNTIME_DIR"));
}

QByteArray WaylandDisplayName()
{
    return Variable("WAYLAND_DISPLAY").value_or(QByteArrayLiteral("wayland-0"));
}

bool CompositorAnswers(const CompositorAddress &address)
{
    switch (address.kind) {
    case CompositorAddress::OpenConnection:
        return ConnectionAnswers(address.connection);
    case CompositorAddress::SocketPath:
        if (const int socket = ConnectToSocket(address.path); socket >= 0) {
            ::close(socket);
            return true;
        }
        return false;
    case CompositorAddress::None:
        break;
    }
    return false;
}

// Asked over a connection of its own, since Qt 6.4 tells a program neither
// this nor its display.
CompositorFacts AskCompositor()
{
    const CompositorAddress address = FindCompositor();
    switch (address.kind) {
    case CompositorAddress::OpenConnection:
        return {address, ConnectionAnswers(address.connection), false};
    case CompositorAddress::SocketPath:
        if (const int socket = ConnectToSocket(address.path); socket >= 0) {
            const bool decorates = AnnouncesDecorationManager(socket);
            ::close(socket);
            return {address, true, decorates};
        }
        break;
    case CompositorAddress::None:
        break;
    }
    return {address, false, false};
}
