// SPDX-License-Identifier: GPL-3.0-or-later
// The error box as the user meets it: pressing the button with a bad field,
// and failures of any message and class reaching ReportFailure.

#include "Application.h"
#include "Failures.h"
#include "ModalMessageBox.h"
#include "ShellFixture.h"
#include "SingleLineEdit.h"
#include "Unit1.h"
#include "../TestFields.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace {

// Every box these tests record must carry this caption.
const QString kTitle = QStringLiteral("Pellomar");

// The whole text a box must hold when a field does not convert: the field text in single quotes,
// then the reason with its final period. For "abc" it is "'abc' is not a valid floating point
// value."; for an empty field the quotes stand empty.
QString ConversionMessage(const QString &fieldText)
{
    return QLatin1Char('\'') + fieldText + QStringLiteral("' is not a valid floating point value.");
}

// A failure of a class the calculation never raises, but a handler might.
class EQuietAbort : public EAbort {
public:
    // Its message "quiet" should never appear: the row for this class expects no box, so a class
    // derived from EAbort must be as silent as EAbort itself.
    EQuietAbort() : EAbort("quiet") {}
};

using FailureMaker = std::function<std::exception_ptr()>;

// Hands a failure straight to the application's reporting, with no button press, so a test can
// give it any class and message.
void ReportFrom(QObject *sender, const std::exception_ptr &failure)
{
    Application->ReportFailure(sender, failure);
}

} // namespace

// QFETCH can only read a column of a type known to Qt's meta-type system, so the std::function
// type must be declared here.
Q_DECLARE_METATYPE(FailureMaker)

class FailureBoxTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and every data row, so no row starts from the
    // previous row's field text or boxes.
    void init() { ResetWindow(); }

    void pressShowsOneBox_data();
    void pressShowsOneBox();
    void finalPeriodRule();
    void failureClasses_data();
    void failureClasses();
    void boxBlocksTheWindowAndInputReturns();
    void boxStandsOnTheOwnersScreen();
    void boxReadsLeftToRightInRightToLeftLocales();
    void copyTakesTheWholeText();
    void unguardedHandlerIsCaughtByTheDispatch();
};

void FailureBoxTest::pressShowsOneBox_data()
{
    QTest::addColumn<QString>("fieldText");
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("empty field") << QString();
    // The percent signs, the placeholder and the markup would change the text if it were used as a
    // format or as rich text; the box must show them as typed.
    QTest::newRow("percent sign") << QStringLiteral("%");
    QTest::newRow("printf conversion") << QStringLiteral("%s");
    QTest::newRow("Qt placeholder") << QStringLiteral("%1");
    QTest::newRow("markup") << QStringLiteral("<b>bold</b>");
    // "word " is 5 characters, so 2^18 of them make 1,310,720, cut to 1,048,576 characters with
    // spaces to break at.
    QTest::newRow("1 MiB of words") << QStringLiteral("word ").repeated(1 << 18).left(1 << 20);
    QTest::newRow("1 MiB without a break") << QString(1 << 20, QLatin1Char('x'));
    // At 401 characters this field is under the 500 above which the text may be shortened, so the
    // box must show all of it.
    QTest::newRow("400 digits and a letter") << QString(400, QLatin1Char('1')) + QLatin1Char('x');
    QTest::newRow("4,000 digits and a letter") << QString(4000, QLatin1Char('2')) + QLatin1Char('x');
    QTest::newRow("2,000,000 digits") << QString(2000000, QLatin1Char('3'));
    // 1,000 characters of the field's own line breaks, which the comparison below must keep.
    QTest::newRow("many short lines") << QStringLiteral("1\n").repeated(500);
}

