// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Keeps a fixed-size top-level window (the main window, the error box) in its
// normal state on Wayland, where no flag keeps a maximise request away: a
// compositor may maximise any window by its own shortcut or title bar. A
// maximised surface must take the
// compositor's size, which a fixed window cannot; so the window is mapped
// anew in its normal state instead, before it draws again. A full-screen
// request is kept: the protocol lets a full-screen surface be smaller than
// the screen, and the compositor centres it. Does nothing on other platforms.
void KeepNormalState(QWidget &window);

// Whether top-level windows draw their own title bar: on Wayland, where the
// compositor leaves it to the client and Qt's own would offer to maximise.
// Set once at start, before any window is made.
void SetOwnTitleBars(bool own);

// What a screen reader reads of the frame: a window with the client's title
// (QAccessible, which ignores a second install of the same factory).
void InstallFrameAccessibility();

// The window that shows `client`, a fixed-size top-level widget: the client
// itself, or where windows draw their own title bar, a frame that holds the
// title bar and the client below it. The client keeps its size and the
// positions of its controls; its title, flags and close requests go with the
// frame, and the frame goes with the client: hidden when the client is
// deleted, and deleted itself once control is back in an event loop (or
// where there is none, at QCoreApplication::sendPostedEvents(nullptr,
// QEvent::DeferredDelete)).
QWidget &WindowFor(QWidget &client);
