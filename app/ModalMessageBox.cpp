// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModalMessageBox.h"

#include "ClassicControlStyle.h"
#include "FixedFrame.h"
#include "HandlerGuard.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>

namespace {

constexpr QChar kEllipsis(0x2026);

// The box's lines: at most `width` pixels wide, broken at a word boundary
// where a word fits and anywhere in a longer one (Qt's label would let it
// run off the box). Stops after `maxLines` + 1 lines; only the beginning of
// a longer text is laid out.
QStringList WrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
            if (lines.size() > maxLines)
                break;
        }
        layout.endLayout();
        if (lines.size() > maxLines)
            break;
    }
    return lines;
}

// What the box shows of a text: all of it, wrapped, when the box fits the
// screen; otherwise shortened inside the quoted field text with an ellipsis,
// so that the beginning, the reason and the final period always show.
QString ShownText(const QString &text, const QFont &font, int width, int maxLines)
{
    // No glyph is narrower than a pixel or so: a longer text cannot fit.
    const qsizetype mostThatFits = qsizetype(maxLines) * width;
    if (text.size() <= mostThatFits) {
        const QStringList lines = WrappedLines(text, font, width, maxLines);
        if (lines.size() <= maxLines)
            return lines.join(u'\n');
    }

    // The field text sits between the first and the last quote; a message
    // without one keeps its end.
    const qsizetype open = text.indexOf(u'\'');
    const qsizetype close = text.lastIndexOf(u'\'');
    qsizetype from = open + 1;
    qsizetype to = close;
    if (open < 0 || close <= open) {
        from = 0;
        to = qMax<qsizetype>(0, text.size() - qMin<qsizetype>(text.size() / 2, 200));
    }
    const QString head = text.left(from);
    const QStringView inside = QStringView(text).mid(from, to - from);
    const QString tail = kEllipsis + text.mid(to);

    // The longest beginning of the field text that still fits.
    qsizetype low = 0;
    qsizetype high = qMin(inside.size(), mostThatFits);
    QStringList best = WrappedLines(head + tail, font, width, maxLines);
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        QStringList lines = WrappedLines(head + inside.left(mid).toString() + tail, font, width, maxLines);
        if (lines.size() <= maxLines) {
            low = mid;
            best = std::move(lines);
        } else {
            high = mid - 1;
        }
    }
    return best.join(u'\n');
}

// The box as a screen reader sees it: an alert that is modal, which Qt's own
// interface for a dialog does not say. Inside a frame with its own title
// bar, the frame is the alert.
class ModalMessageBoxAccessible final : public QAccessibleWidget {
public:
    explicit ModalMessageBoxAccessible(QWidget *box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QAccessible::Role role() const override
    {
        return widget()->isWindow() ? QAccessible::AlertMessage : QAccessible::Pane;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = widget()->isModal();
        return s;
    }
};

QAccessibleInterface *AccessibleFor(const QString &, QObject *object)
{
    if (auto *box = qobject_cast<ModalMessageBox *>(object))
        return new ModalMessageBoxAccessible(box);
    return nullptr;
}

} // namespace

void InstallMessageBoxAccessibility()
{
    QAccessible::installFactory(AccessibleFor);
}

ModalMessageBox::ModalMessageBox(Icon icon, const QString &caption, const QString &text, QWidget *owner)
    : QMessageBox(icon, caption, QString(), QMessageBox::Ok, owner), fullText_(text)
{
    // A title bar with the close box only, as on a system message box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    KeepNormalState(WindowFor(*this));
    setLayoutDirection(Qt::LeftToRight);
    setTextFormat(Qt::PlainText);
    // As many lines as fit the screen beside the button and the frame, each
    // no wider than a message box wraps its text at (500 px with the icon).
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QFontMetrics metrics(font());
    const int maxLines = qMax(1, (area.height() - 160) / qMax(1, metrics.lineSpacing()));
    const int width = qMax(100, qMin(500, area.width() / 2) - 100);
    setText(ShownText(text, font(), width, maxLines));
    // A screen reader reads the message itself, as Ctrl+C copies it, not the
    // lines the box breaks it into.
    if (auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(text);
    // A plain OK button, whatever the platform theme puts on dialog buttons,
    // with the main window's button's light 3-D edges on any palette.
    if (QAbstractButton *ok = button(QMessageBox::Ok)) {
        ok->setIcon(QIcon());
        if (ButtonEdgeStyle *edges = NewButtonEdgeStyle(*this))
            ok->setStyle(edges);
    }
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
