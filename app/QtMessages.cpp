// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtMessages.h"

#include "PlatformChoice.h"
#include "StartFailure.h"
#include "WaylandCompositor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

// Whether libxcb has recorded the connection to the X server as failed. Qt's
// xcb platform holds the program's only connection; libxcb is looked up where
// that platform loaded it, so that the program does not link it itself.
bool DisplayConnectionBroken()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    void *xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb)
        return false;
    using HasError = int (*)(xcb_connection_t *);
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const bool broken = hasError && hasError(x11->connection()) != 0;
    ::dlclose(xcb);
    return broken;
}

// Where the compositor was at the start, where Qt connected: a connection
// handed over in WAYLAND_SOCKET leaves no trace in the environment.
CompositorAddress compositorAtStart;

// The compositor has gone when its socket no longer takes a connection, or
// the connection handed over no longer has a far end; a protocol error
// leaves it there.
bool CompositorGone()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           !CompositorAnswers(compositorAtStart);
}

// While the Qt application is being made, its messages wait here.
bool makingQtApplication = false;
const DisplayFacts *startFacts = nullptr;
QtMessageHandler previousMessageHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString message;
};
std::vector<HeldMessage> heldMessages;

void ForwardMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void ReleaseHeld()
{
    for (const HeldMessage &held : heldMessages) {
        const QMessageLogContext context(held.file.constData(), held.line, held.function.constData(),
                                         held.category.constData());
        ForwardMessage(held.type, context, held.message);
    }
    heldMessages.clear();
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (makingQtApplication) {
        // The only fatal message while the application is made is the
        // platform plugin's that it could not start. The program never ran:
        // exit status 1, without the abort that would follow.
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "pellomar: %s\n", DisplayNotOpened(*startFacts, message).c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        heldMessages.push_back({type, context.file, context.function, context.category, context.line, message});
        return;
    }
    ForwardMessage(type, context, message);
    // When the X server goes away (a session that ends without a session
    // manager), Qt warns and ends the process with exit code 1. For this
    // program that is a logoff like any other: exit code 0. The warning is
    // only the moment to look; libxcb's state decides, whatever Qt's words.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && DisplayConnectionBroken())
        std::exit(0);
    // The same for the Wayland compositor, whose end Qt reports with a
    // warning of the default category before it exits with 1. The warning
    // comes from Qt's Wayland event thread while the main thread runs on, so
    // the process ends at once, as Qt's own exit would, without the exit
    // handlers that the main thread may be using.
    if (type == QtWarningMsg && std::strcmp(context.category ? context.category : "default", "default") == 0 &&
        CompositorGone()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

} // namespace

void HoldQtMessages(const DisplayFacts &facts)
{
    startFacts = &facts;
    compositorAtStart = facts.compositor.address;
    makingQtApplication = true;
    previousMessageHandler = qInstallMessageHandler(HandleQtMessage);
}

void ReleaseQtMessages()
{
    makingQtApplication = false;
    ReleaseHeld();
}

void RemoveQtMessageHandler()
{
    qInstallMessageHandler(previousMessageHandler);
    previousMessageHandler = nullptr;
}
