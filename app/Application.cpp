// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "DecimalSeparator.h"
#include "DesktopPalette.h"
#include "EndSignals.h"
#include "FixedFrame.h"
#include "FailureText.h"
#include "Failures.h"
#include "FieldAccessibility.h"
#include "FormAccessibility.h"
#include "HandlerGuard.h"
#include "MainIcon.h"
#include "ModalMessageBox.h"
#include "PlatformChoice.h"
#include "QtMessages.h"
#include "QtTranslation.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QSessionManager>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

TApplication *Application = nullptr;

// LeakSanitizer's check, in a build that has it.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

// The Qt application with the guard of last resort: whatever escapes the
// handling of an event (every handler of the program guards itself, so
// nothing should) is reported once and the loop goes on. It also sees the
// notifications the shell acts on before anyone else does.
class GuardedQApplication : public QApplication {
public:
    GuardedQApplication(int &argc, char **argv, TApplication &shell)
        : QApplication(argc, argv), shell_(shell)
    {
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            switch (event->type()) {
            // The two announcements of a settings change: a locale change
            // reaches the application object (Qt then passes it on to each
            // widget, which needs no refresh), a change of the desktop's
            // settings each window. Either way the separator is read again
            // from this process's own LC_ALL, LC_NUMERIC and LANG: a desktop
            // cannot change those in a running program, so the next press
            // follows only what this process's environment says now.
            case QEvent::LocaleChange:
                if (receiver == this)
                    RefreshDecimalSeparator();
                break;
            case QEvent::ThemeChange:
                if (receiver->isWindowType())
                    RefreshDecimalSeparator();
                break;
            case QEvent::WindowActivate:
                if (receiver->isWidgetType())
                    shell_.NoteWindowActivated(static_cast<QWidget *>(receiver));
                break;
            case QEvent::Close:
                if (shell_.IsMainForm(receiver)) {
                    const bool handled = QApplication::notify(receiver, event);
                    // Closing the main window ends the program; nothing is asked.
                    if (event->isAccepted())
                        shell_.Terminate();
                    return handled;
                }
                break;
            default:
                break;
            }
            return QApplication::notify(receiver, event);
        } catch (...) {
            shell_.ReportFailure(this, std::current_exception());
            return true;
        }
    }

private:
    TApplication &shell_;
};

// The program reads no command line: Qt sees only the program's name.
int qtArgc = 1;
char qtProgramName[] = "pellomar";
char *qtArgv[] = {qtProgramName, nullptr};

// The program's icon, on every window that has none of its own. Qt hands a
// window's icon to the window system when it creates the native window and
// again when the widget takes it over, so it is given once the main window's
// native window exists: set before, the 255 x 255 picture would be drawn,
// converted and sent to the X server twice.
void SetApplicationIcon()
{
    if (QGuiApplication::windowIcon().isNull())
        QGuiApplication::setWindowIcon(MainIcon());
}

// The icon once the main window has painted: the first paint does not need
// it, and drawing, converting and sending the picture took some 3 to 7 ms of
// the start before it.
class IconAfterFirstPaint final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    SetApplicationIcon();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

void ReportToApplication(QObject *sender, std::exception_ptr failure)
{
    if (Application)
        Application->ReportFailure(sender, std::move(failure));
}

QMessageBox::Icon IconOf(unsigned flags)
{
    return (flags & 0xF0) == MessageFlags::IconError ? QMessageBox::Critical : QMessageBox::NoIcon;
}

} // namespace

TApplication::TApplication()
{
    EndSignals::Install();
    // The window is designed for the classic 3-D look, with its own fonts.
    // A desktop's platform theme (GTK under GNOME) would cost about 1.7 times
    // the start-up and 13 MiB, for the palette, which is read from the
    // desktop's settings instead (DesktopPalette); a platform theme the user
    // sets explicitly is still loaded, and its palette used.
    QGuiApplication::setDesktopSettingsAware(false);
    // Chosen before the Qt application exists, so that it never builds its
    // default style first.
    QApplication::setStyle(QStringLiteral("Windows"));
    const DisplayFacts startFacts = ChoosePlatform();
    HoldQtMessages(startFacts);
    qt_ = std::make_unique<GuardedQApplication>(qtArgc, qtArgv, *this);
    ReleaseQtMessages();
    // Qt 6.4's own title bar on such a compositor offers to maximise a
    // window of fixed size; the windows draw their own instead.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        SetOwnTitleBars(!startFacts.compositor.decorates);
    // The user's colours, light or dark, before any window takes them.
    lightPalette_ = QApplication::palette();
    if (const std::optional<QPalette> palette = DesktopPalette())
        QApplication::setPalette(*palette);
    LoadQtTranslation(*qt_);
    // What a screen reader is told of every kind of window and control, in
    // one place, before any window exists.
    InstallFieldAccessibility();
    InstallFormAccessibility();
    InstallFrameAccessibility();
    InstallMessageBoxAccessibility();
    Application = this;
    SetFailureHandler(&ReportToApplication);

    QGuiApplication::setApplicationName(QStringLiteral("pellomar"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PELLOMAR_FILE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLOMAR_APP_ID));
    // The main window decides when the program ends.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    endSignals_ = std::make_unique<EndSignals>([this]() noexcept { Terminate(); });

    // Nothing is stored, so a session manager has nothing to restore: when it
    // asks, the program agrees and asks not to be started again.
    auto noRestart = [](QSessionManager &manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    };
    QObject::connect(qt_.get(), &QGuiApplication::commitDataRequest, qt_.get(), noRestart);
    QObject::connect(qt_.get(), &QGuiApplication::saveStateRequest, qt_.get(), noRestart);
}

