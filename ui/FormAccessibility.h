// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader is told of the main window and its button: the
// window is a frame, as Orca announces windows; the button is a plain push
// button whose one action presses it. Installed once, before the window
// exists.
void InstallFormAccessibility();
