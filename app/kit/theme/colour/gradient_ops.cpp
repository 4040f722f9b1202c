/*
 * Builds a three-colour gradient from a seed and works out how much black must lie over a
 * gradient. scrimFor takes the brightest stop's luminance, and scrimmedGradient applies the
 * resulting opacity to every stop through blackOver. The functions share no state and return new
 * values.
 */
#include "kit/theme/colour/gradient_ops.h"

#include "kit/theme/colour/seed_ops.h"

#include <algorithm>
#include <cmath>

namespace {

double wrapHue(double hue)
{
    // fmod keeps the sign of its input, so a hue of 10 shifted by −24 gives −14 and needs the
    // added turn to become 346.
    hue = std::fmod(hue, 360.0);
    return hue < 0 ? hue + 360.0 : hue;
}

double linearChannel(int byte)
{
    const double c = byte / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

Argb LinearGradient::middleColor() const { return colors.empty() ? 0 : colors[colors.size() / 2]; }

double relativeLuminance(Argb c)
{
    return 0.2126 * linearChannel(redOf(c)) + 0.7152 * linearChannel(greenOf(c)) + 0.0722 * linearChannel(blueOf(c));
}

Argb blackOver(Argb colour, double opacity)
{
    const int a = int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    const int dstAlpha = alphaOf(colour);
    if (dstAlpha == 255) {
        const auto darken = [a](int c) { return c * (255 - a) / 255; };
        return argbOf(255, darken(redOf(colour)), darken(greenOf(colour)), darken(blueOf(colour)));
    }
    // Source-over of black onto a translucent colour.
    const double srcA = a / 255.0;
    const double dstA = dstAlpha / 255.0;
    const double outA = srcA + dstA * (1.0 - srcA);
    // Both layers are fully transparent here, and the channel formula would divide by zero.
    if (outA <= 0)
        return 0;
    const auto channel = [&](int c) { return int(std::lround((c / 255.0) * dstA * (1.0 - srcA) / outA * 255.0)); };
    return argbOf(int(std::lround(outA * 255.0)), channel(redOf(colour)), channel(greenOf(colour)),
                  channel(blueOf(colour)));
}

LinearGradient heroGradientFromSeed(Argb seed)
{
    const Hsl base = bandClamp(Hsl::fromArgb(seed));

    Hsl first = base;
    first.hue = wrapHue(base.hue - 24);
    first.saturation = std::clamp(base.saturation + 0.05, 0.0, 1.0);
    first.lightness = std::clamp(base.lightness + 0.08, 0.0, 1.0);

    Hsl third = base;
    third.hue = wrapHue(base.hue + 18);
    third.lightness = std::clamp(base.lightness - 0.14, 0.0, 1.0);

    // The base is at index 1 of three, which is the entry middleColor picks.
    return LinearGradient{{0, 0}, {1, 1}, {first.toArgb(), base.toArgb(), third.toArgb()}, {}};
}

double scrimFor(const LinearGradient& gradient)
{
    double brightest = 0;
    for (Argb c : gradient.colors)
        brightest = std::max(brightest, relativeLuminance(c));
    if (brightest <= 0.15)
        return 0;
    // Luminance 0.2 gives opacity 0.25; above 0.3 the cap of 0.5 takes over, so a very bright stop
    // can stay above 0.15.
    return std::clamp(1.0 - 0.15 / brightest, 0.0, 0.5);
}

LinearGradient scrimmedGradient(const LinearGradient& gradient)
{
    const double x = scrimFor(gradient);
    if (!(x > 0))
        return gradient;
    LinearGradient out = gradient;
    for (Argb& c : out.colors)
        c = blackOver(c, x);
    return out;
}

Hsl vividize(Hsl hsl)
{
    // Weak saturation passes unchanged: raising a grey, whose hue is 0, to 0.28 would tint it red.
    if (hsl.saturation >= 0.28)
        hsl.saturation = std::clamp(hsl.saturation, 0.28, 0.46);
    hsl.lightness = std::clamp(hsl.lightness, 0.0, 0.40);
    return hsl;
}

Argb vividize(Argb colour) { return vividize(Hsl::fromArgb(colour)).toArgb(); }
