/*
 * Pins down the looks the application can take: the list of theme packs, the themes built from a
 * seed colour or a pack, and what is derived from them for text, components, the palette and the
 * style sheet. Surfaces are compared with literal colours, while accents are recomputed from the
 * seed with the tonal-spot scheme, so a failure tells which half moved. The tests share no state.
 * The last one renders real widgets and needs the QApplication made in main.
 */
#include "kit/theme/app_theme.h"
#include "kit/theme/colour/dynamic_scheme.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_pack.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QColor c(Argb argb) { return toQColor(argb); }

TEST(ThemePacks, SevenPacksInListOrderOnlyMorningPagesLight)
{
    const auto packs = themePacks();
    // Has to stop the test on a mismatch, since the loop indexes ids by pack and a longer list
    // would read past its end.
    ASSERT_EQ(packs.size(), 7u);
    const char* ids[] = {"melvarra", "feltBrass", "venueHaze", "morningPages", "marquee", "greenRoom", "neonGarage"};
    for (size_t i = 0; i < packs.size(); ++i) {
        EXPECT_EQ(packs[i].id, QLatin1String(ids[i]));
        // Index 3 is morningPages, the one light pack; index 0 is the classic pack.
        EXPECT_EQ(packs[i].brightness, i == 3 ? Brightness::light : Brightness::dark) << ids[i];
        // Every pack but the classic one carries all twelve colours.
        EXPECT_EQ(packs[i].surface.has_value(), i != 0);
        EXPECT_EQ(packs[i].outlineVariant.has_value(), i != 0);
    }
    EXPECT_EQ(packs[1].name, QStringLiteral("Felt & Brass"));
    EXPECT_EQ(packs[0].description, QStringLiteral("The classic — follows your light/dark and accent."));
}

// The match is by case and without trimming: "FeltBrass" and " marquee" both end up at melvarra,
// as do an unknown and an empty id. Callers therefore get a usable pack for each of these inputs.
TEST(ThemePacks, LookupIsExactAndFallsBackToTheClassicPack)
{
    struct Case
    {
        QString id;
        QString expected;
    };
    const Case cases[] = {
        {"feltBrass", "feltBrass"}, {"neonGarage", "neonGarage"}, {"FeltBrass", "melvarra"},
        {"feltbrass", "melvarra"},  {"nope", "melvarra"},         {"", "melvarra"},
        {" marquee", "melvarra"},
    };
    for (const Case& t : cases)
        EXPECT_EQ(themePackById(t.id).id, t.expected) << t.id.toStdString();
}

TEST(ThemePacks, ApplyPutsInTheTwelveColoursAndTheInverseSurfaces)
{
    const ThemePack& haze = themePackById(QStringLiteral("venueHaze"));
    // Starting from the pack's own seed gives a complete scheme, so the checks below can tell what
    // apply replaces from what it leaves alone.
    const ColorScheme seeded = AppTheme::classicScheme(haze.seedColor(), Brightness::dark);
    const ColorScheme s = haze.apply(seeded);
    EXPECT_EQ(s.surface, c(0xFF0B101C));
    EXPECT_EQ(s.surfaceDim, c(0xFF070A13));
    EXPECT_EQ(s.surfaceBright, c(0xFF3A465F));
    EXPECT_EQ(s.surfaceContainerLowest, c(0xFF060810));
    EXPECT_EQ(s.surfaceContainerLow, c(0xFF121828));
    EXPECT_EQ(s.surfaceContainer, c(0xFF161D31));
    EXPECT_EQ(s.surfaceContainerHigh, c(0xFF1C2440));
    EXPECT_EQ(s.surfaceContainerHighest, c(0xFF242E4E));
    EXPECT_EQ(s.onSurface, c(0xFFF2E7D4));
    EXPECT_EQ(s.onSurfaceVariant, c(0xFF8E9BB8));
    EXPECT_EQ(s.outline, c(0xFF5F6B85));
    EXPECT_EQ(s.outlineVariant, c(0xFF232C45));
    // The inverse pair reuses pack colours: inverseSurface equals onSurface, and onInverseSurface
    // equals surfaceContainerLow, 0xFF121828.
    EXPECT_EQ(s.inverseSurface, c(0xFFF2E7D4));
    EXPECT_EQ(s.onInverseSurface, c(0xFF121828));
    // Accents stay as seeded; the tint stays transparent.
    EXPECT_EQ(s.primary, seeded.primary);
    EXPECT_EQ(s.tertiaryContainer, seeded.tertiaryContainer);
    EXPECT_EQ(s.error, seeded.error);
    EXPECT_EQ(s.surfaceTint.alpha(), 0);
    // The classic pack changes nothing.
    EXPECT_EQ(themePackById(QStringLiteral("melvarra")).apply(seeded), seeded);
}

