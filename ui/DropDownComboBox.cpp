// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropDownComboBox.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include <functional>

#include "SingleLineEdit.h"

DropDownComboBox::DropDownComboBox(QWidget *parent) : QComboBox(parent), editor_(new SingleLineEdit(this))
{
    editor_->SetEmbedded(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    PlaceEditor();
}

// The box's option as the style draws an editable box: the field is the
// window's own, not one of QComboBox's.
QStyleOptionComboBox DropDownComboBox::EditableOption() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.editable = true;
    return option;
}

void DropDownComboBox::PlaceEditor()
{
    const QStyleOptionComboBox option = EditableOption();
    editor_->setGeometry(style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this));
}

void DropDownComboBox::paintEvent(QPaintEvent *)
{
    // The frame and the arrow of an editable box; the field draws the text.
    QStylePainter painter(this);
    QStyleOptionComboBox option = EditableOption();
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
}

void DropDownComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    PlaceEditor();
}

bool DropDownComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        static_cast<QObject *>(editor_)->event(event);
        if (event->isAccepted())
            return true;
    }
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        const bool handled = QComboBox::event(event);
        PlaceEditor();
        return handled;
    }
    return QComboBox::event(event);
}

// As on Qt's editable box, only the arrow drops the list; a click on the
// frame beside the text field does nothing more than take the focus.
void DropDownComboBox::mousePressEvent(QMouseEvent *event)
{
    const QStyleOptionComboBox option = EditableOption();
    if (style()->hitTestComplexControl(QStyle::CC_ComboBox, &option, event->position().toPoint(), this) ==
        QStyle::SC_ComboBoxArrow)
        QComboBox::mousePressEvent(event);
    else
        QWidget::mousePressEvent(event);
}

// The field takes every key it edits with; the list's keys (F4, Alt+Down,
// Up and Down) go on to the box.
void DropDownComboBox::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    static_cast<QObject *>(editor_)->event(event);
    if (!event->isAccepted())
        QComboBox::keyPressEvent(event);
}

void DropDownComboBox::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    static_cast<QObject *>(editor_)->event(event);
    if (!event->isAccepted())
        QComboBox::keyReleaseEvent(event);
}

void DropDownComboBox::inputMethodEvent(QInputMethodEvent *event)
{
    static_cast<QObject *>(editor_)->event(event);
}

QVariant DropDownComboBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QVariant answer = editor_->inputMethodQuery(query);
    if (query == Qt::ImCursorRectangle)
        return answer.toRect().translated(editor_->pos());
    return answer;
}

void DropDownComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    static_cast<QObject *>(editor_)->event(event);
}

void DropDownComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    static_cast<QObject *>(editor_)->event(event);
}

namespace {

// Calls `hidden` when the widget it filters hides.
class WhenHidden : public QObject {
public:
    WhenHidden(QObject *parent, std::function<void()> hidden) : QObject(parent), hidden_(std::move(hidden)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            hidden_();
        return false;
    }

private:
    std::function<void()> hidden_;
};

} // namespace

void DropDownComboBox::showPopup()
{
    if (count() > 0) {
        QComboBox::showPopup();
        return;
    }
    if (emptyList_ && emptyList_->isVisible())
        return;
    // A pop-up closes on Esc and on a click outside it, and gives the focus
    // back to the box.
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    popup->setLineWidth(1);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    // The list's own minimum would make the pop-up several rows high.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto *list = new QListView(popup);
    list->setModel(model());
    list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(list);
    // The height of one empty row, as the classic list keeps.
    popup->resize(width(), fontMetrics().height() + 4);
    popup->move(mapToGlobal(QPoint(0, height())));
    emptyList_ = popup;
    // Qt's box raises its arrow again when its own list goes; this list is
    // not its own, and a release ends the arrow's pressed look.
    popup->installEventFilter(new WhenHidden(popup, [this] {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QComboBox::mouseReleaseEvent(&release);
        update();
    }));
    popup->show();
}

void DropDownComboBox::hidePopup()
{
    if (emptyList_)
        emptyList_->close();
    QComboBox::hidePopup();
}
