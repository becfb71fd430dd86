// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopPalette.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Splits XDG_CURRENT_DESKTOP at colons after lowering it, so `name` must be lowercase and match a
// whole entry: "ubuntu:GNOME" gives "ubuntu" and "gnome", and matches "gnome". An unset variable
// matches nothing.
bool DesktopIs(const char *name)
{
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower().split(':');
    return desktops.contains(QByteArray(name));
}

// The core colours of a scheme; the 3-D shades follow from the face colour,
// as Qt's own palette does.
struct Scheme {
    QColor window, windowText, base, text, button, buttonText, highlight, highlightedText;
};

QPalette PaletteOf(const Scheme &s)
{
    // Qt's constructor from a button and a window colour fills every group and derives the 3-D
    // shades from the button colour. The loop below overrides only Active and Inactive, so
    // Disabled keeps the derived colours except those set after it.
    QPalette palette(s.button, s.window);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, s.windowText);
        palette.setColor(group, QPalette::Base, s.base);
        palette.setColor(group, QPalette::Text, s.text);
        palette.setColor(group, QPalette::ButtonText, s.buttonText);
        palette.setColor(group, QPalette::Highlight, s.highlight);
        palette.setColor(group, QPalette::HighlightedText, s.highlightedText);
        palette.setColor(group, QPalette::PlaceholderText, s.text);
        // Lighter by 10 percent: white stays white, and (200,200,200) becomes about (220,220,220).
        palette.setColor(group, QPalette::AlternateBase, s.base.lighter(110));
    }
    // Disabled text halfway to the face colour; disabled fields on the face.
    auto halfway = [](const QColor &a, const QColor &b) {
        // Averages each channel with integer division. Breeze Light's text (35,38,41) and window
        // (239,240,241) give (137,139,141).
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    };
    palette.setColor(QPalette::Disabled, QPalette::WindowText, halfway(s.windowText, s.window));
    palette.setColor(QPalette::Disabled, QPalette::Text, halfway(s.text, s.window));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, halfway(s.buttonText, s.button));
    // Disabled fields take the window's face rather than the field colour.
    palette.setColor(QPalette::Disabled, QPalette::Base, s.window);
    return palette;
}

// What Qt's GTK theme makes of Adwaita-dark.
QPalette AdwaitaDark()
{
    // The colours follow Scheme's declaration order: window, windowText, base, text, button,
    // buttonText, highlight, highlightedText.
    QPalette palette = PaletteOf({QColor(0x32, 0x32, 0x32), QColor(0xf0, 0xf0, 0xf0), QColor(0x24, 0x24, 0x24),
                                  QColor(0xf0, 0xf0, 0xf0), QColor(0x32, 0x32, 0x32), QColor(0xf0, 0xf0, 0xf0),
                                  QColor(0x30, 0x8c, 0xc6), QColor(0xf0, 0xf0, 0xf0)});
    // These fixed shades replace the ones the constructor derived from the button colour, in all
    // three groups.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Light, QColor(0x4b, 0x4b, 0x4b));
        palette.setColor(group, QPalette::Midlight, QColor(0x2a, 0x2a, 0x2a));
        palette.setColor(group, QPalette::Mid, QColor(0x26, 0x26, 0x26));
        palette.setColor(group, QPalette::Dark, QColor(0x21, 0x21, 0x21));
        palette.setColor(group, QPalette::Shadow, QColor(0x19, 0x19, 0x19));
        palette.setColor(group, QPalette::Link, QColor(0x30, 0x8c, 0xc6));
    }
    // A fixed grey replaces the halfway colours that PaletteOf gave disabled text.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x82, 0x82, 0x82));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x82, 0x82, 0x82));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x82, 0x82, 0x82));
    return palette;
}

