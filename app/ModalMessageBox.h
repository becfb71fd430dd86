// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>

// What a screen reader is told of the box: a modal alert (a pane inside
// the frame where the window draws its own title bar).
void InstallMessageBoxAccessibility();

// The message box of ShowModalMessage: one OK button, plain text read left
// to right, modal for the whole application. A word longer than a line is
// broken; a text that would make the box taller than its screen is shortened
// inside its quoted field text, with "…", keeping its beginning, its reason
// and its final period. Ctrl+C copies the whole text, as system message
// boxes do.
class ModalMessageBox : public QMessageBox {
    Q_OBJECT

public:
    ModalMessageBox(Icon icon, const QString &caption, const QString &text, QWidget *owner);

    // The text as given, whatever part of it is shown.
    const QString &FullText() const { return fullText_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString fullText_;
};
