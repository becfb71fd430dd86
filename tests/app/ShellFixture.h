// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QWindow;
class ModalMessageBox;

// Runs a Qt Test object inside the real program: the application object with
// its title, the main window created and shown by Run, and the tests driven
// from within the message loop. Without a platform chosen, the tests run
// offscreen on two screens side by side.
int RunInsideProgram(QObject &test, int argc, char **argv);

// What one error box looked like while it was open.
struct ShownBox {
    QString caption;
    QString shownText;
    QString fullText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    int buttonCount = 0;
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *owner = nullptr;
    QRect frame;             // on the screen
    QRect screen;            // the screen the box stands on
    bool iconLeftOfText = false;
    // The text label's width and the widest line of the shown text in its font.
    int labelWidth = 0;
    int widestLine = 0;
    bool closedByReturn = false;
};

// Records every error box shown while it exists and closes each one with
// Return, as a user would, after running `whileOpen`.
class BoxRecorder : public QObject {
public:
    explicit BoxRecorder(std::function<void(ModalMessageBox &)> whileOpen = {});
    ~BoxRecorder() override;

    const QList<ShownBox> &Boxes() const { return boxes_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Inspect(ModalMessageBox *box);

    std::function<void(ModalMessageBox &)> whileOpen_;
    QList<ShownBox> boxes_;
};

// The main window in its state after start: active, the default texts in
// the fields, the focus on the button.
void ResetWindow();

// A click and a key on the main window through the window system, so that
// modality applies as it does to a user's input.
void ClickThroughWindow(QWidget *widget);
void KeyThroughWindow(QWidget *window, Qt::Key key);
