// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the offscreen platform: layout, scaling, keyboard and
// focus behaviour, and presses of Button1.
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyleOptionComboBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <malloc.h>

#include <bit>
#include <cstdlib>
#include <iterator>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../PressTable.h"
#include "../TestFields.h"
#include "DecimalSeparator.h"
#include "FailureText.h"
#include "FieldAccessibility.h"
#include "FormAccessibility.h"
#include "Failures.h"
#include "FormFields.h"
#include "FormLayout.h"
#include "HandlerGuard.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "ShownForm.h"
#include "Unit1.h"

namespace {

// The three text styles the layout rows expect: the window font at 11 px, the same font bold and
// underlined, and the 9 px credit font with black text.
enum class FontKind { Window, BoldUnderlined, Credit };

// One report from the failure handler: the object whose slot failed and the captured exception.
struct Failure {
    QObject *sender;
    std::exception_ptr exception;
};
// Filled by RecordFailure and cleared in init, which runs before each test function and each data
// row, so every test counts only its own reports.
std::vector<Failure> reportedFailures;

// Stores the report instead of showing anything, so a test can check how many failures there were,
// who sent them and which exception came.
void RecordFailure(QObject *sender, std::exception_ptr exception)
{
    reportedFailures.push_back({sender, exception});
}

// The family every control must actually get: Tahoma where it is installed, otherwise the
// condensed DejaVu face.
QString ExpectedFamily()
{
    return QFontDatabase::families().contains(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                        : QStringLiteral("DejaVu Sans Condensed");
}

// The visible caption of any kind of control in the layout. The form itself falls through to its
// window title, and the combo boxes to their text field, whose text is empty in the layout rows.
QString TextOf(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    // TextFieldOf takes a non-const pointer. Its result is only read here.
    if (const SingleLineEdit *edit = TextFieldOf(const_cast<QWidget *>(w)))
        return edit->text();
    if (const auto *button = qobject_cast<const QPushButton *>(w))
        return button->text();
    if (const auto *box = qobject_cast<const QGroupBox *>(w))
        return box->title();
    return w->windowTitle();
}

// One line of its font high, and as wide as its text to the next pixel.
bool SizedToCaption(const QWidget *label)
{
    // Example: a caption 80 px wide in a label 81 px wide leaves a spare of 1 and passes, while 82
    // px would fail; the height must equal the font's line height, such as 13.
    const QFontMetrics metrics(label->font());
    const int spare = label->width() - metrics.horizontalAdvance(TextOf(label));
    return label->height() == metrics.height() && (spare == 0 || spare == 1);
}

// findChild searches only children, never the object itself, so the form's own name is mapped to
// the form here.
QWidget *Named(TForm1 &form, const QString &name)
{
    if (name == u"Form1")
        return &form;
    return form.findChild<QWidget *>(name);
}

// Opens a field's context menu as a right click does and triggers one of
// its entries by its untranslated caption ("&Paste").
void TriggerContextMenuAction(SingleLineEdit *edit, const char *caption)
{
    // The menu is looked for right after sendEvent, so the field must show it as a popup and
    // return, not run it modally.
    const QPoint at(edit->width() / 2, edit->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *found = nullptr;
    for (QAction *action : menu->actions()) {
        // Shortcut text follows a tab in an action's caption: "&Paste\tCtrl+V" becomes "&Paste".
        // If two actions match, the last one is used.
        if (action->text().section(u'\t', 0, 0) == QLatin1StringView(caption))
            found = action;
    }
    QVERIFY2(found, caption);
    QVERIFY(found->isEnabled());
    found->trigger();
    // Closes the popup so that no menu is left open for the next steps.
    menu->close();
}

// Focus order from Button1: the two main fields, the site 1 fields, TxtSignal1, the site 2 fields,
// then TxtSignal2. Labels and group boxes are not stops, and this order differs from the order in
// which the controls are created.
const QStringList kTabCycle = {
    "Button1",  "Edit1",    "Edit2",  "TxtTX",          "TxtGain1",    "TxtRX",
    "TxtConnectors1", "CmbCabType1", "TxtCabLength1", "TxtSignal1", "TxtTX2", "TxtGain2",
    "TxtRX2",   "TxtConnectors2", "CmbCabType2", "TxtCabLength2", "TxtSignal2",
};

} // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    // The accessibility factories are installed once, before any form exists, so every form the
    // tests build gets them.
    void initTestCase()
    {
        QApplication::setStyle(QStringLiteral("Windows"));
        InstallFieldAccessibility();
        InstallFormAccessibility();
    }

    void init()
    {
        // pressTable sets a separator per row, so each test starts again from '.'.
        SetDecimalSeparator('.');
        reportedFailures.clear();
        SetFailureHandler(&RecordFailure);
        // Rows that store no path loss expect 0 bits, which holds only because each test starts
        // from a value-initialised HeldResults.
        HeldLosses = HeldResults{};
    }

    void layout_data();
    void layout();
    void creationOrder();
    void scaledLayout_data();
    void scaledLayout();
    void window();
    void userPalette_data();
    void userPalette();
    void tabCycle_data();
    void tabCycle();
    void arrowKeys_data();
    void arrowKeys();
    void keysOnButtonAndFields_data();
    void keysOnButtonAndFields();
    void selectionOnFocus_data();
    void selectionOnFocus();
    void comboBoxKeepsTypedTextAndEmptyList();
    void comboBoxDropsDownItsEmptyList_data();
    void comboBoxDropsDownItsEmptyList();
    void pasteAndDropKeepTheFirstLine_data();
    void pasteAndDropKeepTheFirstLine();
    void undoIsOneStep_data();
    void undoIsOneStep();
    void editsOfALongTextHoldNoHistory();
    void fieldsHaveNoLengthLimit_data();
    void fieldsHaveNoLengthLimit();
    void aLongTextScrollsToKeepTheCursorShown();
    void defaultPress();
    void failingPress_data();
    void failingPress();
    void unchangedResultIsLeftUntouched();
    void pressTable_data();
    void pressTable();
    void calculationFieldsAreTheirNamesakes();
    void accessibleNames_data();
    void accessibleNames();
    void windowFontNamesOneInstalledFamily();
    void controlsAreMadeInTheWindowFont();
};

// One row per control, tagged with its object name. autoSize marks labels whose size comes from
// their caption, so only their position is exact.
void Form1Test::layout_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("design");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FontKind>("font");

