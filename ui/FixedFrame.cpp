// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixedFrame.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace {

// What the compositor asks of a window's state, and what the program does:
// off unless QT_LOGGING_RULES="pellomar.window.state.debug=true".
Q_LOGGING_CATEGORY(windowState, "pellomar.window.state", QtInfoMsg)

class NormalStateKeeper : public QObject {
public:
    explicit NormalStateKeeper(QWidget &window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_ && event->type() == QEvent::WindowStateChange)
            qCDebug(windowState) << "state" << window_.windowState() << "size" << window_.size();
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
        qCDebug(windowState) << "mapped again in the normal state";
        window_.QWidget::setVisible(false);
        window_.setWindowState(window_.windowState() & ~Qt::WindowMaximized);
        window_.QWidget::setVisible(true);
    }

    QWidget &window_;
};

bool ownTitleBars = false;

// The frame's measures: a border of 3 pixels, and a title bar of 27 above
// the client, as Qt's own title bar on Wayland has them.
constexpr int kBorder = 3;
constexpr int kTitleHeight = 27;
constexpr int kButtonSize = 18;

// A title bar button, drawn as a line glyph in the bar's text colour.
class TitleButton final : public QAbstractButton {
public:
    enum Glyph { Close, Minimise };

    TitleButton(Glyph glyph, QWidget *parent) : QAbstractButton(parent), glyph_(glyph)
    {
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(glyph == Close ? QStringLiteral("Close") : QStringLiteral("Minimise"));
        resize(kButtonSize, kButtonSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(parentWidget()->palette().color(QPalette::HighlightedText), 2));
        const QRect r = rect().adjusted(5, 5, -5, -5);
        if (glyph_ == Close) {
            painter.drawLine(r.topLeft(), r.bottomRight());
            painter.drawLine(r.bottomLeft(), r.topRight());
        } else {
            painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
        if (isDown())
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }

private:
    Glyph glyph_;
};

// The bar above the client: the title, minimise where the client has it,
// close. A press on the bar moves the window; a double-click does nothing,
// as the window has no other size.
class TitleBar final : public QWidget {
public:
    TitleBar(bool minimise, QWidget &frame) : QWidget(&frame)
    {
        auto *close = new TitleButton(TitleButton::Close, this);
        connect(close, &QAbstractButton::clicked, &frame, &QWidget::close);
        buttons_ << close;
        if (minimise) {
            auto *button = new TitleButton(TitleButton::Minimise, this);
            connect(button, &QAbstractButton::clicked, &frame, &QWidget::showMinimized);
            buttons_ << button;
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        int right = width() - 5;
        for (QAbstractButton *button : buttons_) {
            right -= kButtonSize;
            button->move(right, (height() - kButtonSize) / 2);
            right -= 5;
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool active = window()->isActiveWindow();
        painter.fillRect(rect(), palette().color(active ? QPalette::Highlight : QPalette::Mid));
        painter.setPen(palette().color(QPalette::HighlightedText));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        const int left = 2 * 5;
        const int right = buttons_.isEmpty() ? width() : buttons_.last()->x();
        painter.drawText(QRect(left, 0, right - 5 - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight,
                                                          right - 5 - left));
    }

    // What a window passes on to its children when it gains or loses the
    // keyboard; Qt repaints for it only where the palette tells the two apart.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            update();
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    QList<QAbstractButton *> buttons_;
};

// The frame: a border in the palette's dark shade around the title bar and
// the client. It takes the client's title, modality, size, showing and
// hiding (a dialog's exec shows and hides the client), and close requests.
class TitledFrame final : public QWidget {
public:
    explicit TitledFrame(QWidget &client)
        : QWidget(client.parentWidget(), (client.windowFlags() & ~Qt::WindowType_Mask) | client.windowType() |
                                             Qt::FramelessWindowHint),
          client_(client), bar_(new TitleBar(client.windowFlags().testFlag(Qt::WindowMinimizeButtonHint), *this))
    {
        setWindowTitle(client.windowTitle());
        setWindowModality(client.windowModality());
        setLayoutDirection(client.layoutDirection());
        // The style gives a window's layout wider margins than a child's.
        if (QLayout *layout = client.layout())
            layout->setContentsMargins(layout->contentsMargins());
        client.setParent(this, Qt::Widget);
        client.move(kBorder, kBorder + kTitleHeight);
        FollowClientSize();
        client.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &client_)
            return false;
        switch (event->type()) {
        case QEvent::WindowTitleChange:
            setWindowTitle(client_.windowTitle());
            bar_->update();
            break;
        case QEvent::Resize:
            FollowClientSize();
            break;
        case QEvent::ShowToParent:
            show();
            break;
        case QEvent::HideToParent:
            hide();
            break;
        default:
            break;
        }
        return false;
    }

    // The client decides, as it would as a window of its own.
    void closeEvent(QCloseEvent *event) override { event->setAccepted(client_.close()); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    void FollowClientSize()
    {
        bar_->setGeometry(kBorder, kBorder, client_.width(), kTitleHeight);
        setFixedSize(client_.width() + 2 * kBorder, client_.height() + 2 * kBorder + kTitleHeight);
    }

    QWidget &client_;
    QWidget *bar_;
};

// A screen reader announces the frame as the window it is: a frame, or an
// alert, modal or not, for a message box.
class TitledFrameAccessible final : public QAccessibleWidget {
public:
    TitledFrameAccessible(QWidget *frame, QAccessible::Role role) : QAccessibleWidget(frame, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = widget()->isModal();
        return s;
    }
};

QAccessibleInterface *AccessibleFor(const QString &, QObject *object)
{
    auto *frame = dynamic_cast<TitledFrame *>(object);
    if (!frame)
        return nullptr;
    return new TitledFrameAccessible(frame, frame->findChild<QMessageBox *>(QString(), Qt::FindDirectChildrenOnly)
                                                ? QAccessible::AlertMessage
                                                : QAccessible::Window);
}

} // namespace

void SetOwnTitleBars(bool own)
{
    if (own && !ownTitleBars)
        QAccessible::installFactory(AccessibleFor);
    ownTitleBars = own;
}

QWidget &WindowFor(QWidget &client)
{
    if (!ownTitleBars)
        return client;
    return *new TitledFrame(client);
}

void KeepNormalState(QWidget &window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window.installEventFilter(new NormalStateKeeper(window));
}
