#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGHUP (what a logoff or shutdown sends to the programs of the
// session that are still running) and SIGINT end the program as its own
// ending does, with exit code 0. The handler only writes the signal's number
// to a socket; the loop reads it and calls `onEnd`, so nothing but
// async-signal-safe work runs inside the handler.
class EndSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; they stay for the rest of the process.
    static void Install();
    // The signals that end the program.
    static const int Numbers[3];

    // Watches the socket from the loop. Install() must have run.
    explicit EndSignals(std::function<void()> onEnd, QObject *parent = nullptr);
    ~EndSignals() override;

private:
    void Drain();

    std::function<void()> onEnd_;
    QSocketNotifier *notifier_ = nullptr;
};
