/*
 * Checks the colour arithmetic under the themes: conversion between Argb and Hsl, the limits put
 * on seed colours, the hero gradient, and the black scrim laid over bright gradients. The
 * operations build on each other: a seed goes to Hsl, is limited and shifted there, and returns to
 * bytes, while the scrim strength follows from relative luminance. Values that pass through
 * untouched are compared exactly, and converted ones with a tolerance or after rounding to bytes.
 */
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/colour/hsl.h"
#include "kit/theme/colour/seed_ops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Holds the three channels apart so that a failed comparison prints them in decimal.
struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb rgbOf(Argb c) { return {redOf(c), greenOf(c), blueOf(c)}; }

// GoogleTest finds this by argument-dependent lookup, so the name is fixed and it must stay in the
// namespace of Rgb.
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

TEST(Hsl, StandardModelWithHueZeroForGreys)
{
    struct Case
    {
        Argb argb;
        double hue, saturation, lightness, alpha;
    };
    // For the last row blue is 128 of 255, so the hue lies 60 × 128 / 255 ≈ 30.12 degrees short of
    // 360.
    const Case cases[] = {
        {0xFFFF0000, 0, 1, 0.5, 1},
        {0xFF00FF00, 120, 1, 0.5, 1},
        {0xFF0000FF, 240, 1, 0.5, 1},
        {0xFFFF00FF, 300, 1, 0.5, 1},
        {0xFF808080, 0, 0, 128 / 255.0, 1},
        {0x80000000, 0, 0, 0, 128 / 255.0},
        {0xFFFFFFFF, 0, 0, 1, 1},
        // Red wins over blue only at equal maxima; the hue stays in 0 … 360.
        {0xFFFF0080, 360 - 30.117647058823529, 1, 0.5, 1},
    };
    for (const Case& c : cases) {
        const Hsl hsl = Hsl::fromArgb(c.argb);
        SCOPED_TRACE(c.argb);
        EXPECT_NEAR(hsl.hue, c.hue, 1e-9);
        EXPECT_NEAR(hsl.saturation, c.saturation, 1e-12);
        EXPECT_NEAR(hsl.lightness, c.lightness, 1e-12);
        EXPECT_NEAR(hsl.alpha, c.alpha, 1e-12);
    }
}

// −120 becomes 240, blue; 480 becomes 120, green; 360 counts as 0, red.
TEST(Hsl, HuesOutsideTheCircleWrapAround)
{
    EXPECT_EQ((Hsl{-120, 1, 0.5, 1}).toArgb(), Argb(0xFF0000FF));
    EXPECT_EQ((Hsl{360, 1, 0.5, 1}).toArgb(), Argb(0xFFFF0000));
    EXPECT_EQ((Hsl{480, 1, 0.5, 1}).toArgb(), Argb(0xFF00FF00));
}

TEST(Hsl, EveryColourOfAGridSurvivesTheRoundTrip)
{
    // Steps of 15 reach both 0 and 255, giving 18 values a channel and 5832 colours. The assertion
    // stops at the first bad one instead of reporting thousands.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const Argb c = argbOf(0xC8, r, g, b);
                ASSERT_EQ(Hsl::fromArgb(c).toArgb(), c) << r << " " << g << " " << b;
            }
}

TEST(SeedOps, DerivedSeedsOfTheDefaultAccent)
{
    // The accent 0xFF4D7CFE has saturation ≈ 0.99 and lightness ≈ 0.65 at hue ≈ 224°.
    const Hsl accent = Hsl::fromArgb(0xFF4D7CFE);
    struct Case
    {
        const char* what;
        Hsl result;
        Rgb expected;
    };
    // For "studio" the hue goes from 224 to 294. Saturation 0.99 × 0.85 is capped at 0.46 and
    // lightness 0.65 × 0.82 at 0.40, which puts the highest channel at 149 and the lowest at 55.
    const Case cases[] = {
        {"band-clamped accent", bandClamp(accent), {58, 84, 156}},
        {"studio", deepen(hueShift(accent, 70)), {140, 55, 149}},
        {"live", deepen(hueShift(accent, -70)), {55, 149, 108}},
        {"tools", deepen(hueShift(accent, 150)), {149, 77, 55}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgbOf(c.result.toArgb()), c.expected) << c.what;
        EXPECT_EQ(alphaOf(c.result.toArgb()), 255) << c.what;
    }
}

