// SPDX-License-Identifier: GPL-3.0-or-later
// The X server going away ends the program with exit code 0 whatever words
// Qt warns with: the connection is broken here, a warning that Qt has never
// written is given, and the program must end at it with 0. Exit code 3 means
// it went on. Run it under tests/with-xvfb.

#include "Application.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>
#include <sys/socket.h>
#include <xcb/xcb.h>

int main()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application;
    Application->CreateForm(Form1);
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        std::fprintf(stderr, "not on X11\n");
        return 2;
    }
    xcb_connection_t *connection = x11->connection();
    // Without going back to the loop, where Qt would notice and warn itself.
    ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
    xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
    xcb_flush(connection);
    if (!xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "the connection did not break\n");
        return 2;
    }
    qWarning("a warning in words Qt has not used before");
    std::fprintf(stderr, "the program went on without its display\n");
    return 3;
}
