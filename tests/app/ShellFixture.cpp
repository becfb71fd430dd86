// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellFixture.h"

#include "Application.h"
#include "DecimalSeparator.h"
#include "FormFields.h"
#include "ModalMessageBox.h"
#include "SingleLineEdit.h"
#include "TextField.h"
#include "Unit1.h"
#include "../TestFields.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Hands Qt's offscreen platform a config file with two 1280x1024 screens side by side, the right
// one starting at x 1280. A platform already chosen in the environment is left alone.
void UseTwoOffscreenScreens(const QTemporaryDir &dir)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const QString path = dir.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
        {"name": "right", "x": 1280, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]})");
    file.close();
    // This must be set before the application object is built in RunInsideProgram, because the
    // platform reads the variable when it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

} // namespace

int RunInsideProgram(QObject &test, int argc, char **argv)
{
    RefreshDecimalSeparator();
    // Declared before the application, so the folder and its config file outlive it.
    QTemporaryDir dir;
    UseTwoOffscreenScreens(dir);

    TApplication application;
    Application->SetTitle(QStringLiteral("Pellomar"));
    Application->CreateForm(Form1);
    // Stays 1 if the timer never fires or the window check aborts.
    int result = 1;
    // A zero timer runs the tests from inside Run's event loop, once the main window can become
    // active.
    QTimer::singleShot(0, [&] {
        QWindow *window = Form1->windowHandle();
        if (!window || !QTest::qWaitForWindowActive(window))
            qFatal("the main window did not become active");
        result = QTest::qExec(&test, argc, argv);
        // Ends Run, so the function returns the test run's exit code.
        Application->Terminate();
    });
    Application->Run();
    return result;
}

BoxRecorder::BoxRecorder(std::function<void(ModalMessageBox &)> whileOpen) : whileOpen_(std::move(whileOpen))
{
    // Filters every object's events, so a box made anywhere in the application is seen. The
    // destructor removes the filter.
    qApp->installEventFilter(this);
}

BoxRecorder::~BoxRecorder()
{
    qApp->removeEventFilter(this);
}

bool BoxRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<ModalMessageBox *>(watched)) {
            // Becomes null if the box is deleted before the timer fires, so Inspect never gets a
            // dangling pointer.
            QPointer<ModalMessageBox> guarded(box);
            // Inspected from within the box's own loop, once it is up.
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded)
                    Inspect(guarded);
            });
        }
    }
    // False lets the Show event go on to the box.
    return false;
}

void BoxRecorder::Inspect(ModalMessageBox *box)
{
    ShownBox shown;
    shown.caption = box->windowTitle();
    shown.shownText = box->text();
    shown.fullText = box->FullText();
    shown.icon = box->icon();
    const auto buttons = box->buttons();
    // buttonCount counts every button, while the list holds standardButton of each, which is
    // NoButton for a button that is not a standard one.
    shown.buttonCount = int(buttons.size());
    for (QAbstractButton *button : buttons)
        shown.buttons << box->standardButton(button);
    shown.textFormat = box->textFormat();
    shown.direction = box->layoutDirection();
    shown.modality = box->windowModality();
    shown.owner = box->parentWidget();
    shown.frame = box->frameGeometry();
    if (box->screen())
        shown.screen = box->screen()->geometry();
    // Either label may be missing; then iconLeftOfText stays false.
    auto *iconLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
    auto *textLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    shown.iconLeftOfText = iconLabel && textLabel && iconLabel->mapTo(box, QPoint(0, 0)).x() <
                                                         textLabel->mapTo(box, QPoint(0, 0)).x();
    if (textLabel) {
        shown.labelWidth = textLabel->contentsRect().width();
        const QFontMetrics metrics(textLabel->font());
        // Blanks at the end of a line are not drawn.
        for (QString line : shown.shownText.split(u'\n')) {
            while (line.endsWith(u' '))
                line.chop(1);
            shown.widestLine = qMax(shown.widestLine, metrics.horizontalAdvance(line));
        }
    }

    // whileOpen_ may close or delete the box, so every later step checks the pointer again.
    QPointer<ModalMessageBox> guarded(box);
    if (whileOpen_)
        whileOpen_(*box);
    if (guarded && guarded->windowHandle()) {
        // The key goes through the window system, as a user's would. closedByReturn is true when
        // the box has gone or is hidden afterwards.
        QTest::keyClick(guarded->windowHandle(), Qt::Key_Return);
        shown.closedByReturn = !guarded || !guarded->isVisible();
    }
    // Ends the box's own loop, which would otherwise keep the test waiting.
    if (guarded && guarded->isVisible())
        guarded->done(0);   // so that a broken box cannot hang the test
    // The box is recorded even when the callback already closed it; closedByReturn is then false.
    boxes_ << shown;
}

void ResetWindow()
{
    for (const auto &[field, text] : kDefaultInputTexts)
        FieldControl(*Form1, field)->setText(QString::fromStdString(text));
    for (const auto &[field, text] : kDefaultResultTexts)
        FieldControl(*Form1, field)->setText(QString::fromStdString(text));
    // And the fields the calculation never reads.
    for (SingleLineEdit *field : {Form1->TxtRX, Form1->TxtRX2})
        field->setText(QStringLiteral("-74"));
    for (SingleLineEdit *field : {Form1->TxtCabLength1, Form1->TxtCabLength2})
        field->setText(QStringLiteral("1"));
    for (QWidget *box : {Form1->CmbCabType1, Form1->CmbCabType2})
        TextFieldOf(box)->setText(QString());
    Form1->activateWindow();
    // QVERIFY returns from this function on failure, so the focus is then left where it was.
    QVERIFY(QTest::qWaitForWindowActive(Form1->windowHandle()));
    Form1->Button1->setFocus(Qt::TabFocusReason);
}

void ClickThroughWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    // The centre is mapped into the top-level's coordinates because the click goes to that
    // window's QWindow.
    const QPoint centre = widget->mapTo(window, widget->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
}

void KeyThroughWindow(QWidget *window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}
