/*
 * Produces every tone of one hue and chroma, and picks the key colour that represents them. The
 * factory runs the key-colour search once, before the palette exists; individual tones are solved
 * later, on request, and remembered in a map. Both paths end in Hct::from.
 */
#include "kit/theme/colour/tonal_palette.h"

#include "kit/theme/colour/colour_utils.h"


#include <cmath>

namespace colour {
namespace {

class KeyColor
{
public:
    KeyColor(double hue, double requestedChroma) : m_hue(hue), m_requestedChroma(requestedChroma) {}

    // A binary search over tones for the one nearest 50 whose largest chroma reaches the request.
    Hct create()
    {
        const int pivotTone = 50;
        const int toneStepSize = 1;
        const double epsilon = 0.01;
        int lowerTone = 0;
        int upperTone = 100;
        // The tones still in play are lowerTone … upperTone. When the middle one suffices, the end
        // farther from 50 moves to it. If all tones suffice, the range goes 0–100, 50–100, 50–75,
        // 50–62 and so on down to 50.
        while (lowerTone < upperTone) {
            const int midTone = (lowerTone + upperTone) / 2;
            const bool isAscending = maxChroma(midTone) < maxChroma(midTone + toneStepSize);
            const bool sufficientChroma = maxChroma(midTone) >= m_requestedChroma - epsilon;
            if (sufficientChroma) {
                if (std::abs(lowerTone - pivotTone) < std::abs(upperTone - pivotTone)) {
                    upperTone = midTone;
                } else {
                    // With two neighbouring tones left, midTone equals lowerTone and assigning it
                    // would loop for ever.
                    if (lowerTone == midTone)
                        return Hct::from(m_hue, m_requestedChroma, lowerTone);
                    lowerTone = midTone;
                }
            } else if (isAscending) {
                // Too little chroma here, but more one tone up, so the search climbs; otherwise it
                // goes down.
                lowerTone = midTone + toneStepSize;
            } else {
                upperTone = midTone;
            }
        }
        return Hct::from(m_hue, m_requestedChroma, lowerTone);
    }

private:
    double maxChroma(int tone)
    {
        // Each step asks for midTone twice and its neighbour once, and steps may overlap; the
        // cache saves solving them again.
        auto it = m_chromaCache.find(tone);
        if (it != m_chromaCache.end())
            return it->second;
        const double chroma = Hct::from(m_hue, kMaxChromaValue, tone).chroma();
        m_chromaCache.emplace(tone, chroma);
        return chroma;
    }

    static constexpr double kMaxChromaValue = 200.0;
    double m_hue;
    double m_requestedChroma;
    std::map<int, double> m_chromaCache;
};

Argb averageArgb(Argb a, Argb b)
{
    // Halves round up, so 100 and 101 average to 101. The result is opaque whatever alpha a and b
    // have.
    const int red = int(colour::roundHalfUp((redOf(a) + redOf(b)) / 2.0));
    const int green = int(colour::roundHalfUp((greenOf(a) + greenOf(b)) / 2.0));
    const int blue = int(colour::roundHalfUp((blueOf(a) + blueOf(b)) / 2.0));
    return argbOf(255, red, green, blue);
}

} // namespace

TonalPalette::TonalPalette(double hue, double chroma, Hct keyColor)
    : m_hue(hue), m_chroma(chroma), m_keyColor(keyColor)
{
}

TonalPalette TonalPalette::fromHueAndChroma(double hue, double chroma)
{
    return TonalPalette(hue, chroma, KeyColor(hue, chroma).create());
}

Argb TonalPalette::tone(double tone) const
{
    // A const call may still write the cache, so threads sharing a palette need a lock.
    auto it = m_cache.find(tone);
    if (it != m_cache.end())
        return it->second;
    // Yellow's tone 99 from the solver looks greenish; the average of 98 and 100 does not.
    const Argb argb = tone == 99 && Hct::isYellow(m_hue) ? averageArgb(this->tone(98), this->tone(100))
                                                         : Hct::from(m_hue, m_chroma, tone).toInt();
    m_cache.emplace(tone, argb);
    return argb;
}

} // namespace colour