    struct Row {
        const char *name, *kind, *parent;
        int x, y, w, h;
        bool autoSize;
        const char *text;
        FontKind font;
    };
    const Row rows[] = {
        {"Form1", "TForm1", "", 0, 0, 387, 353, false, "Pellomar", FontKind::Window},
        {"Label1", "QLabel", "Form1", 8, 250, 81, 13, true, "Frequency (Mhz)", FontKind::Window},
        {"Label2", "QLabel", "Form1", 8, 280, 66, 13, true, "Distance (Km)", FontKind::Window},
        {"Label15", "QLabel", "Form1", 248, 250, 71, 13, true, "Signal at Site 2", FontKind::Window},
        {"Label16", "QLabel", "Form1", 248, 277, 71, 13, true, "Signal at Site 1", FontKind::Window},
        {"Label19", "QLabel", "Form1", 281, 314, 98, 11, true, "by Quibdorn", FontKind::Credit},
        {"Label20", "QLabel", "Form1", 281, 333, 94, 11, true, "quibdorn@example.com", FontKind::Credit},
        {"Button1", "QPushButton", "Form1", 8, 314, 97, 33, false, "GO Baby", FontKind::Window},
        {"Edit1", "SingleLineEdit", "Form1", 95, 250, 62, 21, false, "2400", FontKind::Window},
        {"Edit2", "SingleLineEdit", "Form1", 95, 277, 62, 21, false, "10", FontKind::Window},
        {"GroupBox1", "QGroupBox", "Form1", 8, 8, 177, 233, false, "Site 1", FontKind::Window},
        {"Label3", "QLabel", "GroupBox1", 16, 27, 76, 13, true, "TX Power (dbm)", FontKind::Window},
        {"Label4", "QLabel", "GroupBox1", 14, 81, 65, 13, true, "Antenna Gain", FontKind::Window},
        {"Label5", "QLabel", "GroupBox1", 16, 54, 65, 13, true, "RX Sensitivity", FontKind::Window},
        {"Label9", "QLabel", "GroupBox1", 16, 145, 88, 13, true, "No. of Connectors", FontKind::Window},
        {"Label11", "QLabel", "GroupBox1", 16, 199, 54, 13, true, "Cable Type", FontKind::Window},
        {"Label12", "QLabel", "GroupBox1", 16, 172, 63, 13, true, "Cable Length", FontKind::Window},
        {"Label17", "QLabel", "GroupBox1", 14, 120, 38, 13, true, "Losses", FontKind::BoldUnderlined},
        {"TxtTX", "SingleLineEdit", "GroupBox1", 110, 24, 56, 21, false, "20", FontKind::Window},
        {"TxtGain1", "SingleLineEdit", "GroupBox1", 110, 78, 56, 21, false, "24", FontKind::Window},
        {"TxtRX", "SingleLineEdit", "GroupBox1", 110, 51, 56, 21, false, "-74", FontKind::Window},
        {"TxtConnectors1", "SingleLineEdit", "GroupBox1", 110, 142, 56, 21, false, "1", FontKind::Window},
        {"CmbCabType1", "QComboBox", "GroupBox1", 93, 196, 81, 21, false, "", FontKind::Window},
        {"TxtCabLength1", "SingleLineEdit", "GroupBox1", 110, 169, 56, 21, false, "1", FontKind::Window},
        {"TxtSignal1", "SingleLineEdit", "Form1", 325, 247, 52, 21, false, "Signal 1", FontKind::Window},
        {"GroupBox2", "QGroupBox", "Form1", 191, 8, 186, 233, false, "Site 2", FontKind::Window},
        {"Label6", "QLabel", "GroupBox2", 16, 27, 76, 13, true, "TX Power (dbm)", FontKind::Window},
        {"Label7", "QLabel", "GroupBox2", 16, 81, 65, 13, true, "Antenna Gain", FontKind::Window},
        {"Label8", "QLabel", "GroupBox2", 16, 54, 65, 13, true, "RX Sensitivity", FontKind::Window},
        {"Label10", "QLabel", "GroupBox2", 16, 145, 88, 13, true, "No. of Connectors", FontKind::Window},
        {"Label13", "QLabel", "GroupBox2", 16, 172, 63, 13, true, "Cable Length", FontKind::Window},
        {"Label14", "QLabel", "GroupBox2", 16, 199, 54, 13, true, "Cable Type", FontKind::Window},
        {"Label18", "QLabel", "GroupBox2", 14, 120, 38, 13, true, "Losses", FontKind::BoldUnderlined},
        {"TxtTX2", "SingleLineEdit", "GroupBox2", 119, 24, 56, 21, false, "20", FontKind::Window},
        {"TxtGain2", "SingleLineEdit", "GroupBox2", 119, 78, 56, 21, false, "24", FontKind::Window},
        {"TxtRX2", "SingleLineEdit", "GroupBox2", 119, 51, 56, 21, false, "-74", FontKind::Window},
        {"TxtConnectors2", "SingleLineEdit", "GroupBox2", 119, 142, 56, 21, false, "1", FontKind::Window},
        {"CmbCabType2", "QComboBox", "GroupBox2", 96, 196, 87, 21, false, "", FontKind::Window},
        {"TxtCabLength2", "SingleLineEdit", "GroupBox2", 119, 169, 57, 21, false, "1", FontKind::Window},
        {"TxtSignal2", "SingleLineEdit", "Form1", 325, 274, 52, 21, false, "Signal 2", FontKind::Window},
    };
    // The data tag is the control's name; layout() reads it back with currentDataTag().
    for (const Row &r : rows) {
        QTest::newRow(r.name) << QString::fromLatin1(r.kind) << QString::fromLatin1(r.parent)
                              << QRect(r.x, r.y, r.w, r.h) << r.autoSize << QString::fromUtf8(r.text) << r.font;
    }
}

