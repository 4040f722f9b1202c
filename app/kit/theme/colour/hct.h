#pragma once

#include "kit/theme/colour/argb.h"

namespace colour {

// Hue and chroma of CAM16 with the tone (L*) of CIELAB: the colour space of the tonal palettes.
class Hct
{
public:
    explicit Hct(Argb argb);
    // The sRGB colour nearest to the request: hue and tone kept, chroma as close as sRGB allows.
    static Hct from(double hue, double chroma, double tone);
    static Hct fromInt(Argb argb) { return Hct(argb); }

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb toInt() const { return m_argb; }

    static bool isYellow(double hue) { return hue >= 105 && hue < 125; }

private:
    Argb m_argb;
    double m_hue;
    double m_chroma;
    double m_tone;
};

// The solver behind Hct::from.
Argb solveToInt(double hueDegrees, double chroma, double lstar);

} // namespace colour
