// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixedFrame.h"

#include "FormLayout.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

// The frame's border of 3 pixels, as Qt's own title bar on Wayland has it.
constexpr int kBorder = 3;

// The title bar's measures: those of Qt's own title bar on Wayland (a bar of
// 27 pixels, buttons of 18, gaps of 5 and glyphs 5 inside their buttons)
// where the style gives a title bar the 18 pixels it has for Qt's default
// font, and scaled with the style's height for the bar's font: a larger
// font makes a taller bar, half as tall again as its text at least.
struct TitleMeasures {
    int bar, button, gap, glyphInset, pen;
};

constexpr int kQtTitleBarHeight = 18;

// The title's font: the bar's, bold, as the desktops' title bars have it.
QFont TitleFont(const QWidget &bar)
{
    QFont font = bar.font();
    font.setBold(true);
    return font;
}

TitleMeasures MeasuresFor(const QWidget &bar)
{
    QStyleOptionTitleBar option;
    option.initFrom(&bar);
    option.fontMetrics = QFontMetrics(TitleFont(bar));
    option.titleBarFlags = Qt::Window;
    const int height = std::max(bar.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, nullptr),
                                option.fontMetrics.height());
    const auto scaled = [height](int pixels) {
        return (2 * pixels * height + kQtTitleBarHeight) / (2 * kQtTitleBarHeight);
    };
    return {scaled(27), scaled(18), scaled(5), scaled(5), std::max(1, scaled(2))};
}

// The contrast the inactive title keeps with the bar: WCAG's 4.5:1 for
// text, with room for the antialiased edges of its strokes.
constexpr double kInactiveTitleContrast = 5.0;

// The colour of the title and of the buttons' glyphs. Active, the palette's
// text colour on the window's face, as the desktop's title bars have it;
// inactive, faded toward the face as far as kInactiveTitleContrast allows,
// so that the two states differ plainly and both read.
QColor TitleColour(const QPalette &palette, bool active)
{
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QColor text = palette.color(group, QPalette::WindowText);
    if (active)
        return text;
    const QColor face = palette.color(group, QPalette::Window);
    QColor faded = text;
    for (int step = 1; step < 64; ++step) {
        const auto mix = [step](int from, int to) { return from + (to - from) * step / 64; };
        const QColor next(mix(text.red(), face.red()), mix(text.green(), face.green()),
                          mix(text.blue(), face.blue()));
        if (ContrastRatio(next, face) < kInactiveTitleContrast)
            break;
        faded = next;
    }
    return faded;
}

// A title bar button, drawn as a line glyph in the title's colour.
class TitleButton final : public QAbstractButton {
public:
    enum Glyph { Close, Minimise };

    TitleButton(Glyph glyph, QWidget *parent) : QAbstractButton(parent), glyph_(glyph)
    {
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(glyph == Close ? QStringLiteral("Close") : QStringLiteral("Minimise"));
    }

    // The bar's measures, which its layout passes on.
    void SetMeasures(const TitleMeasures &measures)
    {
        measures_ = measures;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(TitleColour(palette(), window()->isActiveWindow()), measures_.pen));
        const int inset = measures_.glyphInset;
        const QRect r = rect().adjusted(inset, inset, -inset, -inset);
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
    TitleMeasures measures_{};
};

// The bar above the client: the title, centred, on the window's face, with
// minimise where the client has it and close; its height from its font. A
// press on the bar moves the window; a double-click does nothing, as the
// window has no other size.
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
        LayOutButtons();
    }

    int Height() const { return MeasuresFor(*this).bar; }

protected:
    void resizeEvent(QResizeEvent *) override { LayOutButtons(); }

    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            LayOutButtons();
        QWidget::changeEvent(event);
    }

    // The title is centred on the whole bar where it fits beside the
    // buttons, else as near the centre as it fits, shortened with an
    // ellipsis where it does not fit at all.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool active = window()->isActiveWindow();
        const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
        painter.fillRect(rect(), palette().color(group, QPalette::Window));
        // A line between the bar and the client, in the palette's mid shade.
        painter.fillRect(0, height() - 1, width(), 1, palette().color(group, QPalette::Mid));
        painter.setPen(TitleColour(palette(), active));
        painter.setFont(TitleFont(*this));
        const QFontMetrics metrics = painter.fontMetrics();
        const int left = measures_.gap;
        const int right = (buttons_.isEmpty() ? width() : buttons_.last()->x()) - measures_.gap;
        const QString title =
            metrics.elidedText(window()->windowTitle(), Qt::ElideRight, std::max(0, right - left));
        const int textWidth = metrics.horizontalAdvance(title);
        const int x = std::clamp((width() - textWidth) / 2, left, std::max(left, right - textWidth));
        // Absolute: the painter takes the application's direction, which a
        // right-to-left translation of Qt's texts turns.
        painter.drawText(QRect(x, 0, std::max(0, right - x), height() - 1),
                         Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, title);
    }

    // What a window passes on to its children when it gains or loses the
    // keyboard; Qt repaints for it only where the palette tells the two apart.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            update();
            for (TitleButton *button : buttons_)
                button->update();
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    // From the right: close, then minimise. The measures are taken here,
    // where the size, the font or the style changed, not at each paint.
    void LayOutButtons()
    {
        measures_ = MeasuresFor(*this);
        int right = width() - measures_.gap;
        for (TitleButton *button : buttons_) {
            right -= measures_.button;
            button->setGeometry(right, (height() - measures_.button) / 2, measures_.button, measures_.button);
            button->SetMeasures(measures_);
            right -= measures_.gap;
        }
        update();
    }

    QList<TitleButton *> buttons_;
    TitleMeasures measures_{};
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
        FollowClientSize();
        client.installEventFilter(this);
        bar_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The bar's height follows its font and style.
        if (watched == bar_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            FollowClientSize();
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

    // The frame goes with its client: at once from the screen, and from
    // memory once control is back in the loop, since the client is still
    // being destroyed under this call.
    void childEvent(QChildEvent *event) override
    {
        QWidget::childEvent(event);
        if (event->removed() && event->child() == &client_) {
            hide();
            deleteLater();
        }
    }

    // Alt+F4 asks to close the window, as on desktops that bind it; a
    // compositor that leaves the title bar to its clients may bind no key
    // for it. It reaches the frame when nothing in the client takes it.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    // The bar above the client, as wide as it and as tall as its font needs.
    void FollowClientSize()
    {
        const int titleHeight = bar_->Height();
        bar_->setGeometry(kBorder, kBorder, client_.width(), titleHeight);
        client_.move(kBorder, kBorder + titleHeight);
        setFixedSize(client_.width() + 2 * kBorder, client_.height() + 2 * kBorder + titleHeight);
    }

    QWidget &client_;
    TitleBar *bar_;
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
    ownTitleBars = own;
}

void InstallFrameAccessibility()
{
    QAccessible::installFactory(AccessibleFor);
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
