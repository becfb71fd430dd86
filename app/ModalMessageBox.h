#pragma once

#include <QMessageBox>

// The message box of ShowModalMessage: one OK button, plain text read left
// to right, modal for the whole application. A text too long for the screen
// is shown cut where the box would leave the screen; Ctrl+C copies the whole
// text, as system message boxes do.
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
