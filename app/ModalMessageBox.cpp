#include "ModalMessageBox.h"

#include "HandlerGuard.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

// Laying out a megabyte of text takes seconds and gives a box taller than any
// screen, so no more is shown than the box's screen can hold: as many lines
// as fit beside the button, each as wide as a wrapped message box line
// (500 px), with room for words that do not fill their line.
QString ShownPart(const QString &text, const QFontMetrics &metrics, const QScreen *screen)
{
    const int screenHeight = screen ? screen->availableGeometry().height() : 600;
    const int lines = qMax(1, (screenHeight - 160) / qMax(1, metrics.lineSpacing()));
    const int perLine = qMax(1, 500 / qMax(1, metrics.averageCharWidth()));
    const qsizetype budget = qsizetype(lines) * perLine * 3 / 4;

    qsizetype end = qMin(text.size(), budget);
    // Line breaks count as whole lines.
    int breaks = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (text[i] == QLatin1Char('\n') && ++breaks >= lines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    return text.left(end) + QChar(0x2026);
}

} // namespace

ModalMessageBox::ModalMessageBox(Icon icon, const QString &caption, const QString &text, QWidget *owner)
    : QMessageBox(icon, caption, QString(), QMessageBox::Ok, owner), fullText_(text)
{
    // A title bar with the close box only, as on a system message box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setLayoutDirection(Qt::LeftToRight);
    setTextFormat(Qt::PlainText);
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    setText(ShownPart(text, QFontMetrics(font()), screen));
    // A plain OK button, whatever the platform theme puts on dialog buttons.
    if (QAbstractButton *ok = button(QMessageBox::Ok))
        ok->setIcon(QIcon());
}

void ModalMessageBox::keyPressEvent(QKeyEvent *event)
{
    GuardHandler(this, [&] {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(fullText_);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    });
}
