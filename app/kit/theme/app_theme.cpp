/*
 * Turns a seed colour or a theme pack into a finished Theme. light, dark and fromPack all end in
 * build, which makes the classic scheme, lets a pack that is not classic rewrite it, and only then
 * derives the text and component styles. That order matters, because the styles copy colours out
 * of the scheme and would otherwise miss the pack's changes. The classic scheme itself joins two
 * sources: accents generated from the seed and fixed neutral tables. Nothing is cached here, so
 * each call computes the theme again.
 */
#include "kit/theme/app_theme.h"

#include "kit/theme/colour/dynamic_scheme.h"
#include "kit/theme/qt_colour.h"

namespace {

using colour::Role;

// The classic look's neutral surfaces, so that only the accents carry the seed's hue.
struct Neutrals
{
    // The two tables below fill these fields by position, and since they all have the same type, a
    // reordered or inserted field would shift colours without a compile error.
    Argb surface, surfaceDim, surfaceBright, lowest, low, container, high, highest, onSurface, onSurfaceVariant,
        outline, outlineVariant, inverseSurface, onInverseSurface;
};
// From lowest to highest the containers get darker here, from white to 0xFFE3E4E9, while the dark
// table runs the other way and gets lighter.
constexpr Neutrals kLightNeutrals{0xFFFAFAFB, 0xFFDBDCE0, 0xFFFCFCFD, 0xFFFFFFFF, 0xFFF4F5F7,
                                  0xFFEFF0F3, 0xFFE9EAEE, 0xFFE3E4E9, 0xFF1A1B1E, 0xFF45474D,
                                  0xFF75777F, 0xFFC5C7CE, 0xFF2F3033, 0xFFF1F1F4};
// Some dark entries share a value on purpose of the table's shape: surfaceDim equals lowest, and
// inverseSurface equals onSurface. Changing one of a pair does not change the other.
constexpr Neutrals kDarkNeutrals{0xFF0E0F12, 0xFF0A0B0D, 0xFF383B41, 0xFF0A0B0D, 0xFF16171B,
                                 0xFF1A1C20, 0xFF202226, 0xFF272A2F, 0xFFECEDF0, 0xFFA6A9B1,
                                 0xFF61646C, 0xFF2E3036, 0xFFECEDF0, 0xFF17181B};

ColorScheme tonalSpotScheme(QColor seed, Brightness brightness)
{
    // No contrast level is passed, so the default in the declaration of tonalSpot applies.
    const auto scheme = colour::DynamicScheme::tonalSpot(colour::Hct(toArgb(seed)), brightness == Brightness::dark);
    // Each call works out the role's tone under the scheme and then reads that tone from the
    // role's palette, so the cost is more than a field read.
    const auto c = [&scheme](Role role) { return toQColor(scheme.argb(role)); };
    ColorScheme s;
    s.brightness = brightness;
    s.primary = c(Role::primary);
    s.onPrimary = c(Role::onPrimary);
    s.primaryContainer = c(Role::primaryContainer);
    s.onPrimaryContainer = c(Role::onPrimaryContainer);
    s.primaryFixed = c(Role::primaryFixed);
    s.primaryFixedDim = c(Role::primaryFixedDim);
    s.onPrimaryFixed = c(Role::onPrimaryFixed);
    s.onPrimaryFixedVariant = c(Role::onPrimaryFixedVariant);
    s.secondary = c(Role::secondary);
    s.onSecondary = c(Role::onSecondary);
    s.secondaryContainer = c(Role::secondaryContainer);
    s.onSecondaryContainer = c(Role::onSecondaryContainer);
    s.secondaryFixed = c(Role::secondaryFixed);
    s.secondaryFixedDim = c(Role::secondaryFixedDim);
    s.onSecondaryFixed = c(Role::onSecondaryFixed);
    s.onSecondaryFixedVariant = c(Role::onSecondaryFixedVariant);
    s.tertiary = c(Role::tertiary);
    s.onTertiary = c(Role::onTertiary);
    s.tertiaryContainer = c(Role::tertiaryContainer);
    s.onTertiaryContainer = c(Role::onTertiaryContainer);
    s.tertiaryFixed = c(Role::tertiaryFixed);
    s.tertiaryFixedDim = c(Role::tertiaryFixedDim);
    s.onTertiaryFixed = c(Role::onTertiaryFixed);
    s.onTertiaryFixedVariant = c(Role::onTertiaryFixedVariant);
    s.error = c(Role::error);
    s.onError = c(Role::onError);
    s.errorContainer = c(Role::errorContainer);
    s.onErrorContainer = c(Role::onErrorContainer);
    s.surface = c(Role::surface);
    s.surfaceDim = c(Role::surfaceDim);
    s.surfaceBright = c(Role::surfaceBright);
    s.surfaceContainerLowest = c(Role::surfaceContainerLowest);
    s.surfaceContainerLow = c(Role::surfaceContainerLow);
    s.surfaceContainer = c(Role::surfaceContainer);
    s.surfaceContainerHigh = c(Role::surfaceContainerHigh);
    s.surfaceContainerHighest = c(Role::surfaceContainerHighest);
    s.onSurface = c(Role::onSurface);
    s.onSurfaceVariant = c(Role::onSurfaceVariant);
    s.outline = c(Role::outline);
    s.outlineVariant = c(Role::outlineVariant);
    s.inverseSurface = c(Role::inverseSurface);
    // The word order differs between the two sides: the scheme field is onInverseSurface, the role
    // is inverseOnSurface.
    s.onInverseSurface = c(Role::inverseOnSurface);
    s.inversePrimary = c(Role::inversePrimary);
    s.surfaceTint = c(Role::surfaceTint);
    s.shadow = c(Role::shadow);
    s.scrim = c(Role::scrim);
    return s;
}

// Works on its own copy, so the scheme's colour keeps its alpha. The opacity replaces any alpha
// already there instead of scaling it.
QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

// Reads only the scheme it is given, so it has to run after a pack has been applied.
ComponentStyles componentStyles(const ColorScheme& s)
{
    ComponentStyles c;
    c.bottomSheet.background = s.surfaceContainerLow;
    c.popupMenu.background = s.surfaceContainerHigh;
    // Alpha 0 lets whatever is painted behind the bar show through.
    c.appBar.background = Qt::transparent;
    c.appBar.foreground = s.onSurface;
    c.card.background = s.surfaceContainerHigh;
    c.textField.fill = s.surfaceContainerHighest;
    c.textField.focusedBorder = s.primary;
    c.textField.hint = s.onSurfaceVariant;
    // Designated initialisers must follow the order in which ButtonStyle declares its members. The
    // empty QColor is an invalid colour, which isValid() tells apart from a transparent one.
    c.filledButton = ButtonStyle{.padding = QMarginsF(22, 15, 22, 15),
                                 .radius = 16,
                                 .labelWeight = 600,
                                 .letterSpacing = 0.1,
                                 .background = s.primary,
                                 .foreground = s.onPrimary,
                                 .border = QColor()};
    c.outlinedButton = ButtonStyle{.padding = QMarginsF(20, 15, 20, 15),
                                   .radius = 16,
                                   .labelWeight = 600,
                                   .letterSpacing = 0.1,
                                   .background = Qt::transparent,
                                   .foreground = s.primary,
                                   .border = s.outlineVariant};
    c.chip.background = s.surfaceContainerHighest;
    // A default-constructed QColor is invalid, so a scheme that leaves primaryContainer unset
    // still gets a visible selected chip, in the primary colour.
    c.chip.selectedBackground = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
    c.chip.label = s.onSurface;
    c.fab.background = s.primary;
    c.fab.foreground = s.onPrimary;
    c.divider.color = withAlpha(s.outlineVariant, 0.5);
    c.slider.activeTrack = s.primary;
    c.slider.thumb = s.primary;
    c.slider.inactiveTrack = s.surfaceContainerHighest;
    c.slider.overlay = withAlpha(s.primary, 0.12);
    return c;
}

} // namespace

