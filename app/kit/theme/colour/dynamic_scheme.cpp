/*
 * Computes the colour of each role in a scheme from a table of rules. argb finds the role's rule,
 * asks tone for a lightness and reads that tone from the rule's palette. tone starts from the
 * value in the rule and shifts it until it contrasts enough with the role's background, whose own
 * tone it gets by calling itself. The table is built once and shared by all schemes, while
 * brightness, contrast level and palettes belong to the scheme. Backgrounds in the table must not
 * form a cycle, or that recursion would not end.
 */
#include "kit/theme/colour/dynamic_scheme.h"

#include "kit/theme/colour/colour_utils.h"
#include "kit/theme/colour/contrast.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace colour {
namespace {

enum class PaletteId { primary, secondary, tertiary, neutral, neutralVariant, error };

// Tone or contrast ratio at the contrast levels −1, 0, 0.5 and 1, linear in between.
struct Curve
{
    double low, normal, medium, high;

    // Levels outside −1 to 1 take the nearest end value. With Curve{3, 4.5, 7, 11}, level 0.25
    // lies halfway between normal and medium and gives 5.75.
    double get(double level) const
    {
        if (level <= -1.0)
            return low;
        if (level < 0.0)
            return lerp(low, normal, (level - (-1)) / 1);
        if (level < 0.5)
            return lerp(normal, medium, (level - 0) / 0.5);
        if (level < 1.0)
            return lerp(medium, high, (level - 0.5) / 0.5);
        return high;
    }
};

// A role's tone before contrast adjustment: the palette's key colour, or per brightness a fixed
// tone or one that moves with the contrast level.
struct ToneRule
{
    // The fixed tones count only when the curve for the same brightness is absent, and keyColor
    // overrides both.
    double light = 0;
    double dark = 0;
    std::optional<Curve> lightCurve{};
    std::optional<Curve> darkCurve{};
    bool keyColor = false;
};

// Says how roleA of a pair relates to roleB. With nearer, roleA is the one closer to the
// background in both brightnesses. With lighter it is the closer one only in a light scheme, with
// darker only in a dark one.
enum class Polarity { nearer, lighter, darker };

// Two roles kept at least delta apart in tone, as the 2021 colour system pairs them.
struct TonePair
{
    Role roleA;
    Role roleB;
    double delta;
    Polarity polarity;
    // Decides what happens when only the farther tone falls in 50 to 59: true moves both tones,
    // false moves the farther one alone.
    bool stayTogether;
};

// role is read only for the kind fixed; for highestSurface, resolve picks the role from the
// scheme's brightness.
struct Background
{
    enum Kind { none, fixed, highestSurface } kind = none;
    Role role = Role::surface;
};

// The default member values let the table name only what a role needs. curve holds contrast
// ratios, not tones, and has an effect only together with a background.
struct RoleRule
{
    std::string_view name{};
    PaletteId palette = PaletteId::neutral;
    ToneRule tone{};
    bool isBackground = false;
    Background background{};
    Background secondBackground{};
    std::optional<Curve> curve{};
    std::optional<TonePair> pair{};
};

ToneRule tones(double light, double dark) { return ToneRule{light, dark, {}, {}, false}; }
// Where a curve is given, the fixed value beside it is not read, which is why the table passes 0
// there.
ToneRule surfaceTones(std::optional<Curve> light, double lightFixed, std::optional<Curve> dark, double darkFixed)
{
    return ToneRule{lightFixed, darkFixed, light, dark, false};
}
ToneRule keyTone() { return ToneRule{0, 0, {}, {}, true}; }
Background on(Role role) { return Background{Background::fixed, role}; }
Background onHighest() { return Background{Background::highestSurface, Role::surface}; }

// These four curves are wanted contrast ratios by contrast level. The last value, 21, is the ratio
// of black to white, the highest there is.
constexpr Curve kOnText{4.5, 7, 11, 21};
constexpr Curve kOnContainer{3, 4.5, 7, 11};
constexpr Curve kAccent{3, 4.5, 7, 7};
// A ratio of 1 is met by any two tones, so up to level 0 containers keep their tones from the
// table.
constexpr Curve kContainer{1, 1, 3, 4.5};

std::vector<RoleRule> buildTable()
{
    using P = PaletteId;
    using R = Role;
    // Indexed by the role's number, so roles must be numbered from 0 and stay below kRoleCount. A
    // role without a set call would keep an empty name and neutral tone 0.
    std::vector<RoleRule> t(kRoleCount);
    const auto set = [&t](R role, RoleRule rule) { t[size_t(role)] = std::move(rule); };
    // Roles set this way have no background, so their tone comes straight from the rule. This is
    // where the recursion in tone stops.
    const auto surface = [&set](R role, std::string_view name, P palette, ToneRule tone) {
        set(role, {.name = name, .palette = palette, .tone = tone, .isBackground = true});
    };
    // Leaves isBackground false and requires both a background and a curve, so these roles do get
    // adjusted for contrast.
    const auto text = [&set](R role, std::string_view name, P palette, ToneRule tone, Background background,
                             Curve curve) {
        set(role, {.name = name, .palette = palette, .tone = tone, .background = background, .curve = curve});
    };

    set(R::primaryPaletteKeyColor, {.name = "primaryPaletteKeyColor", .palette = P::primary, .tone = keyTone()});
    set(R::secondaryPaletteKeyColor, {.name = "secondaryPaletteKeyColor", .palette = P::secondary, .tone = keyTone()});
    set(R::tertiaryPaletteKeyColor, {.name = "tertiaryPaletteKeyColor", .palette = P::tertiary, .tone = keyTone()});
    set(R::neutralPaletteKeyColor, {.name = "neutralPaletteKeyColor", .palette = P::neutral, .tone = keyTone()});
    set(R::neutralVariantPaletteKeyColor,
        {.name = "neutralVariantPaletteKeyColor", .palette = P::neutralVariant, .tone = keyTone()});
    set(R::errorPaletteKeyColor, {.name = "errorPaletteKeyColor", .palette = P::error, .tone = keyTone()});

    surface(R::background, "background", P::neutral, tones(98, 6));
    text(R::onBackground, "onBackground", P::neutral, tones(10, 90), on(R::background), Curve{3, 3, 4.5, 7});
    surface(R::surface, "surface", P::neutral, tones(98, 6));
    // Light schemes use the curve and dark ones the fixed 6. surfaceBright below is the mirror
    // case, with a fixed light tone and a dark curve.
    surface(R::surfaceDim, "surfaceDim", P::neutral, surfaceTones(Curve{87, 87, 80, 75}, 0, {}, 6));
    surface(R::surfaceBright, "surfaceBright", P::neutral, surfaceTones({}, 98, Curve{24, 24, 29, 34}, 0));
    surface(R::surfaceContainerLowest, "surfaceContainerLowest", P::neutral,
            surfaceTones({}, 100, Curve{4, 4, 2, 0}, 0));
    surface(R::surfaceContainerLow, "surfaceContainerLow", P::neutral,
            surfaceTones(Curve{96, 96, 96, 95}, 0, Curve{10, 10, 11, 12}, 0));
    surface(R::surfaceContainer, "surfaceContainer", P::neutral,
            surfaceTones(Curve{94, 94, 92, 90}, 0, Curve{12, 12, 16, 20}, 0));
    surface(R::surfaceContainerHigh, "surfaceContainerHigh", P::neutral,
            surfaceTones(Curve{92, 92, 88, 85}, 0, Curve{17, 17, 21, 25}, 0));
    surface(R::surfaceContainerHighest, "surfaceContainerHighest", P::neutral,
            surfaceTones(Curve{90, 90, 84, 80}, 0, Curve{22, 22, 26, 30}, 0));
    text(R::onSurface, "onSurface", P::neutral, tones(10, 90), onHighest(), kOnText);
    surface(R::surfaceVariant, "surfaceVariant", P::neutralVariant, tones(90, 30));
    text(R::onSurfaceVariant, "onSurfaceVariant", P::neutralVariant, tones(30, 80), onHighest(), kOnContainer);
    surface(R::inverseSurface, "inverseSurface", P::neutral, tones(20, 90));
    text(R::inverseOnSurface, "inverseOnSurface", P::neutral, tones(95, 20), on(R::inverseSurface), kOnText);
    // In a light scheme at level 0, tone 50 on surfaceDim's 87 has a ratio of about 3.2, which
    // already meets the 3 asked for, so 50 is kept.
    text(R::outline, "outline", P::neutralVariant, tones(50, 60), onHighest(), Curve{1.5, 3, 4.5, 7});
    text(R::outlineVariant, "outlineVariant", P::neutralVariant, tones(80, 30), onHighest(), kContainer);
    set(R::shadow, {.name = "shadow", .palette = P::neutral, .tone = tones(0, 0)});
    set(R::scrim, {.name = "scrim", .palette = P::neutral, .tone = tones(0, 0)});
    surface(R::surfaceTint, "surfaceTint", P::primary, tones(40, 80));

    // The accent groups share one shape: the role, its "on" colour, the container and its "on".
    struct Accent
    {
        PaletteId palette;
        R role, onRole, container, onContainer;
        std::string_view name, onName, containerName, onContainerName;
    };
    const Accent accents[] = {
        {P::primary, R::primary, R::onPrimary, R::primaryContainer, R::onPrimaryContainer, "primary", "onPrimary",
         "primaryContainer", "onPrimaryContainer"},
        {P::secondary, R::secondary, R::onSecondary, R::secondaryContainer, R::onSecondaryContainer, "secondary",
         "onSecondary", "secondaryContainer", "onSecondaryContainer"},
        {P::tertiary, R::tertiary, R::onTertiary, R::tertiaryContainer, R::onTertiaryContainer, "tertiary",
         "onTertiary", "tertiaryContainer", "onTertiaryContainer"},
        {P::error, R::error, R::onError, R::errorContainer, R::onErrorContainer, "error", "onError",
         "errorContainer", "onErrorContainer"},
    };
    for (const Accent& a : accents) {
        // The container comes first, which with nearer makes it the tone closer to the surface in
        // both brightnesses. Both roles store the same pair, so tone reaches matching answers
        // whichever of them is asked for.
        const TonePair accentPair{a.container, a.role, 10, Polarity::nearer, false};
        set(a.role, {.name = a.name, .palette = a.palette, .tone = tones(40, 80), .isBackground = true,
                     .background = onHighest(), .curve = kAccent, .pair = accentPair});
        // The text is measured against the final tone of its accent, so it follows when the accent
        // is moved for contrast.
        text(a.onRole, a.onName, a.palette, tones(100, 20), on(a.role), kOnText);
        set(a.container, {.name = a.containerName, .palette = a.palette, .tone = tones(90, 30), .isBackground = true,
                          .background = onHighest(), .curve = kContainer, .pair = accentPair});
        text(a.onContainer, a.onContainerName, a.palette, tones(30, 90), on(a.container), kOnContainer);
    }
    // Shown on the inverse surface, so the tones are swapped compared with primary: 80 in light,
    // 40 in dark.
    text(R::inversePrimary, "inversePrimary", P::primary, tones(80, 40), on(R::inverseSurface), kAccent);

    struct Fixed
    {
        PaletteId palette;
        R fixed, fixedDim, onFixed, onFixedVariant;
        std::string_view fixedName, dimName, onName, onVariantName;
    };
    const Fixed fixedGroups[] = {
        {P::primary, R::primaryFixed, R::primaryFixedDim, R::onPrimaryFixed, R::onPrimaryFixedVariant, "primaryFixed",
         "primaryFixedDim", "onPrimaryFixed", "onPrimaryFixedVariant"},
        {P::secondary, R::secondaryFixed, R::secondaryFixedDim, R::onSecondaryFixed, R::onSecondaryFixedVariant,
         "secondaryFixed", "secondaryFixedDim", "onSecondaryFixed", "onSecondaryFixedVariant"},
        {P::tertiary, R::tertiaryFixed, R::tertiaryFixedDim, R::onTertiaryFixed, R::onTertiaryFixedVariant,
         "tertiaryFixed", "tertiaryFixedDim", "onTertiaryFixed", "onTertiaryFixedVariant"},
    };
    for (const Fixed& f : fixedGroups) {
        // fixed is the lighter of the two in either brightness. At level 0 the 90 and 80 below
        // already differ by 10 and stay as they are in light and dark alike.
        const TonePair fixedPair{f.fixed, f.fixedDim, 10, Polarity::lighter, true};
        set(f.fixed, {.name = f.fixedName, .palette = f.palette, .tone = tones(90, 90), .isBackground = true,
                      .background = onHighest(), .curve = kContainer, .pair = fixedPair});
        set(f.fixedDim, {.name = f.dimName, .palette = f.palette, .tone = tones(80, 80), .isBackground = true,
                         .background = onHighest(), .curve = kContainer, .pair = fixedPair});
        set(f.onFixed, {.name = f.onName, .palette = f.palette, .tone = tones(10, 10), .background = on(f.fixedDim),
                        .secondBackground = on(f.fixed), .curve = kOnText});
        set(f.onFixedVariant, {.name = f.onVariantName, .palette = f.palette, .tone = tones(30, 30),
                               .background = on(f.fixedDim), .secondBackground = on(f.fixed), .curve = kOnContainer});
    }
    return t;
}

const RoleRule& ruleOf(Role role)
{
    // Built on the first call and not changed afterwards, so the references handed out stay valid
    // while tone calls itself.
    static const std::vector<RoleRule> table = buildTable();
    return table[size_t(role)];
}

// Rounds before comparing: 59.4 still counts as dark enough for light text, 59.5 does not.
bool tonePrefersLightForeground(double tone) { return colour::roundHalfUp(tone) < 60.0; }

// The tone of text or an icon on a background of bgTone that reaches the ratio, preferring light
// text on dark backgrounds.
double foregroundTone(double bgTone, double ratio)
{
    const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
    // The tones may be the fallbacks 100 and 0, which can miss the ratio, so what they really
    // reach is measured again.
    const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
    // On such backgrounds the lighter tone wins if it reaches the ratio, does at least as well as
    // the darker, or both miss with a gap under 0.1. Background 50 at ratio 7 meets none of these:
    // 100 reaches about 4.48 and 0 about 4.68, so the result is 0.
    if (tonePrefersLightForeground(bgTone)) {
        const bool negligibleDifference =
            std::fabs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone
                                                                                             : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

} // namespace

// The view points at a string literal in the table, so it stays valid for the whole run.
std::string_view roleName(Role role) { return ruleOf(role).name; }

const std::array<Role, kRoleCount>& allRoles()
{
    // Filled once by counting, so it relies on the same gapless numbering as the table.
    static const std::array<Role, kRoleCount> roles = [] {
        std::array<Role, kRoleCount> r{};
        for (int i = 0; i < kRoleCount; ++i)
            r[size_t(i)] = Role(i);
        return r;
    }();
    return roles;
}

DynamicScheme::DynamicScheme(Hct source, bool isDark, double contrastLevel, TonalPalette primary,
                             TonalPalette secondary, TonalPalette tertiary, TonalPalette neutral,
                             TonalPalette neutralVariant, TonalPalette error)
    : m_source(source), m_isDark(isDark), m_contrastLevel(contrastLevel), m_primary(std::move(primary)),
      m_secondary(std::move(secondary)), m_tertiary(std::move(tertiary)), m_neutral(std::move(neutral)),
      m_neutralVariant(std::move(neutralVariant)), m_error(std::move(error))
{
}

DynamicScheme DynamicScheme::tonalSpot(Hct source, bool isDark, double contrastLevel)
{
    // Only the hue of the source shapes the palettes; its chroma and tone do not. The tertiary hue
    // is turned by 60 degrees and wrapped, so 330 becomes 30, and the error palette is the same
    // for every source.
    const double hue = source.hue();
    return DynamicScheme(source, isDark, contrastLevel, TonalPalette::fromHueAndChroma(hue, 36.0),
                         TonalPalette::fromHueAndChroma(hue, 16.0),
                         TonalPalette::fromHueAndChroma(sanitizeDegrees(hue + 60.0), 24.0),
                         TonalPalette::fromHueAndChroma(hue, 6.0), TonalPalette::fromHueAndChroma(hue, 8.0),
                         TonalPalette::fromHueAndChroma(25.0, 84.0));
}

namespace {

const TonalPalette& paletteOf(const DynamicScheme& s, PaletteId id)
{
    switch (id) {
    case PaletteId::primary:
        return s.primaryPalette();
    case PaletteId::secondary:
        return s.secondaryPalette();
    case PaletteId::tertiary:
        return s.tertiaryPalette();
    case PaletteId::neutral:
        return s.neutralPalette();
    case PaletteId::neutralVariant:
        return s.neutralVariantPalette();
    // Leaves the switch for the return at the end, so the function returns a palette on every path
    // without a default label that would hide a missing case.
    case PaletteId::error:
        break;
    }
    return s.errorPalette();
}

// The starting tone only. Contrast with the background and the distance within a pair are left to
// tone.
double initialTone(const DynamicScheme& s, const RoleRule& r)
{
    if (r.tone.keyColor)
        return paletteOf(s, r.palette).keyColor().tone();
    if (s.isDark())
        return r.tone.darkCurve ? r.tone.darkCurve->get(s.contrastLevel()) : r.tone.dark;
    return r.tone.lightCurve ? r.tone.lightCurve->get(s.contrastLevel()) : r.tone.light;
}

std::optional<Role> resolve(const DynamicScheme& s, const Background& b)
{
    switch (b.kind) {
    case Background::none:
        return std::nullopt;
    case Background::fixed:
        return b.role;
    case Background::highestSurface:
        break;
    }
    // Of surfaceDim, surfaceBright and the containers in the table, this is the hardest one for
    // text: the darkest in a light scheme, the lightest in a dark one. Contrast reached here
    // therefore holds on the others too.
    return s.isDark() ? Role::surfaceBright : Role::surfaceDim;
}

} // namespace

double DynamicScheme::tone(Role role) const
{
    const RoleRule& color = ruleOf(role);
    const bool decreasingContrast = m_contrastLevel < 0;
    const std::optional<Role> background = resolve(*this, color.background);

    // Works out both tones of the pair even though one is returned, because each may shift the
    // other. Asking for either role thus runs the same steps and keeps the two consistent.
    if (color.pair) {
        const TonePair& p = *color.pair;
        const bool aIsNearer = p.polarity == Polarity::nearer || (p.polarity == Polarity::lighter && !m_isDark)
                               || (p.polarity == Polarity::darker && m_isDark);
        const Role nearerRole = aIsNearer ? p.roleA : p.roleB;
        const RoleRule& nearer = ruleOf(nearerRole);
        const RoleRule& farther = ruleOf(aIsNearer ? p.roleB : p.roleA);
        const bool amNearer = role == nearerRole;
        // The direction away from the background: lighter in a dark scheme, darker in a light one.
        const double expansionDir = m_isDark ? 1 : -1;
        double nTone = initialTone(*this, nearer);
        double fTone = initialTone(*this, farther);
        // The tones are adjusted for contrast before the distance check below, which may move them
        // again.
        if (background && nearer.curve && farther.curve) {
            const double bgTone = tone(*background);
            const double nContrast = nearer.curve->get(m_contrastLevel);
            const double fContrast = farther.curve->get(m_contrastLevel);
            if (contrast::ratioOfTones(bgTone, nTone) < nContrast)
                nTone = foregroundTone(bgTone, nContrast);
            if (contrast::ratioOfTones(bgTone, fTone) < fContrast)
                fTone = foregroundTone(bgTone, fContrast);
            // Below level 0 the tones are recomputed even when they pass, since a tone with more
            // contrast than asked for has to come down too.
            if (decreasingContrast) {
                nTone = foregroundTone(bgTone, nContrast);
                fTone = foregroundTone(bgTone, fContrast);
            }
        }
        // In a light scheme, 90 and 85 are only 5 apart with delta 10, so the farther becomes 80.
        // If the farther is stopped at 0 or 100, the nearer gives way instead: 5 with a farther of
        // 0 becomes 10.
        if ((fTone - nTone) * expansionDir < p.delta) {
            fTone = std::clamp(nTone + p.delta * expansionDir, 0.0, 100.0);
            if ((fTone - nTone) * expansionDir < p.delta)
                nTone = std::clamp(fTone - p.delta * expansionDir, 0.0, 100.0);
        }
        // Tones 50 … 59 are avoided: they contrast poorly with both black and white.
        const auto moveNearerOut = [&] {
            if (expansionDir > 0) {
                nTone = 60;
                // Keeps the farther tone where it is if it is already far enough out; with delta
                // 10 it ends at 70 or more, and in the light case at 39 or less.
                fTone = std::max(fTone, nTone + p.delta * expansionDir);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + p.delta * expansionDir);
            }
        };
        if (50 <= nTone && nTone < 60) {
            moveNearerOut();
        } else if (50 <= fTone && fTone < 60) {
            if (p.stayTogether)
                moveNearerOut();
            else
                fTone = expansionDir > 0 ? 60 : 49;
        }
        return amNearer ? nTone : fTone;
    }

    double answer = initialTone(*this, color);
    if (!background || !color.curve)
        return answer;
    const double bgTone = tone(*background);
    const double desiredRatio = color.curve->get(m_contrastLevel);
    // A tone that already passes is left alone. onSurface in a light scheme has tone 10 on 87, a
    // ratio of about 12.3 against the 7 wanted at level 0.
    if (contrast::ratioOfTones(bgTone, answer) < desiredRatio)
        answer = foregroundTone(bgTone, desiredRatio);
    if (decreasingContrast)
        answer = foregroundTone(bgTone, desiredRatio);
    if (color.isBackground && 50 <= answer && answer < 60)
        answer = contrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;

    // Only roles drawn on two backgrounds go on from here, such as onPrimaryFixed, which has to be
    // readable on both primaryFixedDim and primaryFixed.
    const std::optional<Role> second = resolve(*this, color.secondBackground);
    if (!second)
        return answer;
    const double bgTone1 = bgTone;
    const double bgTone2 = tone(*second);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (contrast::ratioOfTones(upper, answer) >= desiredRatio && contrast::ratioOfTones(lower, answer) >= desiredRatio)
        return answer;
    // Going lighter than the upper background or darker than the lower one meets the ratio for the
    // other as well. The plain lighter and darker are used because their −1 shows that a side is
    // impossible.
    const double lightOption = contrast::lighter(upper, desiredRatio);
    const double darkOption = contrast::darker(lower, desiredRatio);
    std::vector<double> available;
    if (lightOption != -1)
        available.push_back(lightOption);
    if (darkOption != -1)
        available.push_back(darkOption);
    // One background that prefers light text is enough to choose the light side, even if that
    // means the fallback of 100.
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2))
        return lightOption < 0 ? 100 : lightOption;
    if (available.size() == 1)
        return available.front();
    // Reached when both sides work or neither does; dark is chosen, with 0 as the fallback.
    return darkOption < 0 ? 0 : darkOption;
}

Argb DynamicScheme::argb(Role role) const { return paletteOf(*this, ruleOf(role).palette).tone(tone(role)); }

} // namespace colour
