// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndSignals.h"

#include "EarlyEndSignals.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace {

int endSocket = -1;

} // namespace

void EndSignals::Adopt(int socket)
{
    endSocket = socket;
}

void EndSignals::Install()
{
    // Does nothing when Adopt or an earlier Install already set a socket. When the socket cannot
    // be made, it stays -1.
    if (endSocket < 0)
        endSocket = InstallEndSignals();
}

EndSignals::EndSignals(std::function<void()> onEnd, QObject *parent)
    : QObject(parent), onEnd_(std::move(onEnd))
{
    // Without a socket no notifier is made, and Drain does nothing.
    if (endSocket < 0)
        return;
    notifier_ = new QSocketNotifier(endSocket, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Drain);
}

EndSignals::~EndSignals() = default;

void EndSignals::Drain()
{
    if (endSocket < 0)
        return;
    char bytes[64];
    bool ended = false;
    // Reads until the non-blocking socket is empty, so several signals that came together end the
    // program with one call of `onEnd`.
    while (::read(endSocket, bytes, sizeof bytes) > 0)
        ended = true;
    if (ended && onEnd_)
        onEnd_();
}
