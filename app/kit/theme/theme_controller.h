#pragma once

#include "kit/theme/colour/hsl.h"
#include "kit/theme/theme.h"
#include "kit/theme/theme_pack.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Preferences;

enum class ThemeMode { system, light, dark };

// The user's look over the preferences: theme mode, accent, pack and the space-card styling,
// and every seed derived from them. changed() is emitted synchronously on every change.
class ThemeController : public QObject
{
    Q_OBJECT
public:
    // Reads "theme_mode", "accent_color" and "theme.pack"; the space-card keys are read per query.
    // preferences must outlive the controller.
    explicit ThemeController(Preferences& preferences, QObject* parent = nullptr);
    ~ThemeController() override;

    ThemeMode themeMode() const { return m_themeMode; }
    std::optional<QColor> customColor() const { return m_customColor; }
    QString packId() const { return m_packId; }

    QColor seed() const;
    // The accent used while no custom one is set.
    static QColor defaultAccent();
    const ThemePack& pack() const;
    QColor heroSeed() const;
    // Built on first use after a change and kept until the next one (copy what you keep).
    const Theme& lightTheme() const;
    const Theme& darkTheme() const;
    ThemeMode effectiveThemeMode() const;
    // effectiveThemeMode with "system" resolved through the platform brightness.
    Brightness effectiveBrightness() const;
    const Theme& activeTheme() const;

    QColor spaceSeed(const QString& spaceId) const;
    std::optional<QColor> spaceCustom(const QString& spaceId) const;
    std::optional<QString> spaceIconKey(const QString& spaceId) const;
    std::optional<QString> spaceImage(const QString& spaceId) const;

    // Notify, then write; each task completes when the preference is written and fails when the
    // write does (the state has changed by then). Arguments are taken by value: the tasks outlive
    // the caller's temporaries.
    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> setCustomColor(std::optional<QColor> colour);
    QCoro::Task<> setPack(QString id);
    // Write, then notify.
    QCoro::Task<> setSpaceColor(QString spaceId, std::optional<QColor> colour);
    QCoro::Task<> setSpaceIcon(QString spaceId, std::optional<QString> key);
    QCoro::Task<> setSpaceImage(QString spaceId, std::optional<QString> fileName);

    // Where "system" gets its brightness; by default the application palette's window colour as
    // it was when the controller was made, before the app applies its own palette (Qt 6.4 has no
    // colour-scheme hint; offscreen is light). An empty function reads the current palette.
    void setPlatformBrightness(std::function<Brightness()> source);

    static QString modeName(ThemeMode mode);
    // "system", "light", "dark"; anything else reads as system.
    static ThemeMode modeFromName(const QString& name);

    // The preference keys.
    static QString spaceColorKey(const QString& spaceId);
    static QString spaceIconKeyName(const QString& spaceId);
    static QString spaceImageKey(const QString& spaceId);

signals:
    void changed();

private:
    void invalidate();
    // Seeds are composed in double-precision HSL and rounded to bytes once, at the end.
    Hsl seedHsl() const;
    Hsl spaceSeedHsl(const QString& spaceId) const;

    Preferences& m_preferences;
    ThemeMode m_themeMode = ThemeMode::system;
    std::optional<QColor> m_customColor;
    QString m_packId;
    std::function<Brightness()> m_platformBrightness;
    mutable std::optional<Theme> m_light;
    mutable std::optional<Theme> m_dark;
};