Theme AppTheme::light(QColor seed) { return build(seed, Brightness::light, nullptr); }

Theme AppTheme::dark(QColor seed) { return build(seed, Brightness::dark, nullptr); }

// The pack supplies both the seed and the brightness. Its address is used only while build runs,
// and the Theme holds no pointer set from it here.
Theme AppTheme::fromPack(const ThemePack& pack) { return build(pack.seedColor(), pack.brightness, &pack); }

ColorScheme AppTheme::classicScheme(QColor seed, Brightness brightness)
{
    // The accent, fixed and error groups, together with inversePrimary, shadow and scrim, keep
    // these generated values. The assignments below replace the rest.
    ColorScheme s = tonalSpotScheme(seed, brightness);
    const Neutrals& n = brightness == Brightness::light ? kLightNeutrals : kDarkNeutrals;
    // A transparent tint adds no colour when laid over a surface, which keeps the seed's hue out
    // of the neutrals.
    s.surfaceTint = Qt::transparent;
    s.surface = toQColor(n.surface);
    s.surfaceDim = toQColor(n.surfaceDim);
    s.surfaceBright = toQColor(n.surfaceBright);
    s.surfaceContainerLowest = toQColor(n.lowest);
    s.surfaceContainerLow = toQColor(n.low);
    s.surfaceContainer = toQColor(n.container);
    s.surfaceContainerHigh = toQColor(n.high);
    s.surfaceContainerHighest = toQColor(n.highest);
    s.onSurface = toQColor(n.onSurface);
    s.onSurfaceVariant = toQColor(n.onSurfaceVariant);
    s.outline = toQColor(n.outline);
    s.outlineVariant = toQColor(n.outlineVariant);
    s.inverseSurface = toQColor(n.inverseSurface);
    s.onInverseSurface = toQColor(n.onInverseSurface);
    return s;
}

