#pragma once

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_pack.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QColor>
#include <QString>

// One look a review picture is drawn in: its name in the picture's file name
// (build/ui-review/<area>-<screen>-<state>-<look>.png), the theme pack and the brightness.
struct ReviewLook {
    const char* name;
    const char* pack;
    ThemeMode mode;
};

inline constexpr ReviewLook kClassicLight{"classic-light", "melvarra", ThemeMode::light};
inline constexpr ReviewLook kClassicDark{"classic-dark", "melvarra", ThemeMode::dark};
inline constexpr ReviewLook kMorningPages{"morningPages", "morningPages", ThemeMode::dark};
inline constexpr ReviewLook kNeonGarage{"neonGarage", "neonGarage", ThemeMode::light};

// The sets the areas draw their pictures in.
inline constexpr ReviewLook kClassicLooks[] = {kClassicLight, kClassicDark};
inline constexpr ReviewLook kClassicAndNeonLooks[] = {kClassicLight, kClassicDark, kNeonGarage};
inline constexpr ReviewLook kAllLooks[] = {kClassicLight, kClassicDark, kMorningPages, kNeonGarage};

// The look's theme made straight from the theme tables (the classic pack with the default accent),
// for pictures drawn without a theme controller.
inline Theme reviewTheme(const ReviewLook& look)
{
    const QString pack = QString::fromLatin1(look.pack);
    if (pack != QLatin1String("melvarra"))
        return AppTheme::fromPack(themePackById(pack));
    const QColor accent = QColor::fromRgba(0xFF4D7CFE);
    return look.mode == ThemeMode::dark ? AppTheme::dark(accent) : AppTheme::light(accent);
}

// Switches the controller to the look and the whole app to the controller's theme, as the root
// application does.
inline void applyReviewLook(ThemeController& theme, const ReviewLook& look)
{
    await(theme.setPack(QString::fromLatin1(look.pack)));
    await(theme.setThemeMode(look.mode));
    UiTheme::instance().setTheme(theme.activeTheme());
}
