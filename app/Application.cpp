// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "DecimalSeparator.h"
#include "DesktopPalette.h"
#include "EndSignals.h"
#include "FixedFrame.h"
#include "FailureText.h"
#include "Failures.h"
#include "FieldAccessibility.h"
#include "HandlerGuard.h"
#include "MainIcon.h"
#include "ModalMessageBox.h"
#include "WaylandCompositor.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QStyle>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <string>
#include <vector>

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

QtMessageHandler previousMessageHandler = nullptr;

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

// Whether libxcb has recorded the connection to the X server as failed. Qt's
// xcb platform holds the program's only connection; libxcb is looked up where
// that platform loaded it, so that the program does not link it itself.
bool DisplayConnectionBroken()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    void *xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!xcb)
        return false;
    using HasError = int (*)(xcb_connection_t *);
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const bool broken = hasError && hasError(x11->connection()) != 0;
    ::dlclose(xcb);
    return broken;
}

// The Qt platforms the user asked for, in the order Qt tries them, without
// their options; empty for Qt's own order.
QList<QByteArray> RequestedPlatforms()
{
    QList<QByteArray> platforms;
    for (const QByteArray &entry : qgetenv("QT_QPA_PLATFORM").split(';'))
        if (const QByteArray name = entry.split(':').first().trimmed(); !name.isEmpty())
            platforms.append(name);
    return platforms;
}

// Whether Qt's Wayland platform plugin is installed where Qt looks for plugins.
bool WaylandPluginInstalled()
{
    QStringList folders = QCoreApplication::libraryPaths();
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString &folder : folders)
        if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland-*.so")}).isEmpty())
            return true;
    return !own.isEmpty() && !QDir(own).entryList({QStringLiteral("libqwayland-*.so")}).isEmpty();
}

// What the start found, for the one line of a failed start.
struct DisplayFacts {
    QList<QByteArray> platforms; // as requested; empty for Qt's own order
    bool waylandSession;     // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland
    CompositorFacts compositor; // asked only where Qt may take Wayland
};
DisplayFacts startFacts;

// Qt's own order tries Wayland first, and its failure with a compositor that
// is not there prints libwayland's and Qt's warnings before X is tried. When
// no compositor answers and the user chose no platform, X it is, at once.
void ChoosePlatform()
{
    startFacts.platforms = RequestedPlatforms();
    startFacts.waylandSession = !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
    const auto wayland = [](const QByteArray &name) { return name.startsWith("wayland"); };
    if (startFacts.platforms.isEmpty() || std::any_of(startFacts.platforms.begin(), startFacts.platforms.end(), wayland))
        startFacts.compositor = AskCompositor();
    if (startFacts.platforms.isEmpty() && !startFacts.compositor.answers)
        qputenv("QT_QPA_PLATFORM", "xcb");
}

std::string Quoted(const QByteArray &name)
{
    return '"' + name.toStdString() + '"';
}

std::string XDisplayNotOpened()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return "the X display: DISPLAY is not set";
    return "the X display " + Quoted(display);
}

// What could not be done with one platform: a verb and what it was done to.
struct NotDone {
    std::string verb, what;
};

// "cannot V1 A, nor V2 B, ...", each verb said only where it changes.
std::string CannotNor(const std::vector<NotDone> &failures)
{
    std::string line = "cannot";
    const std::string *verb = nullptr;
    for (const NotDone &failure : failures) {
        if (verb)
            line += ", nor";
        if (!verb || *verb != failure.verb)
            line += ' ' + failure.verb;
        line += ' ' + failure.what;
        verb = &failure.verb;
    }
    return line;
}

// Qt's own fatal message lists the platforms it has: "... Available platform
// plugins are: eglfs, linuxfb, ..., xcb."
std::string AvailablePlatforms(const QString &qtMessage)
{
    static const QString lead = QStringLiteral("Available platform plugins are: ");
    const qsizetype at = qtMessage.indexOf(lead);
    if (at < 0)
        return {};
    QString list = qtMessage.mid(at + lead.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (list.endsWith(QLatin1Char('.')))
        list.chop(1);
    return list.toStdString();
}

std::string DisplayNotOpened(const DisplayFacts &facts, const QString &qtMessage)
{
    const std::string wayland = "the Wayland display " + Quoted(WaylandDisplayName());
    const std::string plugin = ": Qt's Wayland platform plugin is not installed (package qt6-wayland)";
    // Looked for only now: a start that works never needs to know.
    const bool waylandPlugin = WaylandPluginInstalled();
    const NotDone noWayland = waylandPlugin ? NotDone{"open", wayland} : NotDone{"use", wayland + plugin};
    const NotDone noX{"open", XDisplayNotOpened()};
    if (facts.platforms.isEmpty()) {
        // On a Wayland session, X is only the fallback: say what stopped Wayland.
        if (facts.waylandSession && (!facts.compositor.answers || !waylandPlugin))
            return CannotNor({facts.compositor.answers ? noWayland : NotDone{"open", wayland}, noX});
        return CannotNor({noX});
    }
    std::vector<NotDone> failures;
    bool unknown = false;
    for (const QByteArray &platform : facts.platforms) {
        if (platform.startsWith("wayland"))
            failures.push_back(noWayland);
        else if (platform == "xcb")
            failures.push_back(noX);
        else {
            failures.push_back({"open", "a display with the Qt platform " + Quoted(platform)});
            unknown = true;
        }
    }
    std::string line = CannotNor(failures);
    // A platform of another name may be one Qt does not have: say which it has.
    if (const std::string available = AvailablePlatforms(qtMessage); unknown && !available.empty())
        line += "; Qt's platforms here are " + available;
    return line;
}

// The compositor has gone when its socket no longer takes a connection; a
// protocol error leaves it there.
bool CompositorGone()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !CompositorAnswers();
}

