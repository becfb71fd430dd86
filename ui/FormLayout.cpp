// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "ClassicControlStyle.h"
#include "DropDownComboBox.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "Unit1.h"

namespace {

using ControlMember = std::variant<QLabel *TForm1::*, SingleLineEdit *TForm1::*, QComboBox *TForm1::*,
                                   QPushButton *TForm1::*, QGroupBox *TForm1::*>;

enum class OwnFont {
    None,           // the window font
    BoldUnderlined, // the window font's design size, bold and underlined
    Credit,         // 9 px, black
};

constexpr int NoTabStop = -1;

struct ControlRow {
    const char *name;
    ControlMember member;
    QGroupBox *TForm1::*parent; // nullptr: the form itself
    int left, top, width, height;
    int tabOrder;
    const char *text;
    OwnFont font;
    const char *buddy; // the field a label names, or nullptr
};

// In creation order. Sizes of labels and the heights of fields are the ones
// they take at the design font; both are recomputed from the font.
const ControlRow kLayout[] = {
    {"Label1", &TForm1::Label1, nullptr, 8, 250, 81, 13, NoTabStop, "Frequency (Mhz)", OwnFont::None, "Edit1"},
    {"Label2", &TForm1::Label2, nullptr, 8, 280, 66, 13, NoTabStop, "Distance (Km)", OwnFont::None, "Edit2"},
    {"Label15", &TForm1::Label15, nullptr, 248, 250, 71, 13, NoTabStop, "Signal at Site 2", OwnFont::None, "TxtSignal1"},
    {"Label16", &TForm1::Label16, nullptr, 248, 277, 71, 13, NoTabStop, "Signal at Site 1", OwnFont::None, "TxtSignal2"},
    {"Label19", &TForm1::Label19, nullptr, 281, 314, 98, 11, NoTabStop, "by Quibdorn", OwnFont::Credit, nullptr},
    {"Label20", &TForm1::Label20, nullptr, 281, 333, 94, 11, NoTabStop, "quibdorn@example.com", OwnFont::Credit, nullptr},
    {"Button1", &TForm1::Button1, nullptr, 8, 314, 97, 33, 0, "GO Baby", OwnFont::None, nullptr},
    {"Edit1", &TForm1::Edit1, nullptr, 95, 250, 62, 21, 1, "2400", OwnFont::None, nullptr},
    {"Edit2", &TForm1::Edit2, nullptr, 95, 277, 62, 21, 2, "10", OwnFont::None, nullptr},
    {"GroupBox1", &TForm1::GroupBox1, nullptr, 8, 8, 177, 233, 3, "Site 1", OwnFont::None, nullptr},
    {"Label3", &TForm1::Label3, &TForm1::GroupBox1, 16, 27, 76, 13, NoTabStop, "TX Power (dbm)", OwnFont::None, "TxtTX"},
    {"Label4", &TForm1::Label4, &TForm1::GroupBox1, 14, 81, 65, 13, NoTabStop, "Antenna Gain", OwnFont::None, "TxtGain1"},
    {"Label5", &TForm1::Label5, &TForm1::GroupBox1, 16, 54, 65, 13, NoTabStop, "RX Sensitivity", OwnFont::None, "TxtRX"},
    {"Label9", &TForm1::Label9, &TForm1::GroupBox1, 16, 145, 88, 13, NoTabStop, "No. of Connectors", OwnFont::None, "TxtConnectors1"},
    {"Label11", &TForm1::Label11, &TForm1::GroupBox1, 16, 199, 54, 13, NoTabStop, "Cable Type", OwnFont::None, "CmbCabType1"},
    {"Label12", &TForm1::Label12, &TForm1::GroupBox1, 16, 172, 63, 13, NoTabStop, "Cable Length", OwnFont::None, "TxtCabLength1"},
    {"Label17", &TForm1::Label17, &TForm1::GroupBox1, 14, 120, 38, 13, NoTabStop, "Losses", OwnFont::BoldUnderlined, nullptr},
    {"TxtTX", &TForm1::TxtTX, &TForm1::GroupBox1, 110, 24, 56, 21, 0, "20", OwnFont::None, nullptr},
    {"TxtGain1", &TForm1::TxtGain1, &TForm1::GroupBox1, 110, 78, 56, 21, 1, "24", OwnFont::None, nullptr},
    {"TxtRX", &TForm1::TxtRX, &TForm1::GroupBox1, 110, 51, 56, 21, 2, "-74", OwnFont::None, nullptr},
    {"TxtConnectors1", &TForm1::TxtConnectors1, &TForm1::GroupBox1, 110, 142, 56, 21, 3, "1", OwnFont::None, nullptr},
    {"CmbCabType1", &TForm1::CmbCabType1, &TForm1::GroupBox1, 93, 196, 81, 21, 4, "", OwnFont::None, nullptr},
    {"TxtCabLength1", &TForm1::TxtCabLength1, &TForm1::GroupBox1, 110, 169, 56, 21, 5, "1", OwnFont::None, nullptr},
    {"TxtSignal1", &TForm1::TxtSignal1, nullptr, 325, 247, 52, 21, 4, "Signal 1", OwnFont::None, nullptr},
    {"GroupBox2", &TForm1::GroupBox2, nullptr, 191, 8, 186, 233, 5, "Site 2", OwnFont::None, nullptr},
    {"Label6", &TForm1::Label6, &TForm1::GroupBox2, 16, 27, 76, 13, NoTabStop, "TX Power (dbm)", OwnFont::None, "TxtTX2"},
    {"Label7", &TForm1::Label7, &TForm1::GroupBox2, 16, 81, 65, 13, NoTabStop, "Antenna Gain", OwnFont::None, "TxtGain2"},
    {"Label8", &TForm1::Label8, &TForm1::GroupBox2, 16, 54, 65, 13, NoTabStop, "RX Sensitivity", OwnFont::None, "TxtRX2"},
    {"Label10", &TForm1::Label10, &TForm1::GroupBox2, 16, 145, 88, 13, NoTabStop, "No. of Connectors", OwnFont::None, "TxtConnectors2"},
    {"Label13", &TForm1::Label13, &TForm1::GroupBox2, 16, 172, 63, 13, NoTabStop, "Cable Length", OwnFont::None, "TxtCabLength2"},
    {"Label14", &TForm1::Label14, &TForm1::GroupBox2, 16, 199, 54, 13, NoTabStop, "Cable Type", OwnFont::None, "CmbCabType2"},
    {"Label18", &TForm1::Label18, &TForm1::GroupBox2, 14, 120, 38, 13, NoTabStop, "Losses", OwnFont::BoldUnderlined, nullptr},
    {"TxtTX2", &TForm1::TxtTX2, &TForm1::GroupBox2, 119, 24, 56, 21, 0, "20", OwnFont::None, nullptr},
    {"TxtGain2", &TForm1::TxtGain2, &TForm1::GroupBox2, 119, 78, 56, 21, 1, "24", OwnFont::None, nullptr},
    {"TxtRX2", &TForm1::TxtRX2, &TForm1::GroupBox2, 119, 51, 56, 21, 2, "-74", OwnFont::None, nullptr},
    {"TxtConnectors2", &TForm1::TxtConnectors2, &TForm1::GroupBox2, 119, 142, 56, 21, 3, "1", OwnFont::None, nullptr},
    {"CmbCabType2", &TForm1::CmbCabType2, &TForm1::GroupBox2, 96, 196, 87, 21, 4, "", OwnFont::None, nullptr},
    {"TxtCabLength2", &TForm1::TxtCabLength2, &TForm1::GroupBox2, 119, 169, 57, 21, 5, "1", OwnFont::None, nullptr},
    {"TxtSignal2", &TForm1::TxtSignal2, nullptr, 325, 274, 52, 21, 6, "Signal 2", OwnFont::None, nullptr},
};

constexpr int kClientWidth = 387;
constexpr int kClientHeight = 353;
constexpr int kDesignDpi = 96;
constexpr int kWindowFontPixels = 11;
constexpr int kCreditFontPixels = 9;

// The class made for a member: the window's own kinds where Qt's differ.
template <typename Kind>
struct MadeAs {
    using Type = Kind;
};
template <>
struct MadeAs<QComboBox> {
    using Type = DropDownComboBox;
};

template <typename Member>
struct ControlKind;
template <typename Kind>
struct ControlKind<Kind *TForm1::*> {
    using Type = typename MadeAs<Kind>::Type;
};

QWidget *ControlOf(const TForm1 &form, const ControlRow &row)
{
    return std::visit([&form](auto member) -> QWidget * { return form.*member; }, row.member);
}

QWidget *ParentOf(TForm1 &form, const ControlRow &row)
{
    return row.parent ? static_cast<QWidget *>(form.*row.parent) : &form;
}

// The stock settings of each kind that differ from Qt's defaults.
void SetUpControl(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
}

void SetUpControl(SingleLineEdit *edit, const QString &text)
{
    edit->setText(text);
}

void SetUpControl(QComboBox *combo, const QString &text)
{
    // Enter would otherwise add the typed text to the list, which stays empty.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(8);
    TextFieldOf(combo)->setText(text);
}

void SetUpControl(QPushButton *button, const QString &text)
{
    // Outside a dialog Qt makes an auto-default button the default one while
    // it has the focus, and Enter then presses it.
    button->setAutoDefault(true);
    button->setText(text);
}

void SetUpControl(QGroupBox *box, const QString &text)
{
    // At the left whatever the language: a painter takes the application's
    // direction, not the box's, and Qt's styles draw the caption with the
    // box's alignment in a rect a blank wider than the text, so a plain
    // AlignLeft would put it at that rect's right under a right-to-left
    // translation.
    box->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    box->setTitle(text);
}

// The window's tab list under one parent: its controls other than the labels
// in tab order, each group box followed by its own.
void AppendTabList(TForm1 &form, QGroupBox *TForm1::*parent, std::vector<QWidget *> &list)
{
    std::vector<const ControlRow *> rows;
    for (const ControlRow &row : kLayout) {
        if (row.parent == parent && row.tabOrder != NoTabStop)
            rows.push_back(&row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ControlRow *a, const ControlRow *b) { return a->tabOrder < b->tabOrder; });
    for (const ControlRow *row : rows) {
        list.push_back(ControlOf(form, *row));
        if (const auto *box = std::get_if<QGroupBox *TForm1::*>(&row->member))
            AppendTabList(form, *box, list);
    }
}

// Rounds v * h / 13 to the nearest whole pixel, halves up, in exact integers.
int Scaled(int v, int textHeight)
{
    return (2 * v * textHeight + DesignTextHeight) / (2 * DesignTextHeight);
}

QRect ScaledRect(const ControlRow &row, int textHeight)
{
    const int left = Scaled(row.left, textHeight);
    const int top = Scaled(row.top, textHeight);
    const int right = Scaled(row.left + row.width, textHeight);
    const int bottom = Scaled(row.top + row.height, textHeight);
    return QRect(left, top, right - left, bottom - top);
}

QFont OwnFontOf(OwnFont kind, const QFont &windowFont, int textHeight)
{
    QFont font = windowFont;
    if (kind == OwnFont::BoldUnderlined) {
        font.setPixelSize(Scaled(kWindowFontPixels, textHeight));
        font.setBold(true);
        font.setUnderline(true);
    } else {
        font.setPixelSize(Scaled(kCreditFontPixels, textHeight));
    }
    return font;
}

// One line of the caption in the label's font, wide enough for the
// fractional advance of the text so that its last glyph is not clipped.
QSize CaptionSize(const QLabel &label)
{
    const QSizeF text = QFontMetricsF(label.font()).size(Qt::TextSingleLine | Qt::TextExpandTabs, label.text());
    return QSize(static_cast<int>(std::ceil(text.width())), TextHeight(label.font()));
}

} // namespace

