// SPDX-License-Identifier: GPL-3.0-or-later
// What the program learns of a Wayland compositor before Qt does: a
// compositor of the test's own on a socket in a folder of its own answers
// the registry's questions with a scripted list of globals.

#include "WaylandCompositor.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Word(std::uint32_t word)
{
    return QByteArray(reinterpret_cast<const char *>(&word), sizeof word);
}

QByteArray Message(std::uint32_t object, std::uint32_t opcode, const QByteArray &arguments)
{
    return Word(object) + Word(std::uint32_t(8 + arguments.size()) << 16 | opcode) + arguments;
}

// wl_registry.global on the registry (object 2); `terminated` false leaves
// the string's NUL out of its length.
QByteArray Global(std::uint32_t name, const QByteArray &interface, bool terminated = true)
{
    QByteArray text = interface;
    if (terminated)
        text += '\0';
    while (text.size() % 4)
        text += '\0';
    return Message(2, 0, Word(name) + Word(std::uint32_t(interface.size() + (terminated ? 1 : 0))) + text + Word(1));
}

// wl_callback.done on the sync's callback (object 3).
QByteArray SyncDone()
{
    return Message(3, 0, Word(7));
}

// wl_display.get_registry(new id 2), then wl_display.sync(new id 3).
QByteArray ExpectedRequests()
{
    return Message(1, 1, Word(2)) + Message(1, 0, Word(3));
}

} // namespace

class WaylandCompositorTest : public QObject {
    Q_OBJECT

private slots:
    void decorationManagerAmongTheGlobals_data();
    void decorationManagerAmongTheGlobals();
    void noCompositorNoDecorations();
};

void WaylandCompositorTest::decorationManagerAmongTheGlobals_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("decorates");

    const QByteArray before = Global(1, "wl_compositor") + Global(2, "xdg_wm_base");
    const QByteArray manager = Global(9, "zxdg_decoration_manager_v1");
    QTest::newRow("announced, as kwin does") << before + manager + SyncDone() << 4096 << true;
    QTest::newRow("announced, one byte at a time") << before + manager + SyncDone() << 1 << true;
    QTest::newRow("not announced, as mutter and weston") << before + SyncDone() << 4096 << false;
    QTest::newRow("another name that begins alike")
        << before + Global(9, "zxdg_decoration_manager_v10") + SyncDone() << 4096 << false;
    QTest::newRow("a name without its terminator")
        << before + Global(9, "zxdg_decoration_manager_v1", false) + SyncDone() << 4096 << false;
    QTest::newRow("the connection ends before the sync's answer") << before + manager << 4096 << false;
}

void WaylandCompositorTest::decorationManagerAmongTheGlobals()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, chunk);
    QFETCH(bool, decorates);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("compositor")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QVERIFY(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("WAYLAND_DISPLAY", "compositor");

    QByteArray requests;
    std::thread compositor([&] {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[24];
        qsizetype got = 0;
        while (got < qsizetype(sizeof buffer)) {
            const ssize_t n = ::recv(client, buffer + got, sizeof buffer - size_t(got), 0);
            if (n <= 0)
                break;
            got += n;
        }
        requests = QByteArray(buffer, got);
        for (qsizetype at = 0; at < reply.size(); at += chunk) {
            (void)::send(client, reply.constData() + at, size_t(qMin<qsizetype>(chunk, reply.size() - at)),
                         MSG_NOSIGNAL);
            if (chunk == 1)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::close(client);
    });
    const CompositorFacts answer = AskCompositor();
    compositor.join();
    ::close(listener);

    QCOMPARE(requests, ExpectedRequests());
    QVERIFY(answer.answers);
    QCOMPARE(answer.decorates, decorates);
}

void WaylandCompositorTest::noCompositorNoDecorations()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("WAYLAND_DISPLAY", "nobody");
    QVERIFY(!CompositorAnswers());
    const CompositorFacts answer = AskCompositor();
    QVERIFY(!answer.answers);
    QVERIFY(!answer.decorates);
}

QTEST_GUILESS_MAIN(WaylandCompositorTest)

#include "WaylandCompositorTest.moc"
