// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own title bar, as it draws it where the compositor leaves
// title bars to the client (Wayland without server-side decorations): read
// from its pixels, offscreen, in the palettes the program follows (its own
// light one, GNOME's dark one, Breeze's light and dark ones from the
// kdeglobals fixtures), with the window active and inactive.
//  - The bar's face is the palette's window colour, the face of the window
//    below it and of the error box; the title is centred on it.
//  - Its text reads at 4.5:1 or better (WCAG 2's contrast of the title's
//    pixels against the face), active and inactive, and the two states look
//    plainly different.
//  - Its height follows the font: a font twice as large gives a taller bar,
//    and the title is whole in it.
// Where PELLOMAR_TITLE_BAR_SHOTS names a folder, each frame read is saved
// there as a PNG, to be looked at.

#include "DesktopPalette.h"
#include "FixedFrame.h"
#include "../Pixels.h"
#include "FormLayout.h"
#include "ModalMessageBox.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The frame's border, on each side.
constexpr int kBorder = 3;

// What the tests read of a frame's title bar.
struct TitleBarPixels {
    QRect bar;        // in the frame
    QColor face;      // the bar's commonest colour
    QRect ink;        // the title's pixels that differ from the face, in the frame
    QColor text;      // the title pixel that contrasts most with the face
    double contrast = 0;
};

// The title bar lies between the frame's border and the client; its title
// left of the buttons.
TitleBarPixels ReadTitleBar(QWidget &frame, QWidget &client)
{
    const QImage image = frame.grab().toImage();
    TitleBarPixels read;
    read.bar = QRect(kBorder, kBorder, client.width(), client.y() - kBorder);
    read.face = CommonestColour(image, read.bar);
    int buttonsLeft = read.bar.right() + 1;
    for (QAbstractButton *button : frame.findChildren<QAbstractButton *>()) {
        if (!client.isAncestorOf(button))
            buttonsLeft = std::min(buttonsLeft, button->mapTo(&frame, QPoint(0, 0)).x());
    }
    for (int y = read.bar.top(); y <= read.bar.bottom(); ++y) {
        // A row all of one colour other than the face is a line, not text.
        bool uniform = true;
        for (int x = read.bar.left(); x < buttonsLeft && uniform; ++x)
            uniform = image.pixel(x, y) == image.pixel(read.bar.left(), y);
        if (uniform)
            continue;
        for (int x = read.bar.left(); x < buttonsLeft; ++x) {
            const QColor pixel(image.pixel(x, y));
            if (pixel == read.face)
                continue;
            read.ink |= QRect(x, y, 1, 1);
            const double contrast = ContrastRatio(pixel, read.face);
            if (contrast > read.contrast) {
                read.contrast = contrast;
                read.text = pixel;
            }
        }
    }
    return read;
}

void SaveShot(QWidget &frame, const QString &name)
{
    const QString folder = qEnvironmentVariable("PELLOMAR_TITLE_BAR_SHOTS");
    if (!folder.isEmpty())
        frame.grab().save(folder + QLatin1Char('/') + QString(name).replace(QLatin1Char(' '), QLatin1Char('-')) +
                          QStringLiteral(".png"));
}

QString Describe(const TitleBarPixels &read)
{
    return QStringLiteral("bar %1x%2 at %3,%4, face %5, text %6 at %7:1, ink %8x%9 at %10,%11")
        .arg(read.bar.width()).arg(read.bar.height()).arg(read.bar.x()).arg(read.bar.y())
        .arg(read.face.name(), read.text.name()).arg(read.contrast, 0, 'f', 2)
        .arg(read.ink.width()).arg(read.ink.height()).arg(read.ink.x()).arg(read.ink.y());
}

// A palette the program follows, as its start chooses it: from the desktop
// that the environment names, or its own light one.
QPalette ProgramPalette(const QByteArray &desktop, const QByteArray &gtkTheme, const QByteArray &configHome,
                        const QPalette &light)
{
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    qputenv("GTK_THEME", gtkTheme);
    qputenv("XDG_CONFIG_HOME", configHome);
    const std::optional<QPalette> palette = DesktopPalette();
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("GTK_THEME");
    qunsetenv("XDG_CONFIG_HOME");
    return palette.value_or(light);
}