void Form1Test::layout()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, design);
    QFETCH(bool, autoSize);
    QFETCH(QString, text);
    QFETCH(FontKind, font);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    TForm1 form;
    // The design rectangles are 96 dpi pixels; other resolutions are covered by scaledLayout.
    QCOMPARE(form.logicalDpiY(), 96);
    QWidget *w = Named(form, name);
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    // The form has no parent widget, which the data writes as an empty string.
    QCOMPARE(w->parentWidget() ? w->parentWidget()->objectName() : QString(), parent);
    QCOMPARE(TextOf(w), text);

    // The form's size is checked, but not its position, which the window system chooses.
    if (w == &form) {
        QCOMPARE(form.size(), design.size());
    } else if (autoSize) {
        // Example: Label1 must sit at (8, 250) and, in the fallback family, be 76 to 86 px wide
        // against the design's 81.
        QCOMPARE(w->pos(), design.topLeft());
        QVERIFY(SizedToCaption(w));
        // The design's widths are Tahoma's; the fallback must come close
        // (DejaVu Sans comes out some 10 px wider).
        if (font != FontKind::Credit)
            QVERIFY2(qAbs(w->width() - design.width()) <= 5, qPrintable(QString::number(w->width())));
    } else {
        QCOMPARE(w->geometry(), design);
    }

    const QFontInfo info(w->font());
    QCOMPARE(info.family(), ExpectedFamily());
    // 9 px for the credit labels, 11 px for everything else.
    QCOMPARE(info.pixelSize(), font == FontKind::Credit ? 9 : 11);
    QCOMPARE(info.bold(), font == FontKind::BoldUnderlined);
    QCOMPARE(info.underline(), font == FontKind::BoldUnderlined);
    const QColor textColour = w->palette().color(QPalette::WindowText);
    // With the default palette the credit text is black, and all other text uses the application's
    // text colour; other palettes are covered by userPalette.
    QCOMPARE(textColour, font == FontKind::Credit ? QColor(Qt::black) : QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(w->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
}

void Form1Test::creationOrder()
{
    TForm1 form;
    // children() lists a parent's direct children in creation order, which is also their stacking
    // order. Non-widgets and child windows are not part of the layout and are left out.
    const auto childNames = [](QWidget *parent) {
        QStringList names;
        for (QObject *child : parent->children()) {
            if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
                names << child->objectName();
        }
        return names;
    };
    // Each group box's controls are its own children, so they are listed under the box and not
    // under the form.
    QCOMPARE(childNames(&form), QStringList({"Label1", "Label2", "Label15", "Label16", "Label19", "Label20", "Button1",
                                             "Edit1", "Edit2", "GroupBox1", "TxtSignal1", "GroupBox2", "TxtSignal2"}));
    QCOMPARE(childNames(form.GroupBox1),
             QStringList({"Label3", "Label4", "Label5", "Label9", "Label11", "Label12", "Label17", "TxtTX", "TxtGain1",
                          "TxtRX", "TxtConnectors1", "CmbCabType1", "TxtCabLength1"}));
    QCOMPARE(childNames(form.GroupBox2),
             QStringList({"Label6", "Label7", "Label8", "Label10", "Label13", "Label14", "Label18", "TxtTX2",
                          "TxtGain2", "TxtRX2", "TxtConnectors2", "CmbCabType2", "TxtCabLength2"}));
}

// Every edge x * 16 / 13, rounded; fields 16 + 8 high, labels their caption.
void Form1Test::scaledLayout_data()
{
    QTest::addColumn<QRect>("expected"); // height -1: sized to the caption
    QTest::addColumn<int>("fontPixels");

    // Width and height come from the rounded edges, not from scaling the size. For example,
    // TxtCabLength2's left edge 119 becomes 146.5, rounded to 146, and its right edge 176 becomes
    // 216.6, rounded to 217, so the width is 71, while 57 * 16 / 13 alone would round to 70.
    QTest::newRow("Form1") << QRect(0, 0, 476, 434) << 0;
    // 8 → 9.85 → 10, 314 → 386.46 → 386, right edge 105 → 129.2 → 129 (width 119), bottom 347 →
    // 426.9 → 427 (height 41).
    QTest::newRow("Button1") << QRect(10, 386, 119, 41) << 0;
    QTest::newRow("Edit1") << QRect(117, 308, 76, 24) << 0;
    QTest::newRow("GroupBox1") << QRect(10, 10, 218, 287) << 0;
    QTest::newRow("GroupBox2") << QRect(235, 10, 229, 287) << 0;
    QTest::newRow("CmbCabType2") << QRect(118, 241, 107, 24) << 0;
    QTest::newRow("TxtCabLength2") << QRect(146, 208, 71, 24) << 0;
    QTest::newRow("TxtSignal2") << QRect(400, 337, 64, 24) << 0;
    QTest::newRow("Label9") << QRect(20, 178, 0, -1) << 0;
    QTest::newRow("Label17") << QRect(17, 148, 0, -1) << 14; // 11 px * 16 / 13
    QTest::newRow("Label19") << QRect(346, 386, 0, -1) << 11; // 9 px * 16 / 13
}

void Form1Test::scaledLayout()
{
    QFETCH(QRect, expected);
    QFETCH(int, fontPixels);

    TForm1 form;
    QFont font = form.font();
    // The loop tests the current font before each new size: a font whose text height is already 16
    // is kept, otherwise pixel sizes from 11 up to 40 are tried in turn.
    for (int pixels = 11; TextHeight(font) != 16 && pixels <= 40; ++pixels)
        font.setPixelSize(pixels);
    if (TextHeight(font) != 16)
        QSKIP("the window font has no size whose text height is 16");
    form.setFont(font);
    // setFont alone does not lay the window out again; the geometry is redone for the new text
    // height.
    LayOutForm(form);

    QWidget *w = Named(form, QString::fromLatin1(QTest::currentDataTag()));
    if (w == &form) {
        QCOMPARE(form.size(), expected.size());
        // A window of fixed size must stay fixed at the new size.
        QCOMPARE(form.minimumSize(), form.maximumSize());
    } else if (expected.height() < 0) {
        QCOMPARE(w->pos(), expected.topLeft());
        QVERIFY(SizedToCaption(w));
    } else {
        QCOMPARE(w->geometry(), expected);
    }
    // 0 means the row's font size is not checked; only the labels with fonts of their own have a
    // value.
    if (fontPixels)
        QCOMPARE(QFontInfo(w->font()).pixelSize(), fontPixels);
}

// The window's colours come from the application's palette, light or dark:
// the window colour for the window's face and its labels (not the button
// colour, which Breeze makes lighter), the field colour for the fields, the
// text colour for the text. The credit labels stay black where black reads
// at 4.5:1 on the face colour.
void Form1Test::userPalette_data()
{
    // face becomes the Window role and button the Button role. The last row differs from the
    // others only in these two colours.
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("button");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("blackCredit");
    QTest::newRow("light grey, black 16.8:1") << QColor(0xef, 0xef, 0xef) << QColor(0xef, 0xef, 0xef) << QColor(Qt::white) << QColor(Qt::black) << true;
    QTest::newRow("Adwaita-dark, black 1.64:1") << QColor(0x32, 0x32, 0x32) << QColor(0x32, 0x32, 0x32) << QColor(0x24, 0x24, 0x24) << QColor(0xf0, 0xf0, 0xf0) << false;
    QTest::newRow("Breeze Light") << QColor(239, 240, 241) << QColor(252, 252, 252) << QColor(Qt::white) << QColor(35, 38, 41) << true;
    QTest::newRow("Breeze Dark") << QColor(32, 35, 38) << QColor(41, 44, 48) << QColor(20, 22, 24) << QColor(252, 252, 252) << false;
    QTest::newRow("#777777, black 4.69:1") << QColor(0x77, 0x77, 0x77) << QColor(0x77, 0x77, 0x77) << QColor(0x60, 0x60, 0x60) << QColor(Qt::white) << true;
    // Black on #737373 reaches only 4.44:1, so the credit labels take the text colour even though
    // the lighter button colour would read; the choice depends on the window colour only.
    QTest::newRow("#737373, black 4.44:1, on a button colour where it reads") << QColor(0x73, 0x73, 0x73) << QColor(0x80, 0x80, 0x80) << QColor(0x60, 0x60, 0x60) << QColor(Qt::white) << false;
}

void Form1Test::userPalette()
{
    QFETCH(QColor, face);
    QFETCH(QColor, button);
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QFETCH(bool, blackCredit);
    const QPalette before = QApplication::palette();
    // The two-colour QPalette constructor derives the other roles from the button and window
    // colours; the roles the form uses are then set explicitly.
    QPalette palette(button, face);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    // The palette is in force only while the form is built and is restored before the checks. So
    // the form must keep the colours it got at construction, and later tests start from the
    // previous palette.
    QApplication::setPalette(palette);
    const auto form = std::make_unique<TForm1>();
    QApplication::setPalette(before);

    QCOMPARE(form->palette().color(QPalette::Window), face);
    QCOMPARE(form->GroupBox1->palette().color(QPalette::Window), face);
    QCOMPARE(form->Label1->palette().color(QPalette::WindowText), text);
    QCOMPARE(form->Edit1->palette().color(QPalette::Base), base);
    QCOMPARE(form->Edit1->palette().color(QPalette::Text), text);
    QCOMPARE(form->Button1->palette().color(QPalette::ButtonText), text);
    for (QLabel *credit : {form->Label19, form->Label20})
        QCOMPARE(credit->palette().color(QPalette::WindowText), blackCredit ? QColor(Qt::black) : text);
    // The window's own fonts stay.
    QCOMPARE(form->Label1->font().family(), WindowFont(96).family());
    // Ties each row's flag to the same 4.5:1 threshold the window applies.
    QCOMPARE(ContrastRatio(Qt::black, face) >= 4.5, blackCredit);
}

void Form1Test::window()
{
    TForm1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Pellomar"));
    QVERIFY(form.isWindow());
    // A constructed form stays hidden until it is shown.
    QVERIFY(!form.isVisible());
    // Equal minimum and maximum sizes give a fixed 387 x 353 window that cannot be resized.
    QCOMPARE(form.minimumSize(), QSize(387, 353));
    QCOMPARE(form.maximumSize(), QSize(387, 353));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // WA_Moved is set once a position is set explicitly, so the form must not set one.
    QVERIFY(!form.testAttribute(Qt::WA_Moved)); // placed by the window system
    // Building the form must not give the focus to any of its controls.
    QVERIFY(QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() != &form);
}

void Form1Test::tabCycle_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("expected");

    // Shift+Tab from Button1 visits the cycle backwards: TxtSignal2, TxtCabLength2, CmbCabType2
    // and so on, back to Button1.
    QStringList backward = kTabCycle.mid(1);
    std::reverse(backward.begin(), backward.end());
    QTest::newRow("Tab") << Qt::KeyboardModifiers() << (kTabCycle.mid(1) << "Button1");
    QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier) << (backward << "Button1");
}

