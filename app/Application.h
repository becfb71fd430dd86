// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <vector>

class QApplication;
class QObject;
class QWidget;
class EndSignals;

// Flags of ShowModalMessage, with the values of the classic message box
// flags they stand for: the error box's, the only box the program shows.
namespace MessageFlags {
inline constexpr unsigned Ok = 0x00;
inline constexpr unsigned IconError = 0x10;
} // namespace MessageFlags

// The answer of a message box closed by its OK button (or Esc, or its close box).
inline constexpr int AnswerOk = 1;

// The application object: the one Qt application of the process, the main
// window, the message loop, the endings and the error reporting. Every
// failure that leaves the handling of an event comes to ReportFailure.
class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // No initialisation hook is installed in this program: does nothing.
    void Initialize();

    void SetTitle(const QString &title);
    // The title as read back from the application window: 255 characters at most.
    QString Title() const;

    // Creates a form owned by the application; the first becomes the main
    // window. The reference is set before the form's constructor runs and set
    // back to empty when it fails; the failure goes on.
    template <typename Form>
    void CreateForm(Form *&reference);

    QWidget *MainForm() const { return mainForm_; }

    // Shows the main window and runs the loop until the program is to end.
    void Run();
    // Ends the loop (every nested one too) with exit code 0.
    void Terminate();
    // Once the loop has ended, on Wayland: the windows go, so that the
    // compositor sees the program end at once, and then the process, with
    // exit code 0, without the Qt application's teardown. Qt 6.4's Wayland
    // plugin can wait for ever in it: its event thread may stop with a read
    // that the main thread prepared still pending, and the frame thread
    // then waits for that read. Nothing is stored, so nothing is lost. On
    // other platforms does nothing: there the teardown also tells the
    // session manager that the program has gone.
    void EndNowOnWayland();
    bool Terminated() const { return terminated_; }

    // Ends a mouse grab in progress, drops EAbort, shows anything else.
    // Never throws.
    void ReportFailure(QObject *sender, std::exception_ptr failure) noexcept;
    // The failure's message under the final period rule, in an error box
    // captioned with the title.
    void ShowFailureBox(std::exception_ptr failure);
    // A message box modal for the whole application, owned by the active
    // window, left to right; afterwards that window is active again with the
    // focus where it was. Returns the button pressed.
    int ShowModalMessage(const QString &text, const QString &caption, unsigned flags);

    // Used by the Qt application's dispatch.
    void NoteWindowActivated(QWidget *window);
    bool IsMainForm(const QObject *object) const;

private:
    void AddForm(QWidget *form, std::function<void()> clearReference);
    void DestroyForms();
    void CancelMouseModes();

    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<EndSignals> endSignals_;
    QString title_;
    QWidget *mainForm_ = nullptr;
    QPointer<QWidget> lastActive_;
    // In creation order; destroyed in reverse before the Qt application.
    std::vector<std::pair<QWidget *, std::function<void()>>> forms_;
    bool terminated_ = false;
    // The palette where the desktop says nothing, and whether the desktop's
    // colours are followed yet.
    QPalette lightPalette_;
    bool followingPalette_ = false;
};

// The one instance, set while it exists.
extern TApplication *Application;

template <typename Form>
void TApplication::CreateForm(Form *&reference)
{
    void *storage = ::operator new(sizeof(Form));
    reference = static_cast<Form *>(storage);
    Form *form = nullptr;
    try {
        form = ::new (storage) Form();
    } catch (...) {
        reference = nullptr;
        ::operator delete(storage);
        throw;
    }
    AddForm(form, [&reference, form] {
        if (reference == form)
            reference = nullptr;
    });
}
