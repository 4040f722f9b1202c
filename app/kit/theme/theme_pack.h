#pragma once

#include "kit/theme/brightness.h"
#include "kit/theme/color_scheme.h"
#include "kit/theme/colour/argb.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>

// A named, complete colour scheme that restyles the whole application. Immutable; the seven
// packs are a fixed table.
struct ThemePack
{
    QString id{};
    QString name{};
    QString description{};
    Brightness brightness = Brightness::dark;
    Argb seed = 0;

    // The pack's surfaces, text colours and outlines; all none for the classic pack.
    std::optional<Argb> surface{};
    std::optional<Argb> surfaceDim{};
    std::optional<Argb> surfaceBright{};
    std::optional<Argb> surfaceContainerLowest{};
    std::optional<Argb> surfaceContainerLow{};
    std::optional<Argb> surfaceContainer{};
    std::optional<Argb> surfaceContainerHigh{};
    std::optional<Argb> surfaceContainerHighest{};
    std::optional<Argb> onSurface{};
    std::optional<Argb> onSurfaceVariant{};
    std::optional<Argb> outline{};
    std::optional<Argb> outlineVariant{};

    QColor seedColor() const { return QColor::fromRgba(seed); }
    bool isClassic() const;

    // The scheme with the pack's twelve colours put in; inverse surface = on surface, on inverse
    // surface = surface container low. Roles the pack lacks stay.
    ColorScheme apply(ColorScheme scheme) const;

    bool operator==(const ThemePack&) const = default;
};

// The id of the classic pack.
inline constexpr const char* classicPackId = "melvarra";

// The seven packs in list order.
std::span<const ThemePack> themePacks();
// The pack whose id equals id exactly (case-sensitive); the classic pack when none does.
const ThemePack& themePackById(const QString& id);