bool NamesDarkTheme(const QString &theme)
{
    // "Adwaita:dark", "Adwaita-dark", "Yaru-dark".
    const QString lower = theme.toLower();
    // The -dark test looks only before the first colon, so "Yaru-dark:compact" counts as dark,
    // while "Adwaita" or an empty GTK_THEME does not.
    return lower.endsWith(QLatin1String(":dark")) || lower.section(QLatin1Char(':'), 0, 0).endsWith(QLatin1String("-dark"));
}

constexpr QLatin1StringView kPortalService("org.freedesktop.portal.Desktop");
constexpr QLatin1StringView kPortalPath("/org/freedesktop/portal/desktop");
constexpr QLatin1StringView kPortalSettings("org.freedesktop.portal.Settings");
constexpr QLatin1StringView kAppearance("org.freedesktop.appearance");
constexpr QLatin1StringView kColorScheme("color-scheme");

// The portal's color-scheme: 1 prefers dark. Read answers it as a variant
// in a variant.
bool PrefersDark(QVariant scheme)
{
    // Unwraps any depth of nested variants until a plain value is left.
    while (scheme.canConvert<QDBusVariant>())
        scheme = scheme.value<QDBusVariant>().variant();
    // Any other number, or a value that does not convert (which gives 0), counts as not dark.
    return scheme.toUInt() == 1;
}

// Not started for the question: only a portal that already runs is asked.
bool PortalPrefersDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Any missing piece (no bus, no bus interface, no registered portal) means light, and no call
    // is made.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kPortalService))
        return false;
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << QString(kAppearance) << QString(kColorScheme);
    // Blocks for 200 ms at most. A timeout or an error reply is not a ReplyMessage, so it also
    // means light.
    const QDBusMessage reply = bus.call(read, QDBus::Block, 200);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return PrefersDark(reply.arguments().first());
}

std::optional<QPalette> GnomePalette()
{
    // GTK_THEME is tested first; when it names a dark theme the bus is never touched.
    if (NamesDarkTheme(qEnvironmentVariable("GTK_THEME")) || PortalPrefersDark())
        return AdwaitaDark();
    return std::nullopt;
}

bool OnGnome()
{
    return DesktopIs("gnome") || DesktopIs("unity") || DesktopIs("x-cinnamon") || DesktopIs("budgie");
}

// kdeglobals, the user's own first, then the system's.
std::optional<QPalette> PlasmaPalette()
{
    // Returns nothing when no kdeglobals exists at all. In that case the palette Qt already has is
    // left as it is, rather than set to Breeze Light.
    const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (files.isEmpty())
        return std::nullopt;
    // Each colour is looked up file by file, and the first file that has the key with at least
    // three parts wins. A fourth part is ignored, and a part that is not a number reads as 0.
    auto color = [&](const char *group, const char *key, QColor fallback) {
        for (const QString &file : files) {
            QSettings settings(file, QSettings::IniFormat);
            // The key "Colors:Window/BackgroundNormal" reads the group [Colors:Window]. A value
            // such as "61,174,233" comes back as a list of three strings.
            const QStringList rgb = settings.value(QStringLiteral("Colors:%1/%2").arg(QLatin1String(group), QLatin1String(key))).toStringList();
            if (rgb.size() >= 3)
                return QColor(rgb[0].trimmed().toInt(), rgb[1].trimmed().toInt(), rgb[2].trimmed().toInt());
        }
        return fallback;
    };
    // Each group to its roles as Qt's own KDE theme maps them; Breeze
    // Light's colours where the scheme leaves a role out, as KDE's own
    // programs take them.
    Scheme scheme;
    scheme.window = color("Window", "BackgroundNormal", QColor(239, 240, 241));
    scheme.windowText = color("Window", "ForegroundNormal", QColor(35, 38, 41));
    scheme.base = color("View", "BackgroundNormal", QColor(255, 255, 255));
    scheme.text = color("View", "ForegroundNormal", QColor(35, 38, 41));
    scheme.button = color("Button", "BackgroundNormal", QColor(252, 252, 252));
    scheme.buttonText = color("Button", "ForegroundNormal", QColor(35, 38, 41));
    scheme.highlight = color("Selection", "BackgroundNormal", QColor(61, 174, 233));
    scheme.highlightedText = color("Selection", "ForegroundNormal", QColor(255, 255, 255));
    return PaletteOf(scheme);
}

} // namespace

