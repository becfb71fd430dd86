// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlatformChoice.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// The Qt platforms the user asked for, in the order Qt tries them, without
// their options; empty for Qt's own order.
QList<QByteArray> RequestedPlatforms()
{
    QList<QByteArray> platforms;
    for (const QByteArray &entry : qgetenv("QT_QPA_PLATFORM").split(';'))
        if (const QByteArray name = entry.split(':').first().trimmed(); !name.isEmpty())
            platforms.append(name);
    return platforms;
}

} // namespace

DisplayFacts ChoosePlatform()
{
    DisplayFacts startFacts;
    startFacts.platforms = RequestedPlatforms();
    startFacts.waylandSession = !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
    const auto wayland = [](const QByteArray &name) { return name.startsWith("wayland"); };
    if (startFacts.platforms.isEmpty() || std::any_of(startFacts.platforms.begin(), startFacts.platforms.end(), wayland))
        startFacts.compositor = AskCompositor();
    if (startFacts.platforms.isEmpty() && !startFacts.compositor.answers)
        qputenv("QT_QPA_PLATFORM", "xcb");
    return startFacts;
}