// Every style takes the scheme's onSurface as its colour, so text on another background needs its
// colour set by whoever draws it.
TypeScale AppTheme::textTheme(const ColorScheme& scheme)
{
    const QColor ink = scheme.onSurface;
    const auto style = [&ink](double size, int weight, double spacing) { return TextStyle{size, weight, spacing, ink}; };
    // The 2021 type scale, then the app's heavier display and headline weights.
    TypeScale t;
    t.displayLarge = style(57, 800, -1.5);
    t.displayMedium = style(45, 800, -1.0);
    t.displaySmall = style(36, 700, -0.5);
    t.headlineLarge = style(32, 400, 0);
    t.headlineMedium = style(28, 700, -0.5);
    t.headlineSmall = style(24, 700, -0.3);
    t.titleLarge = style(22, 700, -0.2);
    t.titleMedium = style(16, 600, 0.15);
    t.titleSmall = style(14, 500, 0.1);
    t.bodyLarge = style(16, 400, 0.5);
    t.bodyMedium = style(14, 400, 0.25);
    t.bodySmall = style(12, 400, 0.4);
    t.labelLarge = style(14, 600, 0.1);
    t.labelMedium = style(12, 500, 0.5);
    t.labelSmall = style(11, 500, 0.5);
    return t;
}

// A null pack means the plain classic look. The pack is borrowed for the length of the call.
Theme AppTheme::build(QColor seed, Brightness brightness, const ThemePack* pack)
{
    ColorScheme scheme = classicScheme(seed, brightness);
    // The null test must come first, as light and dark pass no pack. A classic pack skips apply
    // and so gives the same theme as its seed and brightness alone.
    if (pack && !pack->isClassic())
        scheme = pack->apply(scheme);
    Theme theme;
    theme.brightness = brightness;
    theme.colors = scheme;
    // Taken from the scheme after the pack step, so the page background matches the surfaces of
    // the components.
    theme.scaffoldBackground = scheme.surface;
    theme.text = textTheme(scheme);
    theme.components = componentStyles(scheme);
    return theme;
}