// A window of the client's own kind, fixed in size, with a title.
std::unique_ptr<QWidget> PlainClient(const QString &title)
{
    auto client = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    client->setWindowTitle(title);
    client->setFixedSize(387, 120);
    WindowFor(*client);
    return client;
}

// Deletes a client, and so the frame that holds it.
struct DeleteWithFrame {
    void operator()(QWidget *client) const
    {
        delete client;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
template <typename Client>
using FramedClient = std::unique_ptr<Client, DeleteWithFrame>;

// Shows a frame and makes it the active window, or another window: a modal
// one, shown anew so that it stands above a modal frame.
void ShowInState(QWidget &frame, bool active, QWidget &other)
{
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    if (!active) {
        other.hide();
        other.setWindowModality(Qt::ApplicationModal);
    }
    QWidget &activated = active ? frame : other;
    activated.show();
    activated.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&activated));
    QTRY_COMPARE(frame.isActiveWindow(), active);
}

} // namespace

class TitleBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { QApplication::setPalette(light_); }
    void titleReadsInEveryPaletteAndState_data();
    void titleReadsInEveryPaletteAndState();
    void defaultFontKeepsQtsMeasures();
    void heightFollowsTheFont_data();
    void heightFollowsTheFont();
    void rightToLeftLeavesTheBarAsItIs();
    void formInItsFrameFollowsThePalette();
    void frameGoesWithItsClient_data();
    void frameGoesWithItsClient();

private:
    QPalette light_;
};

void TitleBarTest::initTestCase()
{
    light_ = QApplication::palette();
    QVERIFY(QApplication::palette().color(QPalette::Window) != QApplication::palette().color(QPalette::Highlight));
}

void TitleBarTest::titleReadsInEveryPaletteAndState_data()
{
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QByteArray>("gtkTheme");
    QTest::addColumn<QByteArray>("configHome");
    const QByteArray fixtures = PELLOMAR_TEST_FIXTURES;
    const struct {
        const char *name;
        QByteArray desktop, gtkTheme, configHome;
    } palettes[] = {
        {"light", "", "", ""},
        {"GNOME dark", "GNOME", "Adwaita:dark", ""},
        {"Plasma light", "KDE", "", fixtures + "/breeze-light"},
        {"Plasma dark", "KDE", "", fixtures + "/breeze-dark"},
    };
    for (const auto &palette : palettes) {
        QTest::addRow("%s", palette.name) << palette.desktop << palette.gtkTheme << palette.configHome;
    }
}

// The main window and the error box, each in its frame, active and inactive.
void TitleBarTest::titleReadsInEveryPaletteAndState()
{
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, gtkTheme);
    QFETCH(QByteArray, configHome);
    const QPalette palette = ProgramPalette(desktop, gtkTheme, configHome, light_);
    QApplication::setPalette(palette);
    const QColor windowFace = palette.color(QPalette::Window);

    const FramedClient<TForm1> form(new TForm1);
    const FramedClient<ModalMessageBox> box(
        new ModalMessageBox(QMessageBox::Critical, QStringLiteral("Pellomar"),
                            QStringLiteral("'abc' is not a valid floating point value."), nullptr));
    QWidget other;
    other.resize(50, 50);
    QColor activeText[2];
    for (const bool active : {true, false}) {
        int which = 0;
        for (QWidget *client : {static_cast<QWidget *>(form.get()), static_cast<QWidget *>(box.get())}) {
            QWidget &frame = *client->window();
            QVERIFY(&frame != client);
            ShowInState(frame, active, other);
            const TitleBarPixels read = ReadTitleBar(frame, *client);
            const QString state = QStringLiteral("%1 %2: %3")
                                      .arg(client == form.get() ? "main window" : "error box",
                                           active ? "active" : "inactive", Describe(read));
            SaveShot(frame, QStringLiteral("%1 %2 %3").arg(QLatin1String(QTest::currentDataTag()),
                                                          client == form.get() ? "main window" : "error box",
                                                          active ? "active" : "inactive"));
            qInfo("%s %s", QTest::currentDataTag(), qPrintable(state));
            // Neutral: the face of the window, the client and the frame alike.
            QVERIFY2(read.face == windowFace, qPrintable(state));
            const QImage image = frame.grab().toImage();
            QCOMPARE(QColor(image.pixel(1, frame.height() / 2)), windowFace);
            QCOMPARE(QColor(image.pixel(client->x() + 2, client->y() + 2)), windowFace);
            QVERIFY2(read.contrast >= 4.5, qPrintable(state));
            // Centred on the bar, within a pixel or two of rounding.
            QVERIFY2(std::abs((read.ink.left() + read.ink.right()) - (read.bar.left() + read.bar.right())) <= 4,
                     qPrintable(state));
            if (active) {
                activeText[which] = read.text;
            } else {
                // Plainly different: the inactive title is a good deal fainter.
                const double activeContrast = ContrastRatio(activeText[which], read.face);
                QVERIFY2(activeContrast >= 1.5 * read.contrast,
                         qPrintable(QStringLiteral("%1; active %2:1").arg(state).arg(activeContrast, 0, 'f', 2)));
            }
            frame.hide();
            ++which;
        }
    }
}