TApplication::~TApplication()
{
    DestroyForms();
    endSignals_.reset();
    SetFailureHandler(nullptr);
    RemoveQtMessageHandler();
    Application = nullptr;
    qt_.reset();
}

void TApplication::DestroyForms()
{
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
        delete it->first;
        it->second();
    }
    forms_.clear();
    mainForm_ = nullptr;
    // The frames that held them, where windows draw their own title bar.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::EndNowOnWayland()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The window system takes away whatever the connection still holds when
    // it closes with the process.
    DestroyForms();
    std::fflush(nullptr);
    // In a leak-checking build, the check that the exit would have made,
    // failing as it would. The Qt application still holds what it made, so
    // only memory that nothing holds is reported.
    if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0)
        std::_Exit(1);
    std::_Exit(0);
}

void TApplication::Initialize()
{
}

void TApplication::SetTitle(const QString &title)
{
    title_ = title;
    QGuiApplication::setApplicationDisplayName(title);
}

QString TApplication::Title() const
{
    return title_.left(255);
}

void TApplication::AddForm(QWidget *form, std::function<void()> clearReference)
{
    forms_.emplace_back(form, std::move(clearReference));
    if (!mainForm_) {
        mainForm_ = form;
        form->installEventFilter(new IconAfterFirstPaint(form));
    }
}

bool TApplication::IsMainForm(const QObject *object) const
{
    return mainForm_ && object == mainForm_;
}

void TApplication::NoteWindowActivated(QWidget *window)
{
    // The desktop's colours are followed from the first activation on, once
    // the window has shown: watching them costs the start about a tenth of
    // its time on Plasma.
    if (!followingPalette_) {
        followingPalette_ = true;
        FollowDesktopPalette(*qt_, lightPalette_);
    }
    if (window->isWindow() && !qobject_cast<ModalMessageBox *>(window))
        lastActive_ = window;
}

void TApplication::Run()
{
    // A signal that came while the program was starting ends it before its
    // window shows.
    if (endSignals_)
        endSignals_->Drain();
    if (!mainForm_ || terminated_)
        return;
    // Linux launchers pass no show request: the window opens in its normal
    // state, where the window manager places a new window.
    GuardHandler(qt_.get(), [this] { mainForm_->window()->show(); });
    if (!terminated_)
        qt_->exec();
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::CancelMouseModes()
{
    // Qt's counterparts of the mouse capture: an explicit grab, and the open
    // pop-ups (menus, drop-down lists) that hold the pointer.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
}

void TApplication::ReportFailure(QObject *sender, std::exception_ptr failure) noexcept
{
    Q_UNUSED(sender);
    try {
        CancelMouseModes();
        try {
            std::rethrow_exception(failure);
        } catch (const EAbort &) {
            return;
        } catch (...) {
        }
        ShowFailureBox(failure);
    } catch (...) {
        // A box that cannot be shown is not reported any further.
    }
}

void TApplication::ShowFailureBox(std::exception_ptr failure)
{
    const std::string text = ErrorBoxText(failure);
    ShowModalMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), Title(),
                     MessageFlags::IconError | MessageFlags::Ok);
}

int TApplication::ShowModalMessage(const QString &text, const QString &caption, unsigned flags)
{
    // Also when the main window could not be made.
    SetApplicationIcon();
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (!owner)
        owner = lastActive_ ? lastActive_.data() : mainForm_;
    QPointer<QWidget> focus = owner ? owner->focusWidget() : nullptr;

    // On the heap: should the owner go while the box is open, it takes the box with it.
    QPointer<ModalMessageBox> box = new ModalMessageBox(IconOf(flags), caption, text, owner);
    box->exec();
    delete box;

    if (owner) {
        owner->activateWindow();
        if (focus && focus->window() == owner)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return AnswerOk;
}
