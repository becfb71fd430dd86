// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

#include <optional>

// The user's colours, read from the desktop's own settings rather than
// through a platform theme: Qt's GTK theme costs about 1.7 times the
// program's start-up for what is, on GNOME, the choice between the light and
// the dark palette.
// - GNOME: dark when GTK_THEME names a dark theme or variant, or the desktop
//   portal's colour scheme prefers dark (asked only when the portal already
//   runs); the colours are those Qt's GTK theme gives for Adwaita-dark.
// - Plasma: the colour scheme in kdeglobals, its groups taken as Qt's own
//   KDE theme takes them: [Colors:Window] for the window's face and text,
//   [Colors:Button] for the buttons, [Colors:View] for the fields' face and
//   text, [Colors:Selection] for the selection.
// Empty where the desktop says nothing, or the user chose a platform theme
// (QT_QPA_PLATFORMTHEME), whose palette Qt applies itself.
std::optional<QPalette> DesktopPalette();

// Follows the desktop's colours while the program runs, from `light`, the
// palette the program has where the desktop says nothing: Plasma's kdeglobals
// whenever it is written, GNOME's colour scheme whenever the portal announces
// a change (over the session bus that the start opened to ask it; not where
// GTK_THEME decides). Takes up at once what changed since the start.
void FollowDesktopPalette(QObject &owner, const QPalette &light);
