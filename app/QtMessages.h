// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct DisplayFacts;

// Qt's messages, through the program's own handler: they are passed on to
// the handler that was there before, and they tell the program when its
// display has gone (the X server's end, the compositor's), which ends it
// with exit code 0, as a logoff would.

// Installs the handler. While the Qt application is made (`facts`: what the
// start found), messages are held back: a start that fails for want of a
// display then shows one line of the program's own (StartFailure.h) rather
// than the platform plugin's four and an abort. `facts` is read until
// ReleaseQtMessages.
void HoldQtMessages(const DisplayFacts &facts);
// Once the Qt application is made: the held messages go out, and the rest
// as they come.
void ReleaseQtMessages();
// Puts the handler that was there before back.
void RemoveQtMessageHandler();
