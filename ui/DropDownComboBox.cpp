// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropDownComboBox.h"

#include <QFrame>
#include <QListView>
#include <QVBoxLayout>

#include "SingleLineEdit.h"

DropDownComboBox::DropDownComboBox(QWidget *parent) : QComboBox(parent)
{
    // Editable through a line edit handed over: setEditable would also build
    // the drop-down list's view at once, which Qt otherwise makes when the
    // list first drops down.
    setLineEdit(new SingleLineEdit(this));
}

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
    auto *list = new QListView(popup);
    list->setModel(model());
    list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(list);
    // The height of one empty row, as the classic list keeps.
    popup->resize(width(), fontMetrics().height() + 4);
    popup->move(mapToGlobal(QPoint(0, height())));
    emptyList_ = popup;
    popup->show();
}

void DropDownComboBox::hidePopup()
{
    if (emptyList_)
        emptyList_->close();
    QComboBox::hidePopup();
}
