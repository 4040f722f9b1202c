#pragma once

#include "kit/theme/colour/argb.h"
#include "kit/theme/colour/hct.h"

#include <map>

namespace colour {

// All tones of one hue and chroma. Tones are computed on first use and kept.
class TonalPalette
{
public:
    static TonalPalette fromHueAndChroma(double hue, double chroma);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    // The colour of this hue and chroma whose tone is nearest 50 while reaching the chroma.
    const Hct& keyColor() const { return m_keyColor; }

    Argb tone(double tone) const;
    Hct getHct(double tone) const { return Hct(this->tone(tone)); }

private:
    TonalPalette(double hue, double chroma, Hct keyColor);

    double m_hue;
    double m_chroma;
    Hct m_keyColor;
    mutable std::map<double, Argb> m_cache;
};

} // namespace colour
