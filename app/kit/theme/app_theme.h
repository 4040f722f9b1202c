#pragma once

#include "kit/theme/theme.h"
#include "kit/theme/theme_pack.h"

#include <QColor>

// Builds the theme every screen inherits.
class AppTheme
{
public:
    AppTheme() = delete;

    // The classic look from an accent seed.
    static Theme light(QColor seed);
    static Theme dark(QColor seed);
    // A pack's look, from its seed and brightness.
    static Theme fromPack(const ThemePack& pack);

    // The tonal-spot roles for the seed with the classic neutral surfaces (before any pack).
    static ColorScheme classicScheme(QColor seed, Brightness brightness);

private:
    static Theme build(QColor seed, Brightness brightness, const ThemePack* pack);
    // The type scale of a scheme.
    static TypeScale textTheme(const ColorScheme& scheme);
};
