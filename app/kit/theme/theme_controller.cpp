/*
 * Keeps the mode, accent and pack in memory, loaded once from the preferences, and derives seeds
 * and themes from them on demand. Space styling is not held here but read from the preferences at
 * each query. That difference sets the order in the setters: the first three change memory, notify
 * and then write, while the space setters write first. Themes are cached until the accent or pack
 * changes. The classic pack follows accent and mode; other packs bring their own.
 */
#include "kit/theme/theme_controller.h"

#include "core/preferences.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/colour/seed_ops.h"
#include "kit/theme/qt_colour.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Changing one of these keys would orphan the values users have already stored.
const QString kModeKey = QStringLiteral("theme_mode");
const QString kAccentKey = QStringLiteral("accent_color");
const QString kPackKey = QStringLiteral("theme.pack");
constexpr Argb kDefaultAccent = 0xFF4D7CFE;

// A colour preference: the 32-bit ARGB value; any other stored form reads as none.
std::optional<QColor> readColour(const Preferences& preferences, const QString& key)
{
    const std::optional<qint64> v = preferences.getInt(key);
    if (!v || *v < -0x80000000LL || *v > 0xFFFFFFFFLL)
        return std::nullopt;
    // The range admits both the signed and the unsigned reading of 32 bits: −11698946 and
    // 4283268350 both become 0xFF4D7CFE.
    return toQColor(Argb(quint32(*v)));
}

Brightness paletteBrightness()
{
    // Without a QGuiApplication there is no palette to ask.
    if (!qGuiApp)
        return Brightness::light;
    // Lightness runs 0 … 255; 127 counts as dark, 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

} // namespace

ThemeController::ThemeController(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences)
{
    m_themeMode = modeFromName(preferences.getString(kModeKey).value_or(QString()));
    m_customColor = readColour(preferences, kAccentKey);
    // The id is kept as stored, even if no pack has it; pack() then answers with the classic one.
    m_packId = preferences.getString(kPackKey).value_or(QLatin1String(classicPackId));
    // Read now, before the app's own palette replaces the platform's.
    const Brightness platform = paletteBrightness();
    // Captures the value, not the call, so a later palette change does not alter the answer.
    m_platformBrightness = [platform] { return platform; };
}

ThemeController::~ThemeController() = default;