void Form1Test::tabCycle()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, expected);

    auto form = ShownForm();
    QVERIFY(form);
    QCOMPARE(FocusName(), QStringLiteral("Button1"));
    QVERIFY(form->Button1->isDefault());

    QStringList visited;
    // One key press per expected stop, so the 17th press must bring the focus back to Button1,
    // which closes the cycle.
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab, modifiers);
        visited << FocusName();
    }
    QCOMPARE(visited, expected);
}

void Form1Test::arrowKeys_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("to");

    // Arrows on the button move like Tab and wrap. An arrow on a group box moves past the whole
    // box, Alt blocks the move, and inside a field or combo box the arrow stays there.
    const Qt::KeyboardModifiers none;
    QTest::newRow("Right on Button1") << "Button1" << int(Qt::Key_Right) << none << "Edit1";
    QTest::newRow("Down on Button1") << "Button1" << int(Qt::Key_Down) << none << "Edit1";
    QTest::newRow("Left on Button1 wraps") << "Button1" << int(Qt::Key_Left) << none << "TxtSignal2";
    QTest::newRow("Up on Button1 wraps") << "Button1" << int(Qt::Key_Up) << none << "TxtSignal2";
    QTest::newRow("Shift+Right on Button1") << "Button1" << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << "Edit1";
    QTest::newRow("Alt+Right on Button1 stays") << "Button1" << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier) << "Button1";
    QTest::newRow("Right on GroupBox1 skips its children") << "GroupBox1" << int(Qt::Key_Right) << none << "TxtSignal1";
    QTest::newRow("Left on GroupBox1") << "GroupBox1" << int(Qt::Key_Left) << none << "Edit2";
    QTest::newRow("Right on GroupBox2") << "GroupBox2" << int(Qt::Key_Right) << none << "TxtSignal2";
    QTest::newRow("Left on GroupBox2") << "GroupBox2" << int(Qt::Key_Left) << none << "TxtSignal1";
    QTest::newRow("Down in TxtTX stays in the field") << "TxtTX" << int(Qt::Key_Down) << none << "TxtTX";
    QTest::newRow("Down in CmbCabType1 stays in the box") << "CmbCabType1" << int(Qt::Key_Down) << none << "CmbCabType1";
}

void Form1Test::arrowKeys()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, to);

    auto form = ShownForm();
    QVERIFY(form);
    // Other focus reason, so that no tab-driven selection or default-button change comes from the
    // setup.
    Named(*form, from)->setFocus(Qt::OtherFocusReason);
    QCOMPARE(FocusName(), from);
    QTest::keyClick(form->windowHandle(), Qt::Key(key), modifiers);
    QCOMPARE(FocusName(), to);
}

void Form1Test::keysOnButtonAndFields_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("presses");

    const Qt::KeyboardModifiers none;
    // Enter, keypad Enter and Space press Button1 only while it has the focus. Enter in a field
    // does not press the default button, and Esc neither presses the button nor closes the window.
    QTest::newRow("Enter on Button1") << "Button1" << int(Qt::Key_Return) << none << true;
    QTest::newRow("keypad Enter on Button1") << "Button1" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("Space on Button1") << "Button1" << int(Qt::Key_Space) << none << true;
    QTest::newRow("Shift+Enter on Button1") << "Button1" << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Enter on Button1") << "Button1" << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Enter in Edit1") << "Edit1" << int(Qt::Key_Return) << none << false;
    QTest::newRow("Enter in TxtSignal1") << "TxtSignal1" << int(Qt::Key_Return) << none << false;
    QTest::newRow("Enter in CmbCabType2") << "CmbCabType2" << int(Qt::Key_Return) << none << false;
    QTest::newRow("Esc on Button1") << "Button1" << int(Qt::Key_Escape) << none << false;
    QTest::newRow("Esc in Edit2") << "Edit2" << int(Qt::Key_Escape) << none << false;
}