// At Qt's default font, the measures of Qt's own title bar on Wayland: a bar
// of 27 pixels with buttons of 18, inside a border of 3.
void TitleBarTest::defaultFontKeepsQtsMeasures()
{
    const FramedClient<QWidget> client(PlainClient(QStringLiteral("Pellomar")).release());
    QWidget &frame = *client->window();
    QCOMPARE(client->pos(), QPoint(kBorder, kBorder + 27));
    QCOMPARE(frame.size(), client->size() + QSize(2 * kBorder, 2 * kBorder + 27));
    const auto buttons = frame.findChildren<QAbstractButton *>();
    QCOMPARE(buttons.size(), 2);
    for (QAbstractButton *button : buttons)
        QCOMPARE(button->size(), QSize(18, 18));
}

void TitleBarTest::heightFollowsTheFont_data()
{
    QTest::addColumn<bool>("changedWhileShown");
    QTest::newRow("the application's font at the start") << false;
    QTest::newRow("the frame's font changed while it shows") << true;
}

// A title with marks above and tails below, in the default font and in one
// twice its size: the bar grows with the font, the whole title shows in it
// clear of its edges, and the buttons and the client follow.
void TitleBarTest::heightFollowsTheFont()
{
    QFETCH(bool, changedWhileShown);
    const QString title = QStringLiteral("\u00c5gjpqy Pellomar");
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 2);
    QWidget other;
    other.resize(50, 50);

    TitleBarPixels read[2];
    for (const int size : {0, 1}) {
        if (size == 1 && !changedWhileShown)
            QApplication::setFont(large);
        const FramedClient<QWidget> client(PlainClient(title).release());
        QWidget &frame = *client->window();
        ShowInState(frame, true, other);
        if (size == 1 && changedWhileShown)
            frame.setFont(large);
        QTRY_VERIFY(frame.size() == client->size() + QSize(2 * kBorder, 2 * kBorder + client->y() - kBorder));
        read[size] = ReadTitleBar(frame, *client);
        SaveShot(frame, QStringLiteral("%1 font%2").arg(size ? "large" : "normal", changedWhileShown ? " changed" : ""));
        QApplication::setFont(normal);
        const QString state = QStringLiteral("%1 font: %2").arg(size ? "large" : "normal", Describe(read[size]));
        qInfo("%s", qPrintable(state));
        QVERIFY2(!read[size].ink.isEmpty(), qPrintable(state));
        // Clear of the bar's top and bottom edges by two rows: a title cut
        // off at either would reach them.
        QVERIFY2(read[size].ink.top() > read[size].bar.top() + 1 &&
                     read[size].ink.bottom() < read[size].bar.bottom() - 1,
                 qPrintable(state));
        for (QAbstractButton *button : frame.findChildren<QAbstractButton *>()) {
            const QRect inFrame(button->mapTo(&frame, QPoint(0, 0)), button->size());
            QVERIFY2(read[size].bar.contains(inFrame), qPrintable(state));
            QVERIFY2(!inFrame.intersects(read[size].ink), qPrintable(state));
        }
    }
    // Twice the font: the title's ink twice as tall, less a pixel of rounding
    // at each end, and a taller bar.
    QVERIFY2(read[1].bar.height() > read[0].bar.height(), qPrintable(Describe(read[1])));
    QVERIFY2(read[1].ink.height() >= 2 * read[0].ink.height() - 2,
             qPrintable(QStringLiteral("%1; normal %2").arg(Describe(read[1]), Describe(read[0]))));
}

