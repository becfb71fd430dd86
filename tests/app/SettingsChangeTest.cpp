// SPDX-License-Identifier: GPL-3.0-or-later
// The decimal separator follows the user's regional format (LC_NUMERIC) when
// the toolkit announces a settings change, and only then.

#include "Application.h"
#include "ShellFixture.h"
#include "SingleLineEdit.h"
#include "Unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>


namespace {

enum class Notification { None, LocaleChangeToApplication, ThemeChangeToWindow };

// The user's regional format as a new process would see it. Through Qt's
// calls, which hold the lock under which Qt Test's watchdog thread reads the
// environment: a bare setenv may move the environment while it reads.
void SetRegionalFormat(const char *locale)
{
    qunsetenv("LC_ALL");
    qputenv("LC_NUMERIC", locale);
}

void Announce(Notification notification)
{
    switch (notification) {
    case Notification::None:
        break;
    case Notification::LocaleChangeToApplication: {
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        break;
    }
    case Notification::ThemeChangeToWindow: {
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(Form1->windowHandle(), &change);
        break;
    }
    }
}

struct Results {
    QString signal1;
    QString signal2;
    int boxes = 0;
};

// One press of the button with a frequency, as the user makes it.
Results Press(const QString &frequency)
{
    Form1->Edit1->setText(frequency);
    Form1->TxtSignal1->setText(QStringLiteral("Signal 1"));
    Form1->TxtSignal2->setText(QStringLiteral("Signal 2"));
    BoxRecorder recorder;
    ClickThroughWindow(Form1->Button1);
    return {Form1->TxtSignal1->text(), Form1->TxtSignal2->text(), int(recorder.Boxes().size())};
}

} // namespace

Q_DECLARE_METATYPE(Notification)

class SettingsChangeTest : public QObject {
    Q_OBJECT

private slots:
    void separatorFollowsTheAnnouncedSetting_data();
    void separatorFollowsTheAnnouncedSetting();
};

void SettingsChangeTest::separatorFollowsTheAnnouncedSetting_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Notification>("notification");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sameAs");      // read under the setting before
    QTest::addColumn<bool>("fails");

    QTest::newRow("comma after locale change") << QByteArray("C") << QByteArray("de_DE.UTF-8")
                                               << Notification::LocaleChangeToApplication << QStringLiteral("2,5")
                                               << QStringLiteral("2.5") << false;
    QTest::newRow("comma after theme change") << QByteArray("C") << QByteArray("de_DE.UTF-8")
                                              << Notification::ThemeChangeToWindow << QStringLiteral("2,5")
                                              << QStringLiteral("2.5") << false;
    QTest::newRow("point no longer after locale change")
        << QByteArray("C") << QByteArray("de_DE.UTF-8") << Notification::LocaleChangeToApplication
        << QStringLiteral("2.5") << QString() << true;
    QTest::newRow("point again after locale change")
        << QByteArray("de_DE.UTF-8") << QByteArray("C") << Notification::LocaleChangeToApplication
        << QStringLiteral("2.5") << QStringLiteral("2,5") << false;
    QTest::newRow("no announcement, no change") << QByteArray("C") << QByteArray("de_DE.UTF-8")
                                                << Notification::None << QStringLiteral("2,5") << QString() << true;
}

void SettingsChangeTest::separatorFollowsTheAnnouncedSetting()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(Notification, notification);
    QFETCH(QString, typed);
    QFETCH(QString, sameAs);
    QFETCH(bool, fails);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->windowHandle()));

    SetRegionalFormat(before.constData());
    Announce(Notification::LocaleChangeToApplication);
    Results expected;
    if (!sameAs.isEmpty()) {
        expected = Press(sameAs);
        QCOMPARE(expected.boxes, 0);
        // The frequency decides the result: a separator read wrongly shows.
        QVERIFY(expected.signal1 != Press(QStringLiteral("2")).signal1);
        QVERIFY(expected.signal1 != Press(QStringLiteral("25")).signal1);
    }

    SetRegionalFormat(after.constData());
    Announce(notification);
    const Results got = Press(typed);

    if (fails) {
        QCOMPARE(got.boxes, 1);
        QCOMPARE(got.signal1, QStringLiteral("Signal 1"));
    } else {
        QCOMPARE(got.boxes, 0);
        QCOMPARE(got.signal1, expected.signal1);
        QCOMPARE(got.signal2, expected.signal2);
    }
}

int main(int argc, char **argv)
{
    SettingsChangeTest test;
    return RunInsideProgram(test, argc, argv);
}

#include "SettingsChangeTest.moc"
