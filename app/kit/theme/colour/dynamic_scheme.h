/*
 * Describes a colour scheme as a fixed set of roles and a class that answers the tone and the
 * packed colour of each role. A scheme comes from the static factory, because the constructor that
 * takes finished palettes is private. It then holds the source colour, the dark flag, the contrast
 * level and six palettes, and its public methods on an existing scheme are const.
 */
#pragma once

#include "kit/theme/colour/argb.h"
#include "kit/theme/colour/hct.h"
#include "kit/theme/colour/tonal_palette.h"

#include <array>
#include <string_view>

namespace colour {

// Every colour role of a scheme, in the reference package's naming.
enum class Role {
    primaryPaletteKeyColor,
    secondaryPaletteKeyColor,
    tertiaryPaletteKeyColor,
    neutralPaletteKeyColor,
    neutralVariantPaletteKeyColor,
    errorPaletteKeyColor,
    background,
    onBackground,
    surface,
    surfaceDim,
    surfaceBright,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    inverseSurface,
    inverseOnSurface,
    outline,
    outlineVariant,
    shadow,
    scrim,
    surfaceTint,
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    primaryFixed,
    primaryFixedDim,
    onPrimaryFixed,
    onPrimaryFixedVariant,
    inversePrimary,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    secondaryFixed,
    secondaryFixedDim,
    onSecondaryFixed,
    onSecondaryFixedVariant,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    tertiaryFixed,
    tertiaryFixedDim,
    onTertiaryFixed,
    onTertiaryFixedVariant,
    error,
    onError,
    errorContainer,
    onErrorContainer,
};
// The enumerators run from 0 without gaps, so the last one is 54 and the count 55. A role added
// after onErrorContainer is missed until this line names the new last one.
inline constexpr int kRoleCount = int(Role::onErrorContainer) + 1;

// "primaryContainer" for Role::primaryContainer.
std::string_view roleName(Role role);
// An initialiser list shorter than kRoleCount still compiles, and the remaining entries become
// Role(0), primaryPaletteKeyColor.
const std::array<Role, kRoleCount>& allRoles();

// The Material 3 tonal-spot scheme as the colour system defined it in 2021: tonal palettes from a
// source colour, and every role's tone chosen against its background for the contrast level
// (−1 … 1; 0 is the standard contrast).
class DynamicScheme
{
public:
    static DynamicScheme tonalSpot(Hct sourceColor, bool isDark, double contrastLevel = 0);

    const Hct& sourceColor() const { return m_source; }
    bool isDark() const { return m_isDark; }
    double contrastLevel() const { return m_contrastLevel; }

    // The palette accessors return references into this object, so none may outlive the scheme,
    // for example when it is a temporary.
    const TonalPalette& primaryPalette() const { return m_primary; }
    const TonalPalette& secondaryPalette() const { return m_secondary; }
    const TonalPalette& tertiaryPalette() const { return m_tertiary; }
    const TonalPalette& neutralPalette() const { return m_neutral; }
    const TonalPalette& neutralVariantPalette() const { return m_neutralVariant; }
    const TonalPalette& errorPalette() const { return m_error; }

    double tone(Role role) const;
    Argb argb(Role role) const;

private:
    // Six neighbouring parameters share one type, so swapping two palettes compiles without
    // complaint; the order matches the member declarations.
    DynamicScheme(Hct source, bool isDark, double contrastLevel, TonalPalette primary, TonalPalette secondary,
                  TonalPalette tertiary, TonalPalette neutral, TonalPalette neutralVariant, TonalPalette error);

    Hct m_source;
    bool m_isDark;
    double m_contrastLevel;
    TonalPalette m_primary, m_secondary, m_tertiary, m_neutral, m_neutralVariant, m_error;
};

} // namespace colour
