// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaylandCompositor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A connection to the compositor's socket, or -1.
int ConnectToCompositor()
{
    QByteArray path = WaylandDisplayName();
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return -1;
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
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

} // namespace

QByteArray WaylandDisplayName()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    return name.isEmpty() ? QByteArrayLiteral("wayland-0") : name;
}

bool CompositorAnswers()
{
    const int socket = ConnectToCompositor();
    if (socket >= 0)
        ::close(socket);
    return socket >= 0;
}

// Asked over a connection of its own in the protocol's wire format (a
// registry, then a sync whose answer ends the list of globals), since Qt 6.4
// tells a program neither this nor its display.
CompositorFacts AskCompositor()
{
    const int socket = ConnectToCompositor();
    if (socket < 0)
        return {};
    // wl_display (object 1): get_registry(new id 2), sync(new id 3); each
    // message a header of the object and of size << 16 | opcode.
    const std::uint32_t requests[] = {1, 12u << 16 | 1, 2, 1, 12u << 16 | 0, 3};
    bool decorates = false;
    bool done = false;
    if (::send(socket, requests, sizeof requests, MSG_NOSIGNAL) == ssize_t(sizeof requests)) {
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
    }
    ::close(socket);
    return {true, done && decorates};
}