TEST(SeedOps, ClampsOnlyWhatTheBandsSay)
{
    // A low saturation is kept by bandClamp; only the lightness is capped.
    const Hsl grey = bandClamp(Hsl{0, 0, 0.8, 1});
    EXPECT_EQ(grey.saturation, 0);
    EXPECT_EQ(grey.lightness, 0.42);
    const Hsl pale = bandClamp(Hsl{100, 0.2, 0.3, 0.5});
    EXPECT_EQ(pale.saturation, 0.2);
    EXPECT_EQ(pale.lightness, 0.3);
    EXPECT_EQ(pale.alpha, 0.5);
    EXPECT_EQ(bandClamp(Hsl{100, 0.3, 0.3, 1}).saturation, 0.3);
    EXPECT_EQ(bandClamp(Hsl{100, 0.9, 0.3, 1}).saturation, 0.46);

    // deepen scales first and caps second: 0.4 × 0.85 = 0.34 and 0.4 × 0.82 = 0.328 stay below the
    // caps, while full saturation and lightness run into them.
    const Hsl deep = deepen(Hsl{10, 0.4, 0.4, 1});
    EXPECT_DOUBLE_EQ(deep.saturation, 0.34);
    EXPECT_DOUBLE_EQ(deep.lightness, 0.328);
    EXPECT_EQ(deepen(Hsl{10, 1, 1, 1}).saturation, 0.46);
    EXPECT_EQ(deepen(Hsl{10, 1, 1, 1}).lightness, 0.40);

    // 30 − 70 = −40 wraps to 320, 300 + 150 = 450 wraps to 90, and two full turns back end at 0.
    EXPECT_EQ(hueShift(Hsl{30, 0.5, 0.5, 1}, -70).hue, 320);
    EXPECT_EQ(hueShift(Hsl{300, 0.5, 0.5, 1}, 150).hue, 90);
    EXPECT_EQ(hueShift(Hsl{0, 0.5, 0.5, 1}, -720).hue, 0);
}

// The lightness cap is 0.40 here, against 0.42 in bandClamp; the saturation cap of 0.46 is the
// same.
TEST(ColourOps, Vividize)
{
    const Hsl calm = vividize(Hsl{200, 0.2, 0.6, 1});
    EXPECT_EQ(calm.saturation, 0.2);
    EXPECT_EQ(calm.lightness, 0.40);
    EXPECT_EQ(calm.hue, 200);
    const Hsl loud = vividize(Hsl{200, 0.9, 0.2, 0.5});
    EXPECT_EQ(loud.saturation, 0.46);
    EXPECT_EQ(loud.lightness, 0.2);
    EXPECT_EQ(loud.alpha, 0.5);
    // The colour form rounds once: lightness 0.40 of grey is byte 102.
    EXPECT_EQ(vividize(Argb(0xFFCCCCCC)), Argb(0xFF666666));
}

TEST(ColourOps, HeroGradientFromSeed)
{
    const LinearGradient g = heroGradientFromSeed(0xFF4D7CFE);
    ASSERT_EQ(g.colors.size(), 3u);
    EXPECT_EQ(g.begin, (GradientPoint{0, 0}));
    EXPECT_EQ(g.end, (GradientPoint{1, 1}));
    EXPECT_TRUE(g.stops.empty()); // evenly spaced
    const Hsl accent = Hsl::fromArgb(0xFF4D7CFE);
    // The outer colours are offsets from the limited base: 24 degrees back with saturation +0.05
    // and lightness +0.08, and 18 degrees on with lightness −0.14.
    const Hsl first{accent.hue - 24, 0.51, 0.50, 1};
    const Hsl base{accent.hue, 0.46, 0.42, 1};
    const Hsl third{accent.hue + 18, 0.46, 0.28, 1};
    EXPECT_EQ(g.colors[0], first.toArgb());
    EXPECT_EQ(g.colors[1], base.toArgb());
    EXPECT_EQ(g.colors[2], third.toArgb());
    EXPECT_EQ(g.middleColor(), base.toArgb());

    // A grey seed stays grey in the base; the first colour gains saturation 0.05 (at hue 336).
    const LinearGradient grey = heroGradientFromSeed(0xFF808080);
    EXPECT_EQ(Hsl::fromArgb(grey.colors[1]).saturation, 0);
    EXPECT_NEAR(Hsl::fromArgb(grey.colors[0]).saturation, 0.05, 1.0 / 255);
    EXPECT_EQ(grey.colors[0], (Hsl{336, 0.05, 0.42 + 0.08, 1}).toArgb());

    // Lightness 0.1 leaves nothing for the third colour: black, at the seed's alpha.
    const LinearGradient dim = heroGradientFromSeed(Hsl{200, 0.5, 0.1, 0x80 / 255.0}.toArgb());
    // 0.1 − 0.14 is below zero and has to stop at 0.
    EXPECT_EQ(dim.colors[2], Argb(0x80000000));
}

