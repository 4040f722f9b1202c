#pragma once

#include "features/shell/spaces_bar.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_pack.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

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

// The pictures at the smallest window the program allows: their state is "small"
// (build/ui-review/<area>-<screen>-small-<look>.png), drawn in kClassicLooks. Home and a space's
// home page lie above the spaces bar, so they get the window less the bar; a page pushed over
// the shell gets the whole window.
inline constexpr char kSmallState[] = "small";
inline constexpr QSize kSmallSpacePage{kSmallestWindow.width(), kSmallestWindow.height() - SpacesBar::kBaseHeight};
inline constexpr QSize kSmallPage = kSmallestWindow;

// Where the shell's create button reaches into a space's page of this size, in the page's
// coordinates: it rises from the bar under the page into the page's bottom edge.
inline QRect createButtonOverPage(QSize page)
{
    return SpacesBar::createButtonRect(page.width()).translated(0, page.height());
}

// The part of w that shows, in its window's coordinates: clipped by every widget above it (a
// scroll area's viewport among them).
inline QRect shownRect(const QWidget* w)
{
    QRect shown(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow())
            return shown & p->rect();
        shown &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    }
    return shown;
}
