// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGHUP (what a logoff or shutdown sends to the programs of the
// session that are still running) and SIGINT end the program as its own
// ending does, with exit code 0. The handlers (EarlyEndSignals.h) only write
// the signal's number to a socket; the loop reads it and calls `onEnd`, so
// nothing but async-signal-safe work runs inside a handler.
class EndSignals : public QObject {
    Q_OBJECT

public:
    // The socket of handlers that the binary installed before it loaded the
    // window program; Install() then installs nothing.
    static void Adopt(int socket);
    // Installs the handlers unless some are adopted; they stay for the rest
    // of the process.
    static void Install();

    // Watches the socket from the loop. Install() must have run.
    explicit EndSignals(std::function<void()> onEnd, QObject *parent = nullptr);
    ~EndSignals() override;

    // Calls `onEnd` now if a signal has come.
    void Drain();

private:
    std::function<void()> onEnd_;
    QSocketNotifier *notifier_ = nullptr;
};
