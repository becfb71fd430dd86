// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (a field's context menu, the error box's button) follow the
// user's interface language; the window's own captions stay as designed.
// ctest runs it once per language, with LC_ALL set.

#include "Application.h"
#include "ModalMessageBox.h"
#include "ShellFixture.h"
#include "SingleLineEdit.h"
#include "Unit1.h"
#include "../Pixels.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

struct QtTexts {
    const char *language;
    QString undo;
    QString selectAll;
    QString ok;
};

// As Debian's Qt translations give them.
const QtTexts kExpected[] = {
    {"C", QStringLiteral("&Undo"), QStringLiteral("Select All"), QStringLiteral("OK")},
    {"de", QStringLiteral("&Rückgängig"), QStringLiteral("Alles auswählen"), QStringLiteral("OK")},
    {"tr", QStringLiteral("&Geri al"), QStringLiteral("Tümünü Seç"), QStringLiteral("Tamam")},
    {"ar", QStringLiteral("&تراجع"), QStringLiteral("حدّد الكلّ"), QStringLiteral("حسنًا")},
    {"he", QStringLiteral("&בטל"), QStringLiteral("בחר הכל"), QStringLiteral("אישור")},
};

const QtTexts *ExpectedForThisRun()
{
    const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    for (const QtTexts &texts : kExpected)
        if (language == QLatin1String(texts.language))
            return &texts;
    return nullptr;
}

QString ActionText(const QMenu &menu, int index)
{
    const auto actions = menu.actions();
    return index < actions.size() ? actions[index]->text().section(QLatin1Char('\t'), 0, 0) : QString();
}

} // namespace

class QtTextsTest : public QObject {
    Q_OBJECT

private slots:
    void windowDrawnAsInTheCLocale();
    void qtTextsInTheUsersLanguage();
    void windowCaptionsStayAsDesigned();
    void nothingOfTheWindowMirrors();
};

// The window, every pixel of it, as the run under the C locale draws it:
// that run writes its image to PELLOMAR_WINDOW_IMAGE, the other languages'
// runs compare theirs with it (ctest runs the C one first).
void QtTextsTest::windowDrawnAsInTheCLocale()
{
    const QString path = qEnvironmentVariable("PELLOMAR_WINDOW_IMAGE");
    if (path.isEmpty())
        QSKIP("PELLOMAR_WINDOW_IMAGE names no image of the C locale's window");
    ResetWindow();
    const QImage drawn = Form1->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (QLocale().name() == QLatin1String("C")) {
        QVERIFY2(drawn.save(path, "PNG"), qPrintable(path));
        return;
    }
    const QImage reference(path, "PNG");
    QVERIFY2(!reference.isNull(), qPrintable(QStringLiteral("no image of the C locale's window in ") + path));
    QCOMPARE(drawn.size(), reference.size());
    const auto [differing, where] = DifferingPixels(drawn, reference.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ from the C locale's window, within %2,%3 %4 x %5")
                                            .arg(differing)
                                            .arg(where.x())
                                            .arg(where.y())
                                            .arg(where.width())
                                            .arg(where.height())));
}

void QtTextsTest::qtTextsInTheUsersLanguage()
{
    const QtTexts *expected = ExpectedForThisRun();
    QVERIFY2(expected, qPrintable(QStringLiteral("no expected texts for ") + QLocale().name()));

    const std::unique_ptr<QMenu> menu(Form1->Edit1->createStandardContextMenu());
    QCOMPARE(ActionText(*menu, 0), expected->undo);
    QCOMPARE(ActionText(*menu, menu->actions().size() - 1), expected->selectAll);

    QString ok;
    BoxRecorder recorder([&](ModalMessageBox &box) {
        if (auto *button = box.findChild<QAbstractButton *>())
            ok = button->text();
    });
    Application->ReportFailure(Form1, std::make_exception_ptr(std::runtime_error("x")));
    QCOMPARE(recorder.Boxes().size(), 1);
    QCOMPARE(ok, expected->ok);
}

void QtTextsTest::windowCaptionsStayAsDesigned()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Pellomar"));
    QCOMPARE(Form1->Button1->text(), QStringLiteral("GO Baby"));
    QCOMPARE(Form1->Label1->text(), QStringLiteral("Frequency (Mhz)"));
}

// The layout reads left to right in every language: with Qt's translation of
// a right-to-left language loaded, the application's direction is
// right-to-left, and still no control of the window is drawn mirrored.
void QtTextsTest::nothingOfTheWindowMirrors()
{
    const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    const bool rightToLeft = language == QLatin1String("ar") || language == QLatin1String("he");
    QCOMPARE(QGuiApplication::layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);

    QCOMPARE(Form1->layoutDirection(), Qt::LeftToRight);
    for (const QWidget *child : Form1->findChildren<QWidget *>())
        QVERIFY2(child->layoutDirection() == Qt::LeftToRight, qPrintable(child->objectName()));

    // Each group box's caption at the left of its frame.
    for (QGroupBox *box : {Form1->GroupBox1, Form1->GroupBox2}) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect caption = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        QVERIFY2(caption.left() < box->width() / 4, qPrintable(box->objectName()));
    }
    // Each combo box's arrow at its right.
    for (QComboBox *combo : {Form1->CmbCabType1, Form1->CmbCabType2}) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.subControls = QStyle::SC_All;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        QVERIFY2(arrow.left() > combo->width() / 2, qPrintable(combo->objectName()));
    }
}

int main(int argc, char **argv)
{
    QtTextsTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "QtTextsTest.moc"