void Form1Test::keysOnButtonAndFields()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, presses);

    auto form = ShownForm();
    QVERIFY(form);
    Named(*form, focus)->setFocus(Qt::TabFocusReason);
    // Button1 is the default button only while it holds the focus.
    QCOMPARE(form->Button1->isDefault(), focus == u"Button1");
    QTest::keyClick(form->windowHandle(), Qt::Key(key), modifiers);

    // With the opening inputs a press writes -53 into both results; without a press they keep
    // their opening captions.
    QCOMPARE(form->TxtSignal1->text(), presses ? QStringLiteral("-53") : QStringLiteral("Signal 1"));
    QCOMPARE(form->TxtSignal2->text(), presses ? QStringLiteral("-53") : QStringLiteral("Signal 2"));
    QVERIFY(form->isVisible());
    QCOMPARE(FocusName(), focus);
    QCOMPARE(reportedFailures.size(), 0u);
}

void Form1Test::selectionOnFocus_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("selectsAll");

    // Every way of entering a field selects its whole text except a left click, which places the
    // cursor where the click lands.
    QTest::newRow("Tab into Edit1") << "Button1" << "Edit1" << "Tab" << true;
    QTest::newRow("Shift+Tab into TxtSignal2") << "Button1" << "TxtSignal2" << "Shift+Tab" << true;
    QTest::newRow("Right arrow from Button1 into Edit1") << "Button1" << "Edit1" << "Right" << true;
    QTest::newRow("focus set by the program") << "Button1" << "TxtGain2" << "setFocus" << true;
    QTest::newRow("Tab into CmbCabType1 holding text") << "TxtConnectors1" << "CmbCabType1" << "Tab" << true;
    QTest::newRow("right click into TxtRX") << "Button1" << "TxtRX" << "right click" << true;
    QTest::newRow("left click into Edit1") << "Button1" << "Edit1" << "left click" << false;
}

void Form1Test::selectionOnFocus()
{
    QFETCH(QString, from);
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(bool, selectsAll);

    auto form = ShownForm();
    QVERIFY(form);
    // The combo box starts empty, where an empty selection would trivially equal the text; giving
    // it text makes select-all visible.
    TextFieldOf(form->CmbCabType1)->setText(QStringLiteral("RG58"));
    Named(*form, from)->setFocus(Qt::OtherFocusReason);
    QWidget *target = Named(*form, field);
    SingleLineEdit *edit = TextFieldOf(target);
    const QPoint clickAt(edit->width() / 2, edit->height() / 2);

    if (how == u"Tab")
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    else if (how == u"Shift+Tab")
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
    else if (how == u"Right")
        QTest::keyClick(form->windowHandle(), Qt::Key_Right);
    else if (how == u"setFocus")
        target->setFocus();
    else if (how == u"right click") {
        // Only a press: the right button's press focuses the field and opens its context menu.
        QTest::mousePress(edit, Qt::RightButton, {}, clickAt);
        // Dismiss the context menu that the click opened.
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    } else
        QTest::mouseClick(edit, Qt::LeftButton, {}, clickAt);

    QCOMPARE(FocusName(), field);
    if (selectsAll) {
        QCOMPARE(edit->selectedText(), edit->text());
    } else {
        QVERIFY(!edit->hasSelectedText());
        // A left click leaves nothing selected and the cursor at the character under the click.
        QCOMPARE(edit->cursorPosition(), edit->cursorPositionAt(clickAt));
    }
}

void Form1Test::comboBoxKeepsTypedTextAndEmptyList()
{
    auto form = ShownForm();
    QVERIFY(form);
    form->CmbCabType1->setFocus(Qt::TabFocusReason);
    QCOMPARE(form->CmbCabType1->count(), 0);
    QTest::keyClicks(form->CmbCabType1, QStringLiteral("RG58"));
    // Return must neither add the typed text to the list nor make it the current item.
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);

    QCOMPARE(TextFieldOf(form->CmbCabType1)->text(), QStringLiteral("RG58"));
    QCOMPARE(form->CmbCabType1->count(), 0);
    QCOMPARE(form->CmbCabType1->currentIndex(), -1);
    // The list shows up to 8 rows when it drops down.
    QCOMPARE(form->CmbCabType1->maxVisibleItems(), 8);
}

void Form1Test::comboBoxDropsDownItsEmptyList_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("how");
    // Two boxes times three ways gives six rows, each tagged like "CmbCabType1 F4".
    for (const char *box : {"CmbCabType1", "CmbCabType2"}) {
        for (const char *how : {"arrow click", "Alt+Down", "F4"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(box, how))) << box << how;
    }
}

void Form1Test::comboBoxDropsDownItsEmptyList()
{
    QFETCH(QString, box);
    QFETCH(QString, how);

    auto form = ShownForm();
    QVERIFY(form);
    auto *combo = static_cast<QComboBox *>(Named(*form, box));
    combo->setFocus(Qt::TabFocusReason);
    if (how == u"arrow click") {
        // The arrow's rectangle is computed for an editable box, as these boxes have a text field,
        // so the click lands on the arrow and not in the text.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = true;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
    } else {
        QTest::keyClick(combo, how == u"F4" ? Qt::Key_F4 : Qt::Key_Down,
                        how == u"F4" ? Qt::NoModifier : Qt::AltModifier);
    }

    // The popup must open even though the list has no rows.
    QWidget *popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    auto *list = popup->findChild<QAbstractItemView *>();
    QVERIFY(list);
    QVERIFY(list->isVisible());
    QCOMPARE(list->model()->rowCount(list->rootIndex()), 0);
    // Below the box, as wide as it and one empty row high.
    const QRect boxOnScreen(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    // QRect::bottom() is the last row inside the box, so the popup's top must be at or below it.
    QVERIFY(popup->geometry().top() >= boxOnScreen.bottom());
    QVERIFY(popup->width() >= combo->width());
    // Example: with a 13 px line height, the empty list is 17 px high.
    QCOMPARE(popup->height(), combo->fontMetrics().height() + 4);

    // Esc closes the list, and the box keeps the focus.
    QTest::keyClick(popup, Qt::Key_Escape);
    // Closing the popup is asynchronous, so the check retries until it is gone.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(FocusName(), box);
    QCOMPARE(combo->count(), 0);
}

void Form1Test::pasteAndDropKeepTheFirstLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");

    const struct {
        const char *name;
        QString text, expected;
    } texts[] = {
        {"trailing LF", QStringLiteral("2400\n"), QStringLiteral("2400")},
        {"CR LF inside", QStringLiteral("12\r\n34"), QStringLiteral("12")},
        {"lone CR inside", QStringLiteral("12\r34"), QStringLiteral("12")},
        {"leading LF", QStringLiteral("\n2400"), QString()},
        {"tab and NUL stay", QStringLiteral("1\t2") + QChar(0) + QStringLiteral("3\n4"),
         QStringLiteral("1\t2") + QChar(0) + QStringLiteral("3")},
        {"no line break", QStringLiteral("5800"), QStringLiteral("5800")},
    };
    // Four ways of inserting times six texts gives 24 rows. The text is kept up to its first CR or
    // LF, so a leading LF gives an empty field; tabs and NULs stay.
    for (const char *how : {"Ctrl+V", "Shift+Insert", "context menu", "drop"}) {
        for (const auto &t : texts)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(how, t.name))) << how << t.text << t.expected;
    }
}

