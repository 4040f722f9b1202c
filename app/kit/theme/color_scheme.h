/*
 * Holds the resolved colours of one theme as plain values, together with the brightness they were
 * made for. A default-constructed scheme is light and all its colours are invalid, so code that
 * builds one has to fill in each role that will be read.
 */
#pragma once

#include "kit/theme/brightness.h"

#include <QColor>

// Every colour role of a theme. Kit components read these directly.
struct ColorScheme
{
    Brightness brightness = Brightness::light;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
    QColor error, onError, errorContainer, onErrorContainer;

    QColor surface, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor onSurface, onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor surfaceTint, shadow, scrim;

    // Memberwise, so a field added later takes part in the comparison without further work.
    bool operator==(const ColorScheme&) const = default;
};