TEST(ColourOps, RelativeLuminanceIsWcag2)
{
    EXPECT_DOUBLE_EQ(relativeLuminance(0xFFFFFFFF), 1.0);
    EXPECT_DOUBLE_EQ(relativeLuminance(0xFF000000), 0.0);
    // The channel weights add up to 1, so a grey's luminance is its linearised byte: ((128/255 +
    // 0.055) / 1.055)^2.4 ≈ 0.2159.
    EXPECT_NEAR(relativeLuminance(0xFF808080), 0.2158605, 1e-6);
    // The linear part ends at 0.03928: byte 10 (0.0392) is on it.
    EXPECT_DOUBLE_EQ(relativeLuminance(argbOf(255, 10, 10, 10)), 10 / 255.0 / 12.92);
    EXPECT_DOUBLE_EQ(relativeLuminance(0x00FFFFFF), 1.0); // alpha ignored
}

TEST(ColourOps, ScrimForTheBrightestStop)
{
    const auto gradient = [](std::vector<Argb> colors) { return LinearGradient{{0, 0}, {1, 1}, std::move(colors), {}}; };
    struct Case
    {
        const char* what;
        std::vector<Argb> colors;
        double scrim;
    };
    // The scrim is 1 − 0.15 / L for the brightest stop. Mid grey gives about 0.305; white would
    // give 0.85 and is held at 0.5, although the stop before it is black.
    const Case cases[] = {
        {"no colours", {}, 0},
        {"all dark", {0xFF202020, 0xFF303030, 0xFF404040}, 0},
        {"white caps at 0.5", {0xFF000000, 0xFFFFFFFF}, 0.5},
        {"mid grey", {0xFF808080}, 1 - 0.15 / relativeLuminance(0xFF808080)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scrimFor(gradient(c.colors)), c.scrim) << c.what;

    // Stops at or below L = 0.15 need no scrim: the gradient comes back as it was.
    const LinearGradient dark = gradient({0xFF3F3F3F, 0xFF6A6A6A});
    // Confirms that the sample really is under the limit; at about 0.144 it is close enough to
    // test the threshold.
    ASSERT_LE(relativeLuminance(0xFF6A6A6A), 0.15);
    EXPECT_EQ(scrimmedGradient(dark), dark);
}

TEST(ColourOps, ScrimmedGradientLaysBlackOverEveryStop)
{
    LinearGradient g{{0, 0}, {1, 0}, {0xFFFFFFFF, 0xFF4D7CFE, 0xFF000000}, {0, 0.3, 1}};
    const LinearGradient out = scrimmedGradient(g);
    // 0.5 → a = 128; 255 × 127 ÷ 255 = 127.
    EXPECT_EQ(out.colors[0], Argb(0xFF7F7F7F));
    // The white stop sets the strength for the whole gradient. Multiplying before dividing matters
    // in integers: 77 × 127 / 255 gives 38.
    EXPECT_EQ(out.colors[1], argbOf(255, 0x4D * 127 / 255, 0x7C * 127 / 255, 0xFE * 127 / 255));
    EXPECT_EQ(out.colors[2], Argb(0xFF000000));
    EXPECT_EQ(out.begin, g.begin);
    EXPECT_EQ(out.end, g.end);
    EXPECT_EQ(out.stops, g.stops);
}

TEST(ColourOps, BlackOverUsesIntegerDivisionOnOpaqueStopsAndSourceOverOtherwise)
{
    // 0.25 → a = 64: 128 × 191 ÷ 255 = 95 (95.87 truncated).
    EXPECT_EQ(blackOver(0xFF808080, 0.25), Argb(0xFF5F5F5F));
    EXPECT_EQ(blackOver(0xFF808080, 0), Argb(0xFF808080));
    // Half-transparent white under black at 0.5: alpha 128 + 128 × 127 / 255, colour scaled by
    // the white's share of the result.
    const Argb over = blackOver(0x80FFFFFF, 0.5);
    // The result's alpha is about 0.752, or byte 192, and the white's share of it is about a
    // third, or byte 85.
    const double srcA = 128 / 255.0, dstA = 128 / 255.0, outA = srcA + dstA * (1 - srcA);
    EXPECT_EQ(alphaOf(over), int(std::lround(outA * 255)));
    EXPECT_EQ(redOf(over), int(std::lround(dstA * (1 - srcA) / outA * 255)));
    // Nothing over nothing has a result alpha of 0, which the colour formula would divide by.
    EXPECT_EQ(blackOver(0x00000000, 0), Argb(0));
}

} // namespace
