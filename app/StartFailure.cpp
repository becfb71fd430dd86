// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartFailure.h"

#include "PlatformChoice.h"
#include "WaylandCompositor.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <vector>

namespace {

// Whether Qt's Wayland platform plugin is installed where Qt looks for plugins.
bool WaylandPluginInstalled()
{
    QStringList folders = QCoreApplication::libraryPaths();
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString &folder : folders)
        if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland-*.so")}).isEmpty())
            return true;
    return !own.isEmpty() && !QDir(own).entryList({QStringLiteral("libqwayland-*.so")}).isEmpty();
}

std::string Quoted(const QByteArray &name)
{
    return '"' + name.toStdString() + '"';
}

std::string XDisplayNotOpened()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return "the X display: DISPLAY is not set";
    return "the X display " + Quoted(display);
}

// What could not be done with one platform: a verb and what it was done to.
struct NotDone {
    std::string verb, what;
};

// "cannot V1 A, nor V2 B, ...", each verb said only where it changes.
std::string CannotNor(const std::vector<NotDone> &failures)
{
    std::string line = "cannot";
    const std::string *verb = nullptr;
    for (const NotDone &failure : failures) {
        if (verb)
            line += ", nor";
        if (!verb || *verb != failure.verb)
            line += ' ' + failure.verb;
        line += ' ' + failure.what;
        verb = &failure.verb;
    }
    return line;
}

// Qt's own fatal message lists the platforms it has: "... Available platform
// plugins are: eglfs, linuxfb, ..., xcb."
std::string AvailablePlatforms(const QString &qtMessage)
{
    static const QString lead = QStringLiteral("Available platform plugins are: ");
    const qsizetype at = qtMessage.indexOf(lead);
    if (at < 0)
        return {};
    QString list = qtMessage.mid(at + lead.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (list.endsWith(QLatin1Char('.')))
        list.chop(1);
    return list.toStdString();
}

} // namespace

std::string DisplayNotOpened(const DisplayFacts &facts, const QString &qtMessage)
{
    const std::string wayland = "the Wayland display " + Quoted(WaylandDisplayName());
    const std::string plugin = ": Qt's Wayland platform plugin is not installed (package qt6-wayland)";
    // Looked for only now: a start that works never needs to know.
    const bool waylandPlugin = WaylandPluginInstalled();
    const NotDone noWayland = waylandPlugin ? NotDone{"open", wayland} : NotDone{"use", wayland + plugin};
    const NotDone noX{"open", XDisplayNotOpened()};
    if (facts.platforms.isEmpty()) {
        // On a Wayland session, X is only the fallback: say what stopped Wayland.
        if (facts.waylandSession && (!facts.compositor.answers || !waylandPlugin))
            return CannotNor({facts.compositor.answers ? noWayland : NotDone{"open", wayland}, noX});
        return CannotNor({noX});
    }
    std::vector<NotDone> failures;
    bool unknown = false;
    for (const QByteArray &platform : facts.platforms) {
        if (platform.startsWith("wayland"))
            failures.push_back(noWayland);
        else if (platform == "xcb")
            failures.push_back(noX);
        else {
            failures.push_back({"open", "a display with the Qt platform " + Quoted(platform)});
            unknown = true;
        }
    }
    std::string line = CannotNor(failures);
    // A platform of another name may be one Qt does not have: say which it has.
    if (const std::string available = AvailablePlatforms(qtMessage); unknown && !available.empty())
        line += "; Qt's platforms here are " + available;
    return line;
}