QFont WindowFont(int logicalDpi)
{
    // One family, the one that is there: with a missing first family Qt
    // runs a fontconfig fallback search for every font made from it.
    const QString tahoma = QStringLiteral("Tahoma");
    QFont font;
    font.setFamily(QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive)
                       ? tahoma
                       : QStringLiteral("DejaVu Sans Condensed"));
    font.setStyleHint(QFont::SansSerif);
    // 11 px at 96 dpi is 8 pt; the size in points stays, rounded to a pixel.
    font.setPixelSize((2 * kWindowFontPixels * logicalDpi + kDesignDpi) / (2 * kDesignDpi));
    return font;
}

int TextHeight(const QFont &font)
{
    // The whole pixels of ascent and descent, as the fields and labels use
    // them; the unrounded line can come out one pixel higher.
    return QFontMetrics(font).height();
}

void CreateControls(TForm1 &form)
{
    for (const ControlRow &row : kLayout) {
        QWidget *parent = ParentOf(form, row);
        std::visit(
            [&](auto member) {
                using Kind = typename ControlKind<decltype(member)>::Type;
                auto *control = new Kind(parent);
                control->setObjectName(QLatin1StringView(row.name));
                SetUpControl(control, QString::fromUtf8(row.text));
                form.*member = control;
            },
            row.member);
    }

    // Buddies name the fields for screen readers; no caption has a mnemonic,
    // so no key and no visible text changes.
    for (const ControlRow &row : kLayout) {
        if (row.buddy)
            (form.*std::get<QLabel *TForm1::*>(row.member))->setBuddy(ControlNamed(form, row.buddy));
    }

    std::vector<QWidget *> tabList;
    AppendTabList(form, nullptr, tabList);
    for (std::size_t i = 1; i < tabList.size(); ++i)
        QWidget::setTabOrder(tabList[i - 1], tabList[i]);

    if (ClassicControlStyle *classic = NewClassicControlStyle(form)) {
        form.Button1->setStyle(classic);
        form.GroupBox1->setStyle(classic);
        form.GroupBox2->setStyle(classic);
    }

    ApplyPalettes(form);
}