// Qt's texts may follow a right-to-left language; the window, its title bar
// included, stays as it is.
void TitleBarTest::rightToLeftLeavesTheBarAsItIs()
{
    const FramedClient<TForm1> form(new TForm1);
    QWidget &frame = *form->window();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QImage leftToRight = frame.grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage rightToLeft = frame.grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(rightToLeft.size(), leftToRight.size());
    QCOMPARE(DifferingPixels(leftToRight, rightToLeft).count, 0);
}

// The desktop's colours change while the program runs: the form in its
// frame, a window no more, follows them as the window it is on X does, the
// credit lines included (they take a colour of their own, from the face).
void TitleBarTest::formInItsFrameFollowsThePalette()
{
    const FramedClient<TForm1> form(new TForm1);
    QWidget &frame = *form->window();
    QVERIFY(&frame != form.get());
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QPalette dark = ProgramPalette("GNOME", "Adwaita:dark", "", light_);
    for (const QPalette &palette : {dark, light_}) {
        QApplication::setPalette(palette);
        const QString state = QStringLiteral("face %1").arg(palette.color(QPalette::Window).name());
        // Qt hands a new palette on to each window as an event.
        QTRY_VERIFY2(form->palette().color(QPalette::Window) == palette.color(QPalette::Window), qPrintable(state));
        for (QLabel *credit : {form->Label19, form->Label20})
            QVERIFY2(credit->palette().color(QPalette::WindowText) == CreditColor(palette),
                     qPrintable(QStringLiteral("%1: %2 is %3, not %4")
                                    .arg(state, credit->objectName(),
                                         credit->palette().color(QPalette::WindowText).name(),
                                         CreditColor(palette).name())));
    }
    // The two differ, so that neither passes by the other's colour.
    QVERIFY(CreditColor(dark) != CreditColor(light_));
}

void TitleBarTest::frameGoesWithItsClient_data()
{
    QTest::addColumn<bool>("box");
    QTest::newRow("a window") << false;
    QTest::newRow("the error box") << true;
}

// Whoever deletes a client deletes only the client: the frame leaves the
// screen with it, and memory once the loop has it.
void TitleBarTest::frameGoesWithItsClient()
{
    QFETCH(bool, box);
    QWidget *client = box ? new ModalMessageBox(QMessageBox::Critical, QStringLiteral("Pellomar"),
                                                QStringLiteral("Invalid floating point operation."), nullptr)
                          : new QWidget(nullptr, Qt::Window);
    if (!box)
        client->setFixedSize(120, 60);
    // The box puts itself in its frame.
    QPointer<QWidget> frame = box ? client->window() : &WindowFor(*client);
    QVERIFY(frame.data() != client);
    QCOMPARE(client->window(), frame.data());
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.data()));
    delete client;
    QVERIFY(!frame.isNull());
    QVERIFY(!frame->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(frame.isNull());
}

int main(int argc, char **argv)
{
    // As the program starts on Wayland without server-side title bars.
    QGuiApplication::setDesktopSettingsAware(false);
    QApplication::setStyle(QStringLiteral("Windows"));
    qputenv("QT_QPA_PLATFORMTHEME", "");
    QApplication application(argc, argv);
    SetOwnTitleBars(true);
    TitleBarTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TitleBarTest.moc"
