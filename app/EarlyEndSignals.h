// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The handlers of the signals that end the program (SIGTERM, SIGHUP and
// SIGINT), in plain C library calls so that the binary can install them
// before it loads any other library. Each handler only writes the signal's
// number to a non-blocking socket, whose other end the loop reads.

// Installs the handlers once and returns the socket's read end; -1 when the
// socket cannot be made (the signals then keep their default action).
int InstallEndSignals() noexcept;
