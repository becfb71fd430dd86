// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixedFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {

class NormalStateKeeper : public QObject {
public:
    explicit NormalStateKeeper(QWidget &window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_ && event->type() == QEvent::WindowStateChange &&
            window_.windowState().testFlag(Qt::WindowMaximized) && window_.minimumSize() == window_.maximumSize())
            MapAgainInNormalState();
        return false;
    }

private:
    // The state change arrives after Qt has acknowledged the compositor's
    // maximised configuration, and the next commit would have to be of the
    // compositor's size. A new surface carries no such promise. QWidget's own
    // visibility, not a dialog's, so that a box's modal loop goes on.
    void MapAgainInNormalState()
    {
        window_.QWidget::setVisible(false);
        window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
        window_.QWidget::setVisible(true);
    }

    QWidget &window_;
};

} // namespace

void KeepNormalState(QWidget &window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window.installEventFilter(new NormalStateKeeper(window));
}