// The neutral surfaces are fixed values for each brightness, whereas the accents follow the seed.
// Checking both in one theme shows that replacing the surfaces did not disturb the accents.
TEST(AppTheme, ClassicLooksKeepTheSeededAccentsOnNeutralSurfaces)
{
    struct Case
    {
        Brightness brightness;
        Argb surface, lowest, onSurface, inverseSurface, onInverseSurface;
    };
    // In the dark row onSurface and inverseSurface are the same colour, 0xFFECEDF0; in the light
    // row they differ.
    const Case cases[] = {
        {Brightness::light, 0xFFFAFAFB, 0xFFFFFFFF, 0xFF1A1B1E, 0xFF2F3033, 0xFFF1F1F4},
        {Brightness::dark, 0xFF0E0F12, 0xFF0A0B0D, 0xFFECEDF0, 0xFFECEDF0, 0xFF17181B},
    };
    const QColor seed = c(0xFF4D7CFE);
    for (const Case& t : cases) {
        const bool dark = t.brightness == Brightness::dark;
        const Theme theme = dark ? AppTheme::dark(seed) : AppTheme::light(seed);
        // The seed is written out again as an Argb for the reference scheme, so it must change
        // together with the QColor above.
        const auto scheme = colour::DynamicScheme::tonalSpot(colour::Hct(0xFF4D7CFE), dark);
        EXPECT_EQ(theme.brightness, t.brightness);
        EXPECT_EQ(theme.colors.surface, c(t.surface));
        EXPECT_EQ(theme.colors.surfaceContainerLowest, c(t.lowest));
        EXPECT_EQ(theme.colors.onSurface, c(t.onSurface));
        EXPECT_EQ(theme.colors.inverseSurface, c(t.inverseSurface));
        EXPECT_EQ(theme.colors.onInverseSurface, c(t.onInverseSurface));
        EXPECT_EQ(theme.colors.surfaceTint.alpha(), 0);
        EXPECT_EQ(theme.scaffoldBackground, theme.colors.surface);
        EXPECT_EQ(theme.colors.primary, c(scheme.argb(colour::Role::primary)));
        EXPECT_EQ(theme.colors.onPrimaryContainer, c(scheme.argb(colour::Role::onPrimaryContainer)));
        EXPECT_EQ(theme.colors.inversePrimary, c(scheme.argb(colour::Role::inversePrimary)));
    }
}