// What a spreadsheet or a terminal copies ends in a line break.
void Form1Test::pasteAndDropKeepTheFirstLine()
{
    QFETCH(QString, how);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);

    auto form = ShownForm();
    QVERIFY(form);
    SingleLineEdit *edit = form->Edit1;
    edit->setFocus(Qt::TabFocusReason);
    // Tab focus has selected the whole field, so a paste replaces "2400" rather than adding to it.
    QCOMPARE(edit->selectedText(), QStringLiteral("2400"));
    if (how == u"drop") {
        // Emptied so that after the drop the field holds the dropped line alone, whatever the drop
        // does with a selection.
        edit->clear();
        QMimeData data;
        data.setText(clipboard);
        const QPointF at(2, edit->height() / 2);
        // As in a real drag, the enter event comes before the drop, so the field can accept the
        // action.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &drop);
    } else {
        QApplication::clipboard()->setText(clipboard);
        if (how == u"Ctrl+V") {
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (how == u"Shift+Insert") {
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            TriggerContextMenuAction(edit, "&Paste");
        }
    }
    QCOMPARE(edit->text(), expected);

    // The press is checked only where the field ends up with its opening value again, which must
    // give the default result with no failure.
    form->Button1->click();
    if (expected == u"2400") {
        QCOMPARE(reportedFailures.size(), 0u);
        QCOMPARE(form->TxtSignal1->text(), QStringLiteral("-53"));
    }
}

void Form1Test::undoIsOneStep_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("undoBy");
    QTest::addColumn<QStringList>("edits"); // typed text, or "paste:..." / "select all"
    QTest::addColumn<QString>("afterUndo");
    QTest::addColumn<QString>("afterSecondUndo");

    for (const char *undoBy : {"Ctrl+Z", "context menu"}) {
        const QString by = QString::fromLatin1(undoBy);
        // Example: typing "57" at the end gives "240057"; one undo removes both characters, giving
        // "2400", and a second undo brings them back.
        QTest::newRow(qPrintable(by + QStringLiteral(": typing is undone as one change")))
            << "Edit1" << by << QStringList{"57"} << "2400" << "240057";
        // Typing "5" gives "24005", and pasting "8" gives "240058". Undo removes only the paste,
        // and a second undo puts it back.
        QTest::newRow(qPrintable(by + QStringLiteral(": only the last of two changes")))
            << "Edit1" << by << QStringList{"5", "paste:8"} << "24005" << "240058";
        QTest::newRow(qPrintable(by + QStringLiteral(": typing over a selection")))
            << "TxtTX" << by << QStringList{"select all", "31"} << "20" << "31";
        // The pasted "58\n" keeps its first line only, so the box holds "RG58".
        QTest::newRow(qPrintable(by + QStringLiteral(": in a combo box")))
            << "CmbCabType1" << by << QStringList{"RG", "paste:58\n"} << "RG" << "RG58";
    }
}

// The original platform's single-line field: Ctrl+Z undoes the last change,
// a second Ctrl+Z undoes the undo; there is no deeper history.
void Form1Test::undoIsOneStep()
{
    QFETCH(QString, field);
    QFETCH(QString, undoBy);
    QFETCH(QStringList, edits);
    QFETCH(QString, afterUndo);
    QFETCH(QString, afterSecondUndo);

    auto form = ShownForm();
    QVERIFY(form);
    QWidget *w = Named(*form, field);
    SingleLineEdit *edit = TextFieldOf(w);
    w->setFocus(Qt::MouseFocusReason);
    // Cursor after the last character with nothing selected, so typed text is added at the end.
    edit->end(false);
    for (const QString &step : edits) {
        if (step == u"select all") {
            edit->selectAll();
        } else if (step.startsWith(u"paste:")) {
            QApplication::clipboard()->setText(step.mid(6));
            QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(w, step);
        }
    }
    const auto undo = [&] {
        if (undoBy == u"Ctrl+Z")
            QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        else
            TriggerContextMenuAction(edit, "&Undo");
    };
    // Three undos in a row toggle between the two states, so there is never a way back to an
    // earlier text.
    undo();
    QCOMPARE(edit->text(), afterUndo);
    undo();
    QCOMPARE(edit->text(), afterSecondUndo);
    undo();
    QCOMPARE(edit->text(), afterUndo);
    // Ctrl+Y is no redo of its own.
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(edit->text(), afterUndo);
}

// Qt's own history keeps every pasted character as a command of its own,
// some 32 bytes each, for as long as the field lives.
void Form1Test::editsOfALongTextHoldNoHistory()
{
    auto form = ShownForm();
    QVERIFY(form);
    // TxtRX2 opens with "-74", so a paste at its end gives length + 3 characters.
    SingleLineEdit *edit = form->TxtRX2; // a field the calculation never reads
    edit->setFocus(Qt::TabFocusReason);
    edit->end(false);
    const qsizetype length = 1 << 20;
    const auto heapInUse = [] {
        // glibc's figures: uordblks is the heap bytes in use, and hblkhd the bytes in separately
        // mapped blocks, which large strings use.
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
    };

    QApplication::clipboard()->setText(QString(length, u'7'));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text().size(), length + 3);
    const qint64 afterFirst = heapInUse();
    // Each round replaces the whole text with a new 1 Mi-character text, then adds "24" at the
    // end, so the text ends at length + 2.
    for (int i = 0; i < 3; ++i) {
        edit->selectAll();
        QApplication::clipboard()->setText(QString(length, QChar(u'1' + i)));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        edit->end(false);
        QTest::keyClicks(edit, QStringLiteral("24"));
    }
    QCOMPARE(edit->text().size(), length + 2);
    // Three more pastes and some typing may hold one more copy of the text
    // (the undo step) besides what the first left, nothing per character.
    const qint64 grown = heapInUse() - afterFirst;
    // The bound is 2 * 2^20 characters * 2 bytes = 4 MiB. At some 32 bytes per character, a
    // history of single characters would need about 32 MiB.
    QVERIFY2(grown < 2 * length * qint64(sizeof(QChar)), qPrintable(QString::number(grown)));

    // The last change, typing "24", is undone as one step, leaving the third pasted text.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString(length, u'3'));
}

