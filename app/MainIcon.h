// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QIcon;
class QImage;

// The program's icon "MAINICON": five turquoise bars rising from left to
// right, a faint reflection below them, on white, with no transparency.
// 255 x 255 is the program's own size; the desktop theme's sizes are drawn
// from the same design, on whole pixels where they are small.
inline constexpr int MainIconSize = 255;

// Opaque everywhere (no alpha channel): the white belongs to the icon.
// Drawn when the program starts, which costs less than decoding an image.
QImage DrawMainIcon(int size = MainIconSize);

// The icon for the windows: drawn whenever a size is asked for, so that no
// copy of it stays in memory once the window system has it.
QIcon MainIcon();