// No brightness is passed in, so it has to come from the pack. One light and one dark pack cover
// both directions.
TEST(AppTheme, APackThemeTakesThePackBrightnessAndSurfaces)
{
    const Theme morning = AppTheme::fromPack(themePackById(QStringLiteral("morningPages")));
    EXPECT_EQ(morning.brightness, Brightness::light);
    EXPECT_EQ(morning.colors.surfaceContainerLowest, c(0xFFFFFFFF));
    EXPECT_EQ(morning.colors.surface, c(0xFFF6F3EC));
    // The seed expected of morningPages, spelled out so that a changed pack seed fails here. The
    // false asks for the light scheme.
    const auto seeded = colour::DynamicScheme::tonalSpot(colour::Hct(0xFF47705C), false);
    EXPECT_EQ(morning.colors.primary, c(seeded.argb(colour::Role::primary)));

    const Theme neon = AppTheme::fromPack(themePackById(QStringLiteral("neonGarage")));
    EXPECT_EQ(neon.brightness, Brightness::dark);
    EXPECT_EQ(neon.colors.surfaceContainerHigh, c(0xFF2B1D4F));
    // The card has the pack's own surfaceContainerHigh, which shows that the component table is
    // built after the pack's surfaces are in place.
    EXPECT_EQ(neon.components.card.background, c(0xFF2B1D4F));
    EXPECT_EQ(neon.components.bottomSheet.background, c(0xFF1D1233));
}

// Each row gives size, weight and letter spacing. Comparison is exact, so the scale must hold
// these very numbers and not results of a calculation that rounds.
TEST(AppTheme, TypeScaleIsThe2021ScaleWithTheHeavierHeadings)
{
    const Theme theme = AppTheme::light(c(0xFF4D7CFE));
    struct Case
    {
        const char* name;
        TextStyle style;
        double size;
        int weight;
        double spacing;
    };
    const TypeScale& t = theme.text;
    const Case cases[] = {
        {"displayLarge", t.displayLarge, 57, 800, -1.5},    {"displayMedium", t.displayMedium, 45, 800, -1.0},
        {"displaySmall", t.displaySmall, 36, 700, -0.5},    {"headlineLarge", t.headlineLarge, 32, 400, 0},
        {"headlineMedium", t.headlineMedium, 28, 700, -0.5}, {"headlineSmall", t.headlineSmall, 24, 700, -0.3},
        {"titleLarge", t.titleLarge, 22, 700, -0.2},        {"titleMedium", t.titleMedium, 16, 600, 0.15},
        {"titleSmall", t.titleSmall, 14, 500, 0.1},         {"bodyLarge", t.bodyLarge, 16, 400, 0.5},
        {"bodyMedium", t.bodyMedium, 14, 400, 0.25},        {"bodySmall", t.bodySmall, 12, 400, 0.4},
        {"labelLarge", t.labelLarge, 14, 600, 0.1},         {"labelMedium", t.labelMedium, 12, 500, 0.5},
        {"labelSmall", t.labelSmall, 11, 500, 0.5},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.style.size, k.size) << k.name;
        EXPECT_EQ(k.style.weight, k.weight) << k.name;
        EXPECT_EQ(k.style.letterSpacing, k.spacing) << k.name;
        // Each style carries the scheme's text colour, so the type scale depends on the colours
        // being settled first.
        EXPECT_EQ(k.style.color, theme.colors.onSurface) << k.name;
    }
    const QFont f = t.titleMedium.font();
    EXPECT_EQ(f.family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(f.pixelSize(), 16);
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    // 0.15 × 64 is 9.6, so the font holds 9/64 or 10/64, and both lie within one step of 0.15.
    EXPECT_NEAR(f.letterSpacing(), 0.15, 1.0 / 64); // QFont keeps 1/64 px
}

