// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

class QColor;
class QFont;
class QPalette;
class QWidget;
class TForm1;

// The window's layout: 39 controls with the positions, sizes, texts, fonts
// and tab orders of the design, in pixels for a window font whose text
// height is 13 px at 96 dpi.
inline constexpr int DesignTextHeight = 13;

// Tahoma with a character height of 11 px at 96 dpi, scaled to the screen's
// density; DejaVu Sans Condensed where Tahoma is missing, the closest in
// height (13 px at 11 px) and in widths (within a few pixels of the design).
QFont WindowFont(int logicalDpi);

// The text height of a font: the height of the line that "0" takes.
int TextHeight(const QFont &font);

// Creates the controls in the order of the table, with their parents, names,
// texts, stock settings of their kinds, buddies and the tab cycle.
void CreateControls(TForm1 &form);

// Fonts, positions and sizes for the form's font, the window font. With a
// text height other than the design's every position and size is scaled by
// the ratio; labels take the size of their captions and fields the height of
// their font.
void LayOutForm(TForm1 &form);

// The colours of the window's system roles; again after a palette change.
void ApplyPalettes(TForm1 &form);

// The contrast ratio of two colours, 1 to 21, as WCAG 2 defines it.
double ContrastRatio(const QColor &a, const QColor &b);
// The credit labels' colour on a palette's face colour (its window colour):
// black where it reads at 4.5:1 or better, else the palette's text colour.
QColor CreditColor(const QPalette &palette);

// The control with the given name, or nullptr.
QWidget *ControlNamed(const TForm1 &form, std::string_view name);
