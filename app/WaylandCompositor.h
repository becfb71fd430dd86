// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <optional>

// The Wayland compositor as the program finds it before and besides Qt.

// Where libwayland-client's wl_display_connect(NULL), which Qt's Wayland
// plugin calls, finds the compositor:
//  - WAYLAND_SOCKET, when it is set, alone: the decimal number (as strtol
//    reads it) of a connection that is already open, which libwayland takes
//    over and unsets the variable; where it is not such a number (empty,
//    other text, negative or beyond an int), none, and no other way is
//    tried;
//  - otherwise the socket WAYLAND_DISPLAY names, "wayland-0" when it is
//    unset: an absolute path as it is, any other name in XDG_RUNTIME_DIR,
//    which must then be set and absolute; none where the path is too long
//    for a socket address.
struct CompositorAddress {
    enum Kind { None, OpenConnection, SocketPath };
    Kind kind = None;
    int connection = -1; // OpenConnection: WAYLAND_SOCKET's descriptor
    QByteArray path;     // SocketPath
};

// From the three variables' values, std::nullopt where one is unset.
CompositorAddress FindCompositor(const std::optional<QByteArray> &waylandSocket,
                                 const std::optional<QByteArray> &waylandDisplay,
                                 const std::optional<QByteArray> &runtimeDir);
// From this process's environment.
CompositorAddress FindCompositor();

// The compositor's socket name as libwayland takes it, for messages:
// WAYLAND_DISPLAY, or "wayland-0" when it is unset.
QByteArray WaylandDisplayName();

// Whether a compositor answers at `address`: its socket takes a
// connection, or WAYLAND_SOCKET's descriptor is a connected stream socket of
// the local domain whose far end is still open. That descriptor is only
// looked at, never read, written, closed nor changed: it is the connection
// that Qt's Wayland plugin takes next. Once Qt has connected, the
// environment no longer tells (libwayland unsets WAYLAND_SOCKET when it
// takes the connection, which then answers for as long as its far end is
// open), so the address is the one found at the start.
bool CompositorAnswers(const CompositorAddress &address);

struct CompositorFacts {
    CompositorAddress address; // where it was looked for
    bool answers = false;      // as CompositorAnswers(address)
    // The compositor draws title bars for its clients: it announces the
    // decoration manager of xdg-decoration (KDE's kwin, sway), which GNOME's
    // mutter and weston do not. False where it does not answer within a
    // second, and on the connection WAYLAND_SOCKET hands over, which is not
    // the program's to ask on: a request there would take the object ids
    // that libwayland gives Qt's own.
    bool decorates = false;
};

// Both, over one connection of the program's own; on WAYLAND_SOCKET's, by
// looking at it alone.
CompositorFacts AskCompositor();