void FailureBoxTest::pressShowsOneBox()
{
    QFETCH(QString, fieldText);
    Form1->Edit1->setText(fieldText);
    BoxRecorder recorder;

    ClickThroughWindow(Form1->Button1);

    QCOMPARE(recorder.Boxes().size(), 1);
    const ShownBox &box = recorder.Boxes().first();
    QCOMPARE(box.caption, kTitle);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttonCount, 1);
    QCOMPARE(box.buttons.first(), QMessageBox::Ok);
    QVERIFY(box.closedByReturn);
    // Sizes first, so that a mismatch in a megabyte of text is reported as two numbers.
    QCOMPARE(box.fullText.size(), ConversionMessage(fieldText).size());
    QCOMPARE(box.fullText, ConversionMessage(fieldText));
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    QCOMPARE(box.owner, Form1);
    // However long the text, the whole box stays on its screen, and every
    // line of it fits the box: a word longer than a line is broken.
    QVERIFY2(box.screen.contains(box.frame), qPrintable(QStringLiteral("box %1,%2 %3x%4")
                                                            .arg(box.frame.x()).arg(box.frame.y())
                                                            .arg(box.frame.width()).arg(box.frame.height())));
    QVERIFY2(box.widestLine <= box.labelWidth,
             qPrintable(QStringLiteral("line %1 px in a label %2 px").arg(box.widestLine).arg(box.labelWidth)));
    // Line breaks aside, the box shows the message, or its beginning, its
    // reason and its final period with the field text shortened by an ellipsis.
    QString shown = box.shownText;
    const QString message = ConversionMessage(fieldText);
    // Line breaks the box adds are dropped only when the field had none; in "many short lines"
    // every break is the field's and must stay.
    if (!fieldText.contains(u'\n'))
        shown.remove(u'\n');
    // A difference is allowed only as shortening: the text before the ellipsis (the opening quote
    // and at least one field character, so index 2 or more) must begin the message, and after it,
    // breaks removed, comes exactly the closing quote and the reason.
    if (shown != message) {
        QVERIFY(fieldText.size() > 500);
        const qsizetype ellipsis = shown.indexOf(QChar(0x2026));
        QVERIFY(ellipsis > 1);
        QVERIFY(message.startsWith(shown.left(ellipsis)));
        QCOMPARE(shown.mid(ellipsis + 1).remove(u'\n'), QStringLiteral("' is not a valid floating point value."));
    }
}

// The rule itself is FailureTextTest's table; here one message that keeps
// its last character unchanged, end to end through the box.
void FailureBoxTest::finalPeriodRule()
{
    BoxRecorder recorder;

    // "Stop!" keeps its final '!' unchanged, whereas "out of range" in failureClasses gains a
    // period.
    ReportFrom(Form1->Button1, std::make_exception_ptr(EConvertError("Stop!")));

    QCOMPARE(recorder.Boxes().size(), 1);
    QCOMPARE(recorder.Boxes().first().fullText, QStringLiteral("Stop!"));
    QCOMPARE(recorder.Boxes().first().shownText, QStringLiteral("Stop!"));
    QCOMPARE(recorder.Boxes().first().caption, kTitle);
}

void FailureBoxTest::failureClasses_data()
{
    QTest::addColumn<FailureMaker>("failure");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QString>("text");
    // EAbort and its subclasses show no box; every other class shows one, with its message.
    QTest::newRow("EAbort") << FailureMaker([] { return std::make_exception_ptr(EAbort("never shown")); }) << 0
                            << QString();
    QTest::newRow("derived from EAbort") << FailureMaker([] { return std::make_exception_ptr(EQuietAbort()); })
                                         << 0 << QString();
    QTest::newRow("EZeroDivide") << FailureMaker([] { return std::make_exception_ptr(EZeroDivide()); }) << 1
                                 << QStringLiteral("Floating point division by zero.");
    QTest::newRow("EOverflow") << FailureMaker([] { return std::make_exception_ptr(EOverflow()); }) << 1
                               << QStringLiteral("Floating point overflow.");
    QTest::newRow("standard library failure")
        << FailureMaker([] { return std::make_exception_ptr(std::runtime_error("out of range")); }) << 1
        << QStringLiteral("out of range.");
}