// While the Qt application is being made, its messages wait here, so that a
// start that fails for want of a display shows one line of the program's own
// rather than the platform plugin's four and an abort.
bool makingQtApplication = false;
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString message;
};
std::vector<HeldMessage> heldMessages;

void ForwardMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void ReleaseHeldMessages()
{
    makingQtApplication = false;
    for (const HeldMessage &held : heldMessages) {
        const QMessageLogContext context(held.file.constData(), held.line, held.function.constData(),
                                         held.category.constData());
        ForwardMessage(held.type, context, held.message);
    }
    heldMessages.clear();
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (makingQtApplication) {
        // The only fatal message while the application is made is the
        // platform plugin's that it could not start. The program never ran:
        // exit status 1, without the abort that would follow.
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "pellomar: %s\n", DisplayNotOpened(startFacts, message).c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
        heldMessages.push_back({type, context.file, context.function, context.category, context.line, message});
        return;
    }
    ForwardMessage(type, context, message);
    // When the X server goes away (a session that ends without a session
    // manager), Qt warns and ends the process with exit code 1. For this
    // program that is a logoff like any other: exit code 0. The warning is
    // only the moment to look; libxcb's state decides, whatever Qt's words.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && DisplayConnectionBroken())
        std::exit(0);
    // The same for the Wayland compositor, whose end Qt reports with a
    // warning of the default category before it exits with 1. The warning
    // comes from Qt's Wayland event thread while the main thread runs on, so
    // the process ends at once, as Qt's own exit would, without the exit
    // handlers that the main thread may be using.
    if (type == QtWarningMsg && std::strcmp(context.category ? context.category : "default", "default") == 0 &&
        CompositorGone()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// Qt's own texts (the fields' context menu, the box's button) in the user's
// interface language, from Qt's installed translations; the window's own
// captions are not translated.
void LoadQtTranslation(QCoreApplication &application)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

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
    previousMessageHandler = qInstallMessageHandler(HandleQtMessage);
    // The window is designed for the classic 3-D look, with its own fonts.
    // A desktop's platform theme (GTK under GNOME) would cost about 1.7 times
    // the start-up and 13 MiB, for the palette, which is read from the
    // desktop's settings instead (DesktopPalette); a platform theme the user
    // sets explicitly is still loaded, and its palette used.
    QGuiApplication::setDesktopSettingsAware(false);
    // Chosen before the Qt application exists, so that it never builds its
    // default style first.
    QApplication::setStyle(QStringLiteral("Windows"));
    ChoosePlatform();
    makingQtApplication = true;
    qt_ = std::make_unique<GuardedQApplication>(qtArgc, qtArgv, *this);
    ReleaseHeldMessages();
    // Qt 6.4's own title bar on such a compositor offers to maximise a
    // window of fixed size; the windows draw their own instead.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        SetOwnTitleBars(!startFacts.compositor.decorates);
    // The user's colours, light or dark, before any window takes them.
    lightPalette_ = QApplication::palette();
    if (const std::optional<QPalette> palette = DesktopPalette())
        QApplication::setPalette(*palette);
    LoadQtTranslation(*qt_);
    InstallFieldAccessibility();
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
    qInstallMessageHandler(previousMessageHandler);
    Application = nullptr;
    qt_.reset();
}

void TApplication::DestroyForms()
{
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
        // With the frame that holds it where it has one.
        delete it->first->window();
        it->second();
    }
    forms_.clear();
    mainForm_ = nullptr;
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
        // The main window's native window exists from now on, still hidden.
        (void)form->window()->winId();
        SetApplicationIcon();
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
    if (box)
        delete box->window();

    if (owner) {
        owner->activateWindow();
        if (focus && focus->window() == owner)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    return AnswerOk;
}