void LayOutForm(TForm1 &form)
{
    const QFont windowFont = form.font();
    const int textHeight = TextHeight(windowFont);

    for (const ControlRow &row : kLayout) {
        QWidget *control = ControlOf(form, row);
        if (row.font != OwnFont::None)
            control->setFont(OwnFontOf(row.font, windowFont, textHeight));

        const QRect rect = ScaledRect(row, textHeight);
        if (const auto *label = qobject_cast<QLabel *>(control)) {
            control->setGeometry(QRect(rect.topLeft(), CaptionSize(*label)));
        } else if (qobject_cast<SingleLineEdit *>(control) || qobject_cast<QComboBox *>(control)) {
            // The line height of the font plus a thin border of one pixel, eight times.
            control->setGeometry(rect.left(), rect.top(), rect.width(), QFontMetrics(control->font()).height() + 8);
        } else {
            control->setGeometry(rect);
        }
    }

    form.setFixedSize(Scaled(kClientWidth, textHeight), Scaled(kClientHeight, textHeight));
}

namespace {

// WCAG 2's relative luminance and contrast ratio.
double Luminance(const QColor &color)
{
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CreditColor(const QPalette &palette)
{
    // Black by the layout, where it reads (WCAG AA for small text); on a dark
    // face the palette's text colour.
    const QColor face = palette.color(QPalette::Window);
    return ContrastRatio(Qt::black, face) >= 4.5 ? QColor(Qt::black) : palette.color(QPalette::WindowText);
}

void ApplyPalettes(TForm1 &form)
{
    // The form's face is the palette's window colour, as every window's is
    // (the frame's, the error box's): not its button colour, which Breeze
    // makes lighter. Only the roles set here are fixed; the others follow
    // the application.
    QPalette credit;
    credit.setColor(QPalette::WindowText, CreditColor(QApplication::palette(&form)));
    form.Label19->setPalette(credit);
    form.Label20->setPalette(credit);
}

QWidget *ControlNamed(const TForm1 &form, std::string_view name)
{
    for (const ControlRow &row : kLayout) {
        if (name == row.name)
            return ControlOf(form, row);
    }
    return nullptr;
}
