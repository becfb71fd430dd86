// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The Wayland compositor as the program finds it before and besides Qt.

// The compositor's socket name as libwayland takes it: WAYLAND_DISPLAY, or
// "wayland-0"; a path of its own, or a name in XDG_RUNTIME_DIR.
QByteArray WaylandDisplayName();

// Whether the compositor's socket takes a connection.
bool CompositorAnswers();

struct CompositorFacts {
    bool answers = false; // the socket takes a connection
    // The compositor draws title bars for its clients: it announces the
    // decoration manager of xdg-decoration (KDE's kwin, sway), which GNOME's
    // mutter and weston do not. False where it does not answer within a second.
    bool decorates = false;
};

// Both, over one connection.
CompositorFacts AskCompositor();