void FailureBoxTest::failureClasses()
{
    QFETCH(FailureMaker, failure);
    QFETCH(int, boxes);
    QFETCH(QString, text);
    // A grab and an open pop-up end with every failure, shown or not.
    QMenu popup;
    popup.addAction(QStringLiteral("item"));
    popup.popup(Form1->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QCOMPARE(QApplication::activePopupWidget(), &popup);
    Form1->TxtTX->grabMouse();
    QCOMPARE(QWidget::mouseGrabber(), Form1->TxtTX);
    BoxRecorder recorder;

    ReportFrom(Form1->Button1, failure());

    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QCOMPARE(recorder.Boxes().size(), boxes);
    if (boxes)
        QCOMPARE(recorder.Boxes().first().fullText, text);
}

void FailureBoxTest::boxBlocksTheWindowAndInputReturns()
{
    Form1->Edit1->setText(QStringLiteral("abc"));
    const QString signal1 = Form1->TxtSignal1->text();
    bool triedWhileOpen = false;
    // The callback runs while the box is open: each click and key in it must be blocked, so that
    // no second box appears and TxtSignal1 keeps its text.
    BoxRecorder recorder([&](ModalMessageBox &) {
        // The user clicks the button, then a field, and types, behind the box.
        ClickThroughWindow(Form1->Button1);
        ClickThroughWindow(Form1->TxtSignal1);
        KeyThroughWindow(Form1, Qt::Key_9);
        KeyThroughWindow(Form1, Qt::Key_Return);
        triedWhileOpen = true;
    });

    // Return here presses Button1, the focused button, as the focus check after the box confirms.
    KeyThroughWindow(Form1, Qt::Key_Return);

    QVERIFY(triedWhileOpen);
    QCOMPARE(recorder.Boxes().size(), 1);
    QCOMPARE(Form1->TxtSignal1->text(), signal1);
    // The window is active again, the focus where it was, and takes input:
    // the next failing press shows a new box.
    QTRY_COMPARE(QApplication::activeWindow(), Form1);
    QCOMPARE(QApplication::focusWidget(), Form1->Button1);
    KeyThroughWindow(Form1, Qt::Key_Return);
    QCOMPARE(recorder.Boxes().size(), 2);
    QCOMPARE(recorder.Boxes().last().fullText, ConversionMessage(QStringLiteral("abc")));
}

void FailureBoxTest::boxStandsOnTheOwnersScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        QSKIP("needs two screens");
    for (QScreen *screen : screens) {
        const QRect area = screen->geometry();
        // Qt assigns the window to a screen only after the move takes effect, so the check below
        // waits for it before the window is reset.
        Form1->move(area.topLeft() + QPoint(100, 100));
        QTRY_COMPARE(Form1->screen(), screen);
        ResetWindow();
        Form1->Edit1->setText(QStringLiteral("abc"));
        BoxRecorder recorder;

        ClickThroughWindow(Form1->Button1);

        QCOMPARE(recorder.Boxes().size(), 1);
        QCOMPARE(recorder.Boxes().first().screen, area);
        QVERIFY(area.contains(recorder.Boxes().first().frame));
    }
}

void FailureBoxTest::boxReadsLeftToRightInRightToLeftLocales()
{
    // QCOMPARE fails by returning from the function, so the destructor puts the layout direction
    // back to left to right even then.
    struct DirectionScope {
        DirectionScope() { QGuiApplication::setLayoutDirection(Qt::RightToLeft); }
        ~DirectionScope() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } rightToLeft;
    BoxRecorder recorder;

    // No final period here: the box adds one.
    ReportFrom(Form1->Button1, std::make_exception_ptr(EConvertError("'abc' is not a valid floating point value")));

    QCOMPARE(recorder.Boxes().size(), 1);
    // Even in a right-to-left layout, the message reads left to right with the icon on its left.
    QCOMPARE(recorder.Boxes().first().direction, Qt::LeftToRight);
    QVERIFY(recorder.Boxes().first().iconLeftOfText);
}

void FailureBoxTest::copyTakesTheWholeText()
{
    const QByteArray message = QByteArray("x").repeated(200000);
    QString copied;
    BoxRecorder recorder([&](ModalMessageBox &box) {
        // Cleared first, so text left on the clipboard from earlier cannot pass as the copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(box.windowHandle(), Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->text();
    });

    ReportFrom(Form1->Button1, std::make_exception_ptr(EConvertError(message.toStdString())));

    QCOMPARE(recorder.Boxes().size(), 1);
    // The box shows a shortened text, yet Ctrl+C must copy all 200,000 characters with the added
    // period.
    QVERIFY(recorder.Boxes().first().shownText.size() < message.size());
    QCOMPARE(copied, QString::fromLatin1(message + '.'));
}

void FailureBoxTest::unguardedHandlerIsCaughtByTheDispatch()
{
    BoxRecorder recorder;
    bool ranAfter = false;

    // A handler of the program's own with no guard of its own: the Qt
    // application's dispatch is the last resort.
    QTimer::singleShot(0, Form1, [] { throw EConvertError("raised outside any guard"); });
    QTimer::singleShot(0, Form1, [&] { ranAfter = true; });
    QTRY_VERIFY(ranAfter);

    QCOMPARE(recorder.Boxes().size(), 1);
    QCOMPARE(recorder.Boxes().first().fullText, QStringLiteral("raised outside any guard."));
}

int main(int argc, char **argv)
{
    FailureBoxTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "FailureBoxTest.moc"
