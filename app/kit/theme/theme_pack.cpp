/*
 * Holds the fixed table of looks and lays a pack's neutral colours over a generated scheme.
 * Lookups return references into one static table, so they stay valid while the program runs and
 * nobody owns a copy. A pack replaces surfaces, text and outlines; the scheme's other roles pass
 * through as they came. The classic entry leaves its colours unset, which makes applying it change
 * nothing.
 */
#include "kit/theme/theme_pack.h"

#include "kit/theme/qt_colour.h"

#include <array>

namespace {

// The twelve colours are matched by position alone, so the rows in table() must keep the order of
// the fields below. A row that is too short still compiles: the array fills up with 0, which is a
// fully transparent colour and not an unset one.
ThemePack pack(const char* id, const char* name, QString description, Brightness brightness, Argb seed,
               std::array<Argb, 12> c)
{
    return ThemePack{
        .id = QString::fromLatin1(id),
        .name = QString::fromUtf8(name),
        .description = std::move(description),
        .brightness = brightness,
        .seed = seed,
        .surface = c[0],
        .surfaceDim = c[1],
        .surfaceBright = c[2],
        .surfaceContainerLowest = c[3],
        .surfaceContainerLow = c[4],
        .surfaceContainer = c[5],
        .surfaceContainerHigh = c[6],
        .surfaceContainerHighest = c[7],
        .onSurface = c[8],
        .onSurfaceVariant = c[9],
        .outline = c[10],
        .outlineVariant = c[11],
    };
}

const std::array<ThemePack, 7>& table()
{
    // The classic pack must stay first, because themePackById() falls back to the front entry, and
    // its id must equal classicPackId for isClassic() to hold. A new pack also needs the array
    // size raised.
    static const std::array<ThemePack, 7> packs = {
        // The classic pack carries no colours: it stands for the accent-and-mode look.
        ThemePack{.id = QStringLiteral("melvarra"),
                  .name = QStringLiteral("Melvarra"),
                  .description = QStringLiteral("The classic — follows your light/dark and accent."),
                  .brightness = Brightness::dark,
                  .seed = 0xFF4D7CFE},
        pack("feltBrass", "Felt & Brass", QStringLiteral("Instrument-case calm — bottle-green felt, brass."),
             Brightness::dark, 0xFFC9A45C,
             {0xFF0E110D, 0xFF0A0C09, 0xFF39443A, 0xFF0A0C09, 0xFF151A14, 0xFF1B221A, 0xFF222B21, 0xFF2B352A,
              0xFFEFE9DA, 0xFFA6A292, 0xFF6B6F60, 0xFF2C342B}),
        pack("venueHaze", "Venue Haze", QStringLiteral("Smooth midnight blues under one warm lamp."), Brightness::dark,
             0xFFE0A866,
             {0xFF0B101C, 0xFF070A13, 0xFF3A465F, 0xFF060810, 0xFF121828, 0xFF161D31, 0xFF1C2440, 0xFF242E4E,
              0xFFF2E7D4, 0xFF8E9BB8, 0xFF5F6B85, 0xFF232C45}),
        pack("morningPages", "Morning Pages", QStringLiteral("Daylight writing — warm paper, quiet ink."),
             Brightness::light, 0xFF47705C,
             {0xFFF6F3EC, 0xFFE2DED2, 0xFFFBF9F4, 0xFFFFFFFF, 0xFFEFEBE0, 0xFFE9E4D7, 0xFFE2DCCD, 0xFFDAD3C2,
              0xFF262B31, 0xFF6E7069, 0xFF83817A, 0xFFCBC5B7}),
        pack("marquee", "Marquee", QStringLiteral("Bold and typographic — one electric blue."), Brightness::dark,
             0xFF4D7CFE,
             {0xFF0F0C09, 0xFF0B0906, 0xFF3E362D, 0xFF0A0805, 0xFF171310, 0xFF1C1712, 0xFF221C16, 0xFF2A231B,
              0xFFF3EBDC, 0xFF9C8F7C, 0xFF6A5F50, 0xFF2C251D}),
        pack("greenRoom", "Green Room", QStringLiteral("The backstage living room — walnut and olive."),
             Brightness::dark, 0xFF9AA36F,
             {0xFF2A241E, 0xFF211C17, 0xFF5C5245, 0xFF1D1914, 0xFF322B24, 0xFF382F27, 0xFF40362D, 0xFF4A3F34,
              0xFFF2E8D9, 0xFFB3A794, 0xFF7A6D5C, 0xFF4E4437}),
        pack("neonGarage", "Neon Garage", QStringLiteral("Loud and proud — violet nights, hot magenta."),
             Brightness::dark, 0xFFE93D82,
             {0xFF150D24, 0xFF0F081B, 0xFF4A3670, 0xFF0D0718, 0xFF1D1233, 0xFF231740, 0xFF2B1D4F, 0xFF362563,
              0xFFF4EDFF, 0xFFA89BC7, 0xFF6F5F96, 0xFF35255E}),
    };
    return packs;
}

} // namespace

bool ThemePack::isClassic() const { return id == QLatin1String(classicPackId); }

ColorScheme ThemePack::apply(ColorScheme scheme) const
{
    // An unset optional leaves the role as the scheme had it.
    const auto put = [](QColor& role, const std::optional<Argb>& value) {
        if (value)
            role = toQColor(*value);
    };
    put(scheme.surface, surface);
    put(scheme.surfaceDim, surfaceDim);
    put(scheme.surfaceBright, surfaceBright);
    put(scheme.surfaceContainerLowest, surfaceContainerLowest);
    put(scheme.surfaceContainerLow, surfaceContainerLow);
    put(scheme.surfaceContainer, surfaceContainer);
    put(scheme.surfaceContainerHigh, surfaceContainerHigh);
    put(scheme.surfaceContainerHighest, surfaceContainerHighest);
    put(scheme.onSurface, onSurface);
    put(scheme.onSurfaceVariant, onSurfaceVariant);
    put(scheme.outline, outline);
    put(scheme.outlineVariant, outlineVariant);
    // The inverse pair is the pack's own text and low container swapped round: Felt & Brass gets
    // 0xFFEFE9DA as the inverse surface with 0xFF151A14 on it.
    put(scheme.inverseSurface, onSurface);
    put(scheme.onInverseSurface, surfaceContainerLow);
    // scheme came in by value, so the caller's original is unchanged.
    return scheme;
}

// The span only views the static table, so it can be kept without copying.
std::span<const ThemePack> themePacks() { return table(); }

const ThemePack& themePackById(const QString& id)
{
    // Ids must be unique, since the first match wins; the comparison is case-sensitive.
    for (const ThemePack& p : table()) {
        if (p.id == id)
            return p;
    }
    // An unknown id, such as one stored for a pack that no longer exists, gives the classic pack,
    // so callers need no check for failure.
    return table().front();
}
