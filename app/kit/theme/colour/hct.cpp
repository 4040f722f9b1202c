/*
 * Measures hue, chroma and tone from the packed colour, so Hct::from reports what sRGB reached,
 * not what was requested.
 */
#include "kit/theme/colour/hct.h"

#include "kit/theme/colour/cam16.h"
#include "kit/theme/colour/colour_utils.h"

namespace colour {

Hct::Hct(Argb argb) : m_argb(argb)
{
    const Cam16 cam = Cam16::fromInt(argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveToInt(hue, chroma, tone)); }

} // namespace colour
