#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// One text style: size in logical pixels, weight 100 … 900 (QFont's scale), letter spacing in
// logical pixels.
struct TextStyle
{
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    QColor color;

    // The UI font ("Noto Sans") with this size, weight and spacing.
    QFont font() const;

    bool operator==(const TextStyle&) const = default;
};

struct TypeScale
{
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    bool operator==(const TypeScale&) const = default;
};

// The family every text style uses.
inline const QString& uiFontFamily()
{
    static const QString family = QStringLiteral("Noto Sans");
    return family;
}
