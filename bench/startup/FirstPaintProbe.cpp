// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a Qt Widgets program with LD_PRELOAD: at the first paint of a
// window it writes the time and the program's memory to the file named by
// STARTUP_PROBE_OUT and ends the process, so that the run measures start-up
// only. Both programs of the comparison carry it alike.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// A field of /proc/self/smaps_rollup in kB, or -1.
long long RollupKb(const char *field)
{
    FILE *file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file)
        return -1;
    char line[256];
    long long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::atoll(line + length + 1);
            break;
        }
    }
    std::fclose(file);
    return value;
}

void Finish()
{
    const long long paintedNs = NowNs();
    if (const char *path = std::getenv("STARTUP_PROBE_OUT")) {
        if (FILE *out = std::fopen(path, "w")) {
            std::fprintf(out, "painted_ns %lld\nprivate_dirty_kb %lld\npss_kb %lld\n", paintedNs,
                         RollupKb("Private_Dirty"), RollupKb("Pss"));
            std::fclose(out);
        }
    }
    std::fflush(nullptr);
    _exit(0);
}

class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow()) {
            seen_ = true;
            // Queued: runs once this paint, the children's and the flush to
            // the window system are done.
            QMetaObject::invokeMethod(this, &Finish, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool seen_ = false;
};

void Attach()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

struct Registration {
    Registration() { qAddPreRoutine(&Attach); }
} registration;

} // namespace