QString ThemeController::modeName(ThemeMode mode)
{
    // This text is what gets stored, so it must stay the inverse of modeFromName.
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode ThemeController::modeFromName(const QString& name)
{
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

QString ThemeController::spaceColorKey(const QString& spaceId) { return QStringLiteral("home.cardColor.") + spaceId; }
QString ThemeController::spaceIconKeyName(const QString& spaceId) { return QStringLiteral("home.cardIcon.") + spaceId; }
QString ThemeController::spaceImageKey(const QString& spaceId) { return QStringLiteral("home.cardImage.") + spaceId; }

Hsl ThemeController::seedHsl() const
{
    // The default accent is used as it is; a custom one is band-clamped.
    if (m_customColor)
        return bandClamp(Hsl::fromArgb(toArgb(*m_customColor)));
    return Hsl::fromArgb(kDefaultAccent);
}

QColor ThemeController::defaultAccent() { return toQColor(kDefaultAccent); }

QColor ThemeController::seed() const { return toQColor(seedHsl().toArgb()); }

const ThemePack& ThemeController::pack() const { return themePackById(m_packId); }

// A pack's seed is used as it is; only a custom accent goes through bandClamp.
QColor ThemeController::heroSeed() const { return pack().isClassic() ? seed() : pack().seedColor(); }

const Theme& ThemeController::lightTheme() const
{
    // An empty slot means out of date. With a non-classic pack both getters build from the pack
    // alone, so activeTheme() gets the pack's look from either slot.
    if (!m_light)
        m_light = pack().isClassic() ? AppTheme::light(seed()) : AppTheme::fromPack(pack());
    return *m_light;
}

const Theme& ThemeController::darkTheme() const
{
    if (!m_dark)
        m_dark = pack().isClassic() ? AppTheme::dark(seed()) : AppTheme::fromPack(pack());
    return *m_dark;
}

ThemeMode ThemeController::effectiveThemeMode() const
{
    if (pack().isClassic())
        return m_themeMode;
    // A pack fixes the mode. The user's choice stays in m_themeMode and applies again once the
    // classic pack is back.
    return pack().brightness == Brightness::light ? ThemeMode::light : ThemeMode::dark;
}

Brightness ThemeController::effectiveBrightness() const
{
    switch (effectiveThemeMode()) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    // Asked afresh each time. Neither cached theme depends on the answer, so a platform change
    // needs no invalidate().
    return m_platformBrightness();
}

const Theme& ThemeController::activeTheme() const
{
    return effectiveBrightness() == Brightness::light ? lightTheme() : darkTheme();
}

void ThemeController::setPlatformBrightness(std::function<Brightness()> source)
{
    // An empty function is replaced here, so effectiveBrightness() can call the member without
    // checking it.
    m_platformBrightness = source ? std::move(source) : [] { return paletteBrightness(); };
}

Hsl ThemeController::spaceSeedHsl(const QString& spaceId) const
{
    const ThemePack& p = pack();
    if (p.isClassic()) {
        // A stored colour wins over the derived one and is clamped but not deepened.
        if (const std::optional<QColor> stored = spaceCustom(spaceId))
            return bandClamp(Hsl::fromArgb(toArgb(*stored)));
        // With the default accent the hue is about 224: studio gets 294, live 154, and tools 374,
        // which wraps to 14.
        const Hsl s = seedHsl();
        if (spaceId == QLatin1String("studio"))
            return deepen(hueShift(s, 70));
        if (spaceId == QLatin1String("live"))
            return deepen(hueShift(s, -70));
        if (spaceId == QLatin1String("tools"))
            return deepen(hueShift(s, 150));
        // Goes through the whole lookup for live, so a colour stored for live carries over to
        // mySongs.
        if (spaceId == QLatin1String("mySongs"))
            return spaceSeedHsl(QStringLiteral("live"));
        // No branch names songs, so it yields its stored colour or the plain accent, which is then
        // turned by 40 degrees. The recursion ends there.
        if (spaceId == QLatin1String("covers"))
            return deepen(hueShift(spaceSeedHsl(QStringLiteral("songs")), 40));
        return s;
    }
    // Packs ignore the stored space colours.
    const Hsl ps = Hsl::fromArgb(p.seed);
    if (spaceId == QLatin1String("studio"))
        return deepen(hueShift(ps, 40));
    if (spaceId == QLatin1String("live"))
        return deepen(hueShift(ps, -40));
    if (spaceId == QLatin1String("tools"))
        return deepen(hueShift(ps, 80));
    if (spaceId == QLatin1String("mySongs"))
        return spaceSeedHsl(QStringLiteral("live"));
    // Here songs is already deepened, so covers is deepened twice: before clamping, saturation
    // falls to 0.7225 and lightness to 0.6724 of the pack seed's.
    if (spaceId == QLatin1String("covers"))
        return deepen(hueShift(spaceSeedHsl(QStringLiteral("songs")), 25));
    return deepen(ps);
}

QColor ThemeController::spaceSeed(const QString& spaceId) const { return toQColor(spaceSeedHsl(spaceId).toArgb()); }

std::optional<QColor> ThemeController::spaceCustom(const QString& spaceId) const
{
    return readColour(m_preferences, spaceColorKey(spaceId));
}

std::optional<QString> ThemeController::spaceIconKey(const QString& spaceId) const
{
    return m_preferences.getString(spaceIconKeyName(spaceId));
}

std::optional<QString> ThemeController::spaceImage(const QString& spaceId) const
{
    return m_preferences.getString(spaceImageKey(spaceId));
}

void ThemeController::invalidate()
{
    // Destroys both themes, so references handed out by lightTheme(), darkTheme() or activeTheme()
    // are dead from here on.
    m_light.reset();
    m_dark.reset();
}

QCoro::Task<> ThemeController::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        co_return;
    // No invalidate(): the mode only selects between the two themes and goes into neither.
    m_themeMode = mode;
    emit changed();
    co_await m_preferences.setString(kModeKey, modeName(mode));
}

QCoro::Task<> ThemeController::setCustomColor(std::optional<QColor> colour)
{
    // The round trip through ARGB drops precision beyond 8 bits, so memory holds the same colour a
    // restart would read back.
    m_customColor = colour ? std::optional(toQColor(toArgb(*colour))) : std::nullopt;
    // Must come before changed(), or listeners would fetch themes built from the old accent.
    invalidate();
    emit changed();
    if (colour)
        co_await m_preferences.setInt(kAccentKey, qint64(toArgb(*colour)));
    else
        co_await m_preferences.remove(kAccentKey);
}

QCoro::Task<> ThemeController::setPack(QString id)
{
    // Resolved first, so an unknown id is compared and stored as the classic one.
    const QString resolved = themePackById(id).id;
    if (resolved == m_packId)
        co_return;
    m_packId = resolved;
    invalidate();
    emit changed();
    co_await m_preferences.setString(kPackKey, resolved);
}

QCoro::Task<> ThemeController::setSpaceColor(QString spaceId, std::optional<QColor> colour)
{
    // Listeners read the space colour back from the preferences, so the write has to finish before
    // changed(). A failed write leaves the coroutine early, without the signal.
    if (colour)
        co_await m_preferences.setInt(spaceColorKey(spaceId), qint64(toArgb(*colour)));
    else
        co_await m_preferences.remove(spaceColorKey(spaceId));
    // Runs after the wait and uses this, so the controller must live until the task is done.
    emit changed();
}

QCoro::Task<> ThemeController::setSpaceIcon(QString spaceId, std::optional<QString> key)
{
    if (key)
        co_await m_preferences.setString(spaceIconKeyName(spaceId), *key);
    else
        co_await m_preferences.remove(spaceIconKeyName(spaceId));
    emit changed();
}

QCoro::Task<> ThemeController::setSpaceImage(QString spaceId, std::optional<QString> fileName)
{
    // Only the name is stored or removed; the image file itself is not touched here.
    if (fileName)
        co_await m_preferences.setString(spaceImageKey(spaceId), *fileName);
    else
        co_await m_preferences.remove(spaceImageKey(spaceId));
    emit changed();
}