// Compares components with roles of the same theme instead of literal colours, so a new palette
// leaves this test alone. Only a changed role, radius or padding breaks it.
TEST(AppTheme, ComponentTableFollowsTheScheme)
{
    const Theme theme = AppTheme::dark(c(0xFF4D7CFE));
    const ComponentStyles& k = theme.components;
    const ColorScheme& s = theme.colors;
    EXPECT_EQ(k.snackBar.radius, 14);
    EXPECT_EQ(k.snackBar.inset, 16);
    EXPECT_EQ(k.dialog.radius, 28);
    EXPECT_EQ(k.bottomSheet.background, s.surfaceContainerLow);
    EXPECT_EQ(k.bottomSheet.topRadius, 28);
    EXPECT_EQ(k.popupMenu.background, s.surfaceContainerHigh);
    EXPECT_EQ(k.popupMenu.radius, 16);
    EXPECT_EQ(k.card.background, s.surfaceContainerHigh);
    EXPECT_EQ(k.card.radius, 24);
    EXPECT_EQ(k.chip.background, s.surfaceContainerHighest);
    EXPECT_EQ(k.chip.selectedBackground, s.primaryContainer);
    EXPECT_EQ(k.textField.fill, s.surfaceContainerHighest);
    EXPECT_EQ(k.textField.focusedBorder, s.primary);
    // QMarginsF takes left, top, right, bottom: 22 at the sides, 15 above and below.
    EXPECT_EQ(k.filledButton.padding, QMarginsF(22, 15, 22, 15));
    EXPECT_EQ(k.outlinedButton.border, s.outlineVariant);
    // QColor::rgb() reports an opaque value whatever the alpha, so the hue and the transparency
    // are checked separately. Half of 255 is 127.5, which rounds to 128.
    EXPECT_EQ(k.divider.color.rgb(), s.outlineVariant.rgb());
    EXPECT_EQ(k.divider.color.alpha(), 128);
    EXPECT_EQ(k.slider.overlay.alpha(), 31); // 12 % of 255
    EXPECT_EQ(k.appBar.background.alpha(), 0);
    EXPECT_EQ(k.appBar.foreground, s.onSurface);
}

TEST(AppTheme, PaletteCarriesTheRolesForStandardWidgets)
{
    const Theme theme = AppTheme::dark(c(0xFF4D7CFE));
    const QPalette p = theme.palette();
    // The colour group is named because the Disabled group holds different values, as the last
    // checks show.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), theme.colors.surface);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), theme.colors.onSurface);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), theme.colors.primary);
    EXPECT_EQ(p.color(QPalette::Active, QPalette::PlaceholderText), theme.colors.onSurfaceVariant);
    // Disabled text is the on-surface colour at 38 %.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text).rgb(), theme.colors.onSurface.rgb());
    // 0.38 × 255 is 96.9, rounded to 97.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text).alpha(), 97);
}

// Samples the middle of a widget rendered offscreen.
QColor centre(QWidget& w)
{
    w.resize(160, 60);
    // grab() renders a widget that was never shown. The image can be larger than the widget on a
    // scaled screen, so the middle is taken from the image's own size.
    const QImage image = w.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(AppTheme, StyleSheetPaintsButtonsAndFieldsInTheirRoles)
{
    // One light theme from a seed and one dark theme from a pack, so the sheet is tried with both
    // ways of building a theme.
    for (const Theme& theme : {AppTheme::light(c(0xFF4D7CFE)), AppTheme::fromPack(themePackById(QStringLiteral("neonGarage")))}) {
        QWidget host;
        // Qt matches property selectors when it polishes a widget, so dynamic properties are set
        // before anything is rendered.
        host.setProperty(kAppLookProperty, true);
        host.setStyleSheet(theme.styleSheet());
        // The widgets have no text, so the middle pixel shows the fill and not part of a letter.
        QPushButton filled(&host);
        QPushButton outlined(&host);
        outlined.setProperty("variant", QStringLiteral("outlined"));
        QLineEdit field(&host);
        // The palette supplies the window colour that shows wherever the style sheet paints
        // nothing.
        host.setPalette(theme.palette());
        EXPECT_EQ(centre(filled).rgb(), theme.colors.primary.rgb());
        EXPECT_EQ(centre(field).rgb(), theme.colors.surfaceContainerHighest.rgb());
        // Outlined buttons are see-through: the host's window colour shows.
        EXPECT_NE(centre(outlined).rgb(), theme.colors.primary.rgb());
    }
}

} // namespace
