/*
 * Checks the colour port against stored reference results, one seed and brightness at a time. For
 * each case the test derives the seed's hue, chroma and tone, builds the tonal spot scheme from
 * them, and compares the palettes, their tones and the role colours. The comparisons go into one
 * collector that counts instead of asserting, so a single run shows how widespread a difference
 * is. The assertions on its totals come after the loop.
 */
#include "kit/theme/colour/dynamic_scheme.h"
#include "kit/theme/colour/hct.h"

#include "build_tree.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The C++ port against the vectors the reference package itself computes (written by
// make_colour_vectors.mjs as a ctest fixture). The port uses the C library's maths, whose last bit
// differs from the JavaScript engine's now and then, so doubles must agree to 1e-9 (relative) and
// colours to one step per channel; a wrong formula is off by far more.
namespace {

using colour::DynamicScheme;
using colour::Hct;
using colour::TonalPalette;

std::string hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Gathers differences without stopping the run. Only the first 40 texts are kept while the
// counters go on, so a broken formula still gives a readable message and a true total.
class Mismatches
{
public:
    // The tolerance is relative above a magnitude of 1 and absolute below it: a reference of 200
    // allows 2e-7, one of 0.5 allows 1e-9. Without the floor, a reference of 0 would demand an
    // exact match.
    void check(const std::string& where, double ours, double theirs)
    {
        const bool close = std::abs(ours - theirs) <= 1e-9 * std::max(1.0, std::abs(theirs));
        note(close, where + ": ours " + std::to_string(ours) + ", reference " + std::to_string(theirs));
    }
    void check(const std::string& where, Argb ours, Argb theirs)
    {
        // Alpha must match exactly, while red, green and blue may each be one off: 0xFF4D7CFE
        // passes against 0xFF4E7CFD. The casts to int let the difference go below zero before abs.
        bool close = ours >> 24 == theirs >> 24;
        for (int shift = 0; shift < 24; shift += 8)
            close = close && std::abs(int(ours >> shift & 0xFF) - int(theirs >> shift & 0xFF)) <= 1;
        m_exactColours += ours == theirs;
        note(close, where + ": ours " + hex(ours) + ", reference " + hex(theirs));
    }
    int exactColours() const { return m_exactColours; }
    void note(bool close, const std::string& text)
    {
        ++m_checked;
        if (!close && m_list.size() < 40)
            m_list.push_back(text);
        m_count += !close;
    }
    const std::vector<std::string>& first() const { return m_list; }
    int count() const { return m_count; }
    int checked() const { return m_checked; }

private:
    std::vector<std::string> m_list;
    int m_count = 0;
    int m_checked = 0;
    int m_exactColours = 0;
};

TEST(ColourVectors, TheTonalSpotPortMatchesTheReferencePackage)
{
    std::ifstream in(test_build_tree::path(MELVARRA_COLOUR_VECTORS));
    ASSERT_TRUE(in.good()) << MELVARRA_COLOUR_VECTORS
                           << " is missing: run the theme tests through ctest, which writes it first";
    const nlohmann::json vectors = nlohmann::json::parse(in);
    // The package and version are pinned, so vectors from another release stop the test here
    // instead of showing up as colour mismatches.
    ASSERT_EQ(vectors.at("package"), "@material/material-color-utilities");
    ASSERT_EQ(vectors.at("version"), "0.4.0");
    // 88 seeds (named and generated), each light and dark.
    ASSERT_EQ(vectors.at("cases").size(), 176u);

    const std::pair<const char*, const TonalPalette& (DynamicScheme::*)() const> palettes[] = {
        {"primary", &DynamicScheme::primaryPalette},
        {"secondary", &DynamicScheme::secondaryPalette},
        {"tertiary", &DynamicScheme::tertiaryPalette},
        {"neutral", &DynamicScheme::neutralPalette},
        {"neutralVariant", &DynamicScheme::neutralVariantPalette},
        {"error", &DynamicScheme::errorPalette},
    };

    Mismatches m;
    for (const nlohmann::json& c : vectors.at("cases")) {
        const Argb seed = c.at("seed").get<Argb>();
        const bool dark = c.at("dark").get<bool>();
        const std::string at = hex(seed) + (dark ? " dark " : " light ");

        const Hct hct(seed);
        m.check(at + "hue", hct.hue(), c.at("hct").at("hue").get<double>());
        m.check(at + "chroma", hct.chroma(), c.at("hct").at("chroma").get<double>());
        m.check(at + "tone", hct.tone(), c.at("hct").at("tone").get<double>());

        const DynamicScheme scheme = DynamicScheme::tonalSpot(hct, dark, 0);
        for (const auto& [name, palette] : palettes) {
            const TonalPalette& p = (scheme.*palette)();
            const nlohmann::json& ref = c.at("palettes").at(name);
            const std::string where = at + name;
            m.check(where + " hue", p.hue(), ref.at("hue").get<double>());
            m.check(where + " chroma", p.chroma(), ref.at("chroma").get<double>());
            m.check(where + " key colour", p.keyColor().toInt(), ref.at("keyColor").get<Argb>());
            // The index in the reference array is the tone itself, both ends included, hence 101
            // entries.
            for (int tone = 0; tone <= 100; ++tone)
                m.check(where + " tone " + std::to_string(tone), p.tone(tone), ref.at("tones").at(tone).get<Argb>());
        }
        for (colour::Role role : colour::allRoles()) {
            const std::string name(colour::roleName(role));
            m.check(at + name, scheme.argb(role), c.at("roles").at(name).get<Argb>());
        }
    }
    // Each case makes 3 checks on the seed, 6 × 104 on the palettes and one per role, so 627 plus
    // the role count. A loop that ran short would fail here even with no mismatch.
    EXPECT_EQ(m.checked(), 176 * (3 + 6 * (3 + 101) + colour::kRoleCount));
    EXPECT_EQ(m.count(), 0) << ::testing::PrintToString(m.first());
    RecordProperty("exact_colours", m.exactColours());
    std::printf("colours identical to the reference: %d\n", m.exactColours());
}

} // namespace
