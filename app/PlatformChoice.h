// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WaylandCompositor.h"

#include <QByteArray>
#include <QList>

// What the start found of the displays, before Qt chose one.
struct DisplayFacts {
    QList<QByteArray> platforms; // as requested; empty for Qt's own order
    bool waylandSession = false; // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
    CompositorFacts compositor;  // asked only where Qt may take Wayland
};

// Reads the platforms the user asked for and, where Qt may take Wayland,
// asks the compositor. When the user chose no platform and no compositor
// answers, Qt is set to take X at once: its own order would try Wayland
// first and print libwayland's and its own warnings before it tries X.
// Call before the Qt application is made.
DisplayFacts ChoosePlatform();