// Reads the desktop's colours again when it says they changed.
class DesktopPaletteFollower : public QObject {
    Q_OBJECT

public:
    DesktopPaletteFollower(QObject &owner, const QPalette &light);
    void Refresh();
    void Apply(const QPalette &palette);

public slots:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QPalette light_;
};

std::optional<QPalette> DesktopPalette()
{
    // A platform theme chosen by the user wins, and its palette is left to Qt.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return std::nullopt;
    // Plasma is tested before the GNOME family, for a desktop list that names both.
    if (DesktopIs("kde"))
        return PlasmaPalette();
    if (OnGnome())
        return GnomePalette();
    return std::nullopt;
}

// Parented to `owner`, so the follower and everything it holds go with the Qt application.
DesktopPaletteFollower::DesktopPaletteFollower(QObject &owner, const QPalette &light) : QObject(&owner), light_(light)
{
}

void DesktopPaletteFollower::Refresh()
{
    // When the desktop no longer says anything, the palette returns to the one the program started
    // with.
    Apply(DesktopPalette().value_or(light_));
}

void DesktopPaletteFollower::Apply(const QPalette &palette)
{
    // Skips setPalette when nothing differs, since setting it sends a palette change through the
    // application's widgets.
    if (palette != QApplication::palette())
        QApplication::setPalette(palette);
}

// The signal brings the new value: no need to ask the portal again.
void DesktopPaletteFollower::SettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // Every other setting the portal announces is ignored.
    if (group == kAppearance && key == kColorScheme)
        Apply(PrefersDark(value.variant()) ? AdwaitaDark() : light_);
}

void FollowDesktopPalette(QObject &owner, const QPalette &light)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return;
    DesktopPaletteFollower *follower = nullptr;
    if (DesktopIs("kde")) {
        // KDE writes the file anew and renames it over the old one: the
        // folder sees that, the file an edit in place. Other programs
        // write to the folder too; their files leave kdeglobals' times alone.
        follower = new DesktopPaletteFollower(owner, light);
        // The watcher is the follower's child; the connections below use the follower as their
        // context, so they end with it.
        auto *watcher = new QFileSystemWatcher(follower);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString file = folder + QStringLiteral("/kdeglobals");
        watcher->addPath(folder);
        watcher->addPath(file);
        // Both the modification time and the metadata change time are compared, so a rename that
        // keeps the modification time still counts.
        const auto times = [file] {
            const QFileInfo info(file);
            return std::pair(info.lastModified(), info.metadataChangeTime());
        };
        // Shared by the two connections, which copy the function.
        auto seen = std::make_shared<decltype(times())>(times());
        auto changed = [follower, watcher, file, times, seen](const QString &path) {
            // A change to the file itself always refreshes. A change to the folder refreshes only
            // when kdeglobals' times differ from the last ones seen.
            if (path != file && times() == *seen)
                return;
            *seen = times();
            // When the file is no longer among the watched ones, as after it was replaced, it is
            // watched again.
            if (!watcher->files().contains(file))
                watcher->addPath(file);
            follower->Refresh();
        };
        QObject::connect(watcher, &QFileSystemWatcher::fileChanged, follower, changed);
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, follower, changed);
    } else if (OnGnome() && !NamesDarkTheme(qEnvironmentVariable("GTK_THEME"))) {
        follower = new DesktopPaletteFollower(owner, light);
        // The string-based slot connection needs the Q_OBJECT slot declared above, with this exact
        // signature.
        QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kPortalSettings,
                                              QStringLiteral("SettingChanged"), follower,
                                              SLOT(SettingChanged(QString, QString, QDBusVariant)));
    }
    // What changed since the start read it.
    if (follower)
        follower->Refresh();
}

#include "DesktopPalette.moc"