void Form1Test::fieldsHaveNoLengthLimit_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("edit field") << "TxtCabLength1";
    QTest::newRow("result field") << "TxtSignal2";
    QTest::newRow("combo box") << "CmbCabType2";
}

void Form1Test::fieldsHaveNoLengthLimit()
{
    QFETCH(QString, field);

    auto form = ShownForm();
    QVERIFY(form);
    QWidget *w = Named(*form, field);
    SingleLineEdit *edit = TextFieldOf(w);
    edit->setFocus(Qt::TabFocusReason);
    // 40000 characters is more than 32767, QLineEdit's default maximum length; typing one more
    // must still be accepted.
    edit->setText(QString(40000, u'7'));
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("8"));
    QCOMPARE(edit->text().size(), 40001);
}

// The field shows the characters around the cursor however long the text:
// the cursor stays inside the field, and a shortened text fills it again
// from its start.
void Form1Test::aLongTextScrollsToKeepTheCursorShown()
{
    auto form = ShownForm();
    QVERIFY(form);
    SingleLineEdit *edit = form->TxtSignal1;
    edit->setFocus(Qt::MouseFocusReason);
    // 1000 characters; setting the text leaves the cursor at its end, so the view has scrolled far
    // to the right.
    edit->setText(QStringLiteral("0123456789").repeated(100));
    const QRect field = edit->rect();
    const auto cursorShown = [&] {
        const QRect cursor = edit->CursorRectAt(edit->cursorPosition());
        return !cursor.isEmpty() && field.contains(cursor);
    };

    QVERIFY(cursorShown());
    QVERIFY(edit->FirstVisible() > 900);
    QTest::keyClick(edit, Qt::Key_Home);
    QCOMPARE(edit->FirstVisible(), 0);
    QVERIFY(cursorShown());
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(edit, Qt::Key_Right);
    // Forty Right presses from position 0 put the cursor at 40, which needs scrolling in a field
    // this narrow.
    QCOMPARE(edit->cursorPosition(), 40);
    QVERIFY(edit->FirstVisible() > 0);
    QVERIFY(cursorShown());
    // A click on the cursor's place finds the cursor's position.
    QCOMPARE(edit->cursorPositionAt(QPoint(edit->CursorRectAt(40).x(), field.center().y())), 40);

    QTest::keyClick(edit, Qt::Key_End);
    // Selects from position 3 to the end (3 + 997 = 1000), so Backspace leaves "012", which fits,
    // and the view goes back to the start.
    edit->setSelection(3, 997);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("012"));
    QCOMPARE(edit->FirstVisible(), 0);
    QVERIFY(cursorShown());
}

void Form1Test::defaultPress()
{
    auto form = ShownForm();
    QVERIFY(form);
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    QCOMPARE(form->TxtSignal1->text(), QStringLiteral("-53"));
    QCOMPARE(form->TxtSignal2->text(), QStringLiteral("-53"));
    // 120.05422483423212 dB, the held double
    QCOMPARE(std::bit_cast<std::uint64_t>(HeldLosses.PathLoss), std::uint64_t{0x405E03786B706A1C});
    // Each site's opening single connector gives 0.25.
    QCOMPARE(HeldLosses.ConnectorLoss1, 0.25);
    QCOMPARE(HeldLosses.ConnectorLoss2, 0.25);
    QCOMPARE(reportedFailures.size(), 0u);
}

void Form1Test::failingPress_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signal1");
    QTest::addColumn<QString>("signal2");
    QTest::addColumn<QString>("failureClass");
    QTest::addColumn<QByteArray>("message");

    // TxtSignal1 is written before site 2's TX power is read, so it keeps -53; in the other rows
    // nothing is written.
    QTest::newRow("TxtTX2 not a number: TxtSignal1 already written")
        << "TxtTX2" << "abc" << "-53" << "Signal 2" << "EConvertError"
        << QByteArray("'abc' is not a valid floating point value");
    QTest::newRow("TxtGain2 not a number: nothing written")
        << "TxtGain2" << "x" << "Signal 1" << "Signal 2" << "EConvertError"
        << QByteArray("'x' is not a valid floating point value");
    QTest::newRow("frequency zero") << "Edit1" << "0" << "Signal 1" << "Signal 2" << "EZeroDivide"
                                    << QByteArray("Floating point division by zero");
    QTest::newRow("distance below zero") << "Edit2" << "-1" << "Signal 1" << "Signal 2" << "EInvalidOp"
                                         << QByteArray("Invalid floating point operation");
    // The message quotes the field's UTF-8 bytes as they are.
    QTest::newRow("non-ASCII text quoted byte for byte")
        << "Edit2" << QString::fromUtf8(" 10 km\u00b2") << "Signal 1" << "Signal 2" << "EConvertError"
        << QByteArray("' 10 km\xc2\xb2' is not a valid floating point value");
}

void Form1Test::failingPress()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, signal1);
    QFETCH(QString, signal2);
    QFETCH(QString, failureClass);
    QFETCH(QByteArray, message);

    auto form = ShownForm();
    QVERIFY(form);
    TextFieldOf(Named(*form, field))->setText(text);
    // Return goes to the window, where Button1 holds the focus and so is pressed.
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);

    // Exactly one report, sent by Button1, with the exception's class name and message.
    QCOMPARE(reportedFailures.size(), 1u);
    QCOMPARE(reportedFailures[0].sender, form->Button1);
    QCOMPARE(QString::fromLatin1(FailureClassName(reportedFailures[0].exception)), failureClass);
    QCOMPARE(QByteArray::fromStdString(FailureMessage(reportedFailures[0].exception)), message);
    QCOMPARE(form->TxtSignal1->text(), signal1);
    QCOMPARE(form->TxtSignal2->text(), signal2);
    // The field that failed keeps the text the user gave it.
    QCOMPARE(TextFieldOf(Named(*form, field))->text(), text);
    // A failure must not close or hide the window.
    QVERIFY(form->isVisible());
}

