#include "EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is read by the loop, [1] written by the handler; both non-blocking, so
// the handler never waits, and a full socket only drops repeats.
int endSocket[2] = {-1, -1};

extern "C" void OnEndSignal(int number)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(endSocket[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

const int EndSignals::Numbers[3] = {SIGTERM, SIGHUP, SIGINT};

void EndSignals::Install()
{
    if (endSocket[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, endSocket) != 0) {
        endSocket[0] = endSocket[1] = -1;
        return;
    }
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : Numbers)
        ::sigaction(number, &action, nullptr);
}

EndSignals::EndSignals(std::function<void()> onEnd, QObject *parent)
    : QObject(parent), onEnd_(std::move(onEnd))
{
    if (endSocket[0] < 0)
        return;
    notifier_ = new QSocketNotifier(endSocket[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Drain);
}

EndSignals::~EndSignals() = default;

void EndSignals::Drain()
{
    char bytes[64];
    bool ended = false;
    while (::read(endSocket[0], bytes, sizeof bytes) > 0)
        ended = true;
    if (ended && onEnd_)
        onEnd_();
}
