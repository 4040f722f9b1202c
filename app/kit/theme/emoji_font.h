#pragma once

#include <QString>

// The system's colour emoji font, after the UI font in every text style: the UI font has no
// emoji, and it comes second so that it draws nothing the UI font has.
inline const QString& emojiFontFamily()
{
    static const QString family = QStringLiteral("Noto Color Emoji");
    return family;
}