void Form1Test::unchangedResultIsLeftUntouched()
{
    auto form = ShownForm();
    QVERIFY(form);
    form->Button1->click();
    QCOMPARE(form->TxtSignal1->text(), QStringLiteral("-53"));

    // The user retypes the same result: the field now has an undo step.
    form->TxtSignal1->setFocus(Qt::TabFocusReason);
    // Tab focus selected the whole result, so typing replaces it with the same text and gives the
    // field an undo step.
    QTest::keyClicks(form->TxtSignal1, QStringLiteral("-53"));
    // Selects only the "5" of "-53", so the check can see whether the press reset the selection.
    form->TxtSignal1->setSelection(1, 1);
    const auto *field = dynamic_cast<const SingleLineEdit *>(form->TxtSignal1);
    QVERIFY(field);
    QVERIFY(field->CanUndo());
    QSignalSpy changes(form->TxtSignal1, &SingleLineEdit::textChanged);

    form->Button1->click();
    // An equal result must not be written again: no textChanged signal, and the selection and the
    // undo step both stay.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(form->TxtSignal1->selectedText(), QStringLiteral("5"));
    QVERIFY(field->CanUndo());
}

void Form1Test::pressTable_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kPressRows)); ++i)
        QTest::newRow(kPressRows[i].name) << i;
}

// The table the batch program's tests press too.
void Form1Test::pressTable()
{
    QFETCH(int, row);
    const PressRow &r = kPressRows[row];
    // init sets '.' again for the next row.
    SetDecimalSeparator(r.separator);

    auto form = ShownForm();
    QVERIFY(form);
    // Every input field is set by its enumerator, in the same way as for the batch program.
    for (std::size_t k = 0; k < kInputFieldCount; ++k)
        FieldControl(*form, InputField(k))->setText(QString::fromUtf8(r.texts[k]));
    form->Button1->click();

    // A result field the press does not write keeps the text it opens with.
    QCOMPARE(form->TxtSignal1->text(), QString::fromUtf8(*r.signalAtSite2 ? r.signalAtSite2 : "Signal 1"));
    QCOMPARE(form->TxtSignal2->text(), QString::fromUtf8(*r.signalAtSite1 ? r.signalAtSite1 : "Signal 2"));
    const std::uint64_t heldBits = std::bit_cast<std::uint64_t>(HeldLosses.PathLoss);
    // The table gives the expected bits as a hexadecimal string; an empty one means nothing was
    // stored, leaving the 0 that init set.
    QCOMPARE(heldBits, *r.pathLossBits ? std::uint64_t{std::strtoull(r.pathLossBits, nullptr, 16)} : 0);
    if (*r.error) {
        QCOMPARE(reportedFailures.size(), 1u);
        // The text the error box would show must match the table's text byte for byte.
        QCOMPARE(QByteArray::fromStdString(ErrorBoxText(reportedFailures[0].exception)), QByteArray(r.error));
    } else {
        QCOMPARE(reportedFailures.size(), 0u);
    }
}

// The calculation names its fields by enumerator; the window must map each
// to the control of the same name.
void Form1Test::calculationFieldsAreTheirNamesakes()
{
    auto form = ShownForm();
    QVERIFY(form);
    // A string_view need not end in a NUL, so its length is passed explicitly.
    const auto name = [](std::string_view n) { return QString::fromLatin1(n.data(), qsizetype(n.size())); };
    for (std::size_t k = 0; k < kInputFieldCount; ++k) {
        const InputField field = InputField(k);
        QCOMPARE(FieldControl(*form, field)->objectName(), name(ControlName(field)));
    }
    // The calculation writes only these two results.
    for (const ResultField field : {ResultField::TxtSignal1, ResultField::TxtSignal2})
        QCOMPARE(FieldControl(*form, field)->objectName(), name(ControlName(field)));
}

void Form1Test::accessibleNames_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");

    // Each field is named by the caption of the label beside it; the two signal fields' labels
    // name the other site.
    const char *const pairs[][2] = {
        {"Edit1", "Frequency (Mhz)"},       {"Edit2", "Distance (Km)"},
        {"TxtSignal1", "Signal at Site 2"}, {"TxtSignal2", "Signal at Site 1"},
        {"TxtTX", "TX Power (dbm)"},        {"TxtGain1", "Antenna Gain"},
        {"TxtRX", "RX Sensitivity"},        {"TxtConnectors1", "No. of Connectors"},
        {"CmbCabType1", "Cable Type"},      {"TxtCabLength1", "Cable Length"},
        {"TxtTX2", "TX Power (dbm)"},       {"TxtGain2", "Antenna Gain"},
        {"TxtRX2", "RX Sensitivity"},       {"TxtConnectors2", "No. of Connectors"},
        {"CmbCabType2", "Cable Type"},      {"TxtCabLength2", "Cable Length"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << pair[0] << pair[1];
}

void Form1Test::accessibleNames()
{
    QFETCH(QString, field);
    QFETCH(QString, name);

    TForm1 form;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(Named(form, field));
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // A combo box's text field is named by the box's label too.
    if (field.startsWith(u"Cmb")) {
        // The box exposes its text field as its only child, an editable text with the same name as
        // the box.
        QCOMPARE(accessible->childCount(), 1);
        QCOMPARE(accessible->child(0)->role(), QAccessible::EditableText);
        QCOMPARE(accessible->child(0)->text(QAccessible::Name), name);
    }
}

// A family list that starts with a missing family sends Qt through a
// fontconfig fallback search for every font made from it.
void Form1Test::windowFontNamesOneInstalledFamily()
{
    // Exactly one family, the installed one, at both 96 and 120 dpi.
    QCOMPARE(WindowFont(96).families(), QStringList{ExpectedFamily()});
    QCOMPARE(WindowFont(120).families(), QStringList{ExpectedFamily()});
}

// A control made in the default font and then given the window font lays its
// text out twice; only the labels with fonts of their own change theirs.
void Form1Test::controlsAreMadeInTheWindowFont()
{
    // Collects the names of the layout's widgets that receive a FontChange while the form is
    // built.
    struct FontChanges : QObject {
        QStringList names;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // The controls of the layout; Qt's own parts are named qt_...
            const QString name = watched->objectName();
            if (event->type() == QEvent::FontChange && watched->isWidgetType() &&
                !static_cast<QWidget *>(watched)->isWindow() && !name.isEmpty() && !name.startsWith(u"qt_"))
                names << name;
            // Returning false only watches the events; each still reaches its widget.
            return false;
        }
    } changes;
    // The filter is installed on the application only while the form is built, so it sees every
    // widget created meanwhile.
    qApp->installEventFilter(&changes);
    const TForm1 form;
    qApp->removeEventFilter(&changes);
    // A widget may get more than one FontChange; only whether it got one counts.
    changes.names.removeDuplicates();
    changes.names.sort();
    // Only the two bold underlined labels and the two credit labels change their font after being
    // made; every other control is made in the window font to begin with.
    QCOMPARE(changes.names, QStringList({"Label17", "Label18", "Label19", "Label20"}));
}

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
