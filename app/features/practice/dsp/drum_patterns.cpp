/*
 * Turns drum bars into JSON and back, and answers lookups about the built-in drum styles, bass
 * styles and presets. Reading and writing a bar both walk one key-to-row table, so the two
 * directions cannot drift apart. Style lookups index constant tables by enum value, and a stored
 * number becomes such a value through a clamping function first. A style's pattern is held as step
 * bit masks, which are expanded into a grid of levels when a bar is wanted. Nothing here changes
 * shared state.
 */
#include "features/practice/dsp/drum_patterns.h"

#include <algorithm>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

struct RowKey {
    const char* key;
    DrumRow DrumBar::*row;
};

// The order here is the key order of the written JSON, because ordered_json keeps insertion order.
// isEmpty and fromJson walk the same table, so a row left out would be neither tested, written nor
// read.
constexpr std::array<RowKey, 4> kRowKeys{{
    {"k", &DrumBar::kick},
    {"s", &DrumBar::snare},
    {"hc", &DrumBar::closedHat},
    {"ho", &DrumBar::openHat},
}};

// Clamped before the conversion, so 1e300 or -1e300 cannot overflow an int; NaN counts as 0.
int levelOf(double v)
{
    // The negated test is what catches NaN, for which every ordered comparison is false; v <= 0.0
    // would let it through to the cast. Examples: 0.9 gives 0, 2.7 gives 2, 9.0 gives 4.
    if (!(v > 0.0))
        return 0;
    return static_cast<int>(std::min(v, static_cast<double>(kDrumMaxLevel)));
}

DrumRow readRow(const Json& obj, const char* key)
{
    DrumRow row{};
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return row;
    if (!it->is_array())
        throw DrumBarReadError(std::string("drum bar \"") + key + "\": expected an array, found " + it->type_name());
    std::size_t i = 0;
    for (const Json& e : *it) {
        // Checked before the length test, so a string at index 20 still throws although that cell
        // would be dropped. JSON booleans are not numbers and throw too.
        if (!e.is_number())
            throw DrumBarReadError(std::string("drum bar \"") + key + "\"[" + std::to_string(i)
                                   + "]: expected a number, found " + e.type_name());
        if (i < row.size())
            row[i] = levelOf(e.get<double>());
        ++i;
    }
    return row;
}

// Sets one bit per listed step: {0, 8, 10} gives 1 + 256 + 1024 = 1281. Steps must lie in 0..15,
// as the cast drops higher bits.
constexpr std::uint16_t steps(std::initializer_list<int> list)
{
    std::uint16_t mask = 0;
    for (int s : list)
        mask = static_cast<std::uint16_t>(mask | (1u << s));
    return mask;
}

constexpr std::uint16_t kEighths = steps({0, 2, 4, 6, 8, 10, 12, 14});

struct StyleInfo {
    std::string_view label;
    std::string_view description;
    std::string_view text;
    DrumPattern pattern;
};

// Entries must stand in DrumStyle's order, since info() uses the enum value as the index.
constexpr std::array<StyleInfo, 6> kStyleInfo{{
    {"Rock", "Solid backbeat — kick 1 & 3, snare 2 & 4", "DrumStyle.rock",
     DrumPattern{16, steps({0, 8, 10}), steps({4, 12}), kEighths, 0, 0, 0.0}},
    {"Pop", "Lighter groove with an open-hat lift", "DrumStyle.pop",
     DrumPattern{16, steps({0, 6, 8}), steps({4, 12}), steps({0, 2, 4, 6, 8, 10, 12}), steps({14}), steps({10}), 0.0}},
    {"Dance", "Four-on-the-floor — kick every beat", "DrumStyle.dance",
     DrumPattern{16, steps({0, 4, 8, 12}), steps({4, 12}), 0, steps({2, 6, 10, 14}), 0, 0.0}},
    {"Half-time", "Slow, heavy — snare on 3", "DrumStyle.halfTime",
     DrumPattern{16, steps({0, 10}), steps({8}), kEighths, 0, 0, 0.0}},
    {"Shuffle", "Swung eighths — blues & country feel", "DrumStyle.shuffle",
     DrumPattern{16, steps({0, 8}), steps({4, 12}), kEighths, 0, 0, 0.33}},
    {"Waltz 3/4", "One-two-three, one-two-three", "DrumStyle.waltz",
     DrumPattern{12, steps({0}), 0, steps({4, 8}), 0, steps({4, 8}), 0.0}},
}};

struct BassInfo {
    std::string_view label;
    std::string_view description;
    std::string_view text;
};

constexpr std::array<BassInfo, 4> kBassInfo{{
    {"Root & fifth", "Root on 1, fifth on 3 — the classic anchor", "BassStyle.rootFifth"},
    {"Long notes", "One warm root held per bar — ballads", "BassStyle.longNotes"},
    {"Eighths", "Pumping eighth-note roots — rock energy", "BassStyle.eighths"},
    {"Groove", "Syncopated root, octave & fifth — funk & pop", "BassStyle.groove"},
}};

// The index is not range-checked, so numbers from outside must pass through drumStyleAt or
// bassStyleAt first.
const StyleInfo& info(DrumStyle style) { return kStyleInfo[static_cast<std::size_t>(style)]; }
const BassInfo& info(BassStyle style) { return kBassInfo[static_cast<std::size_t>(style)]; }

} // namespace

bool DrumBar::isEmpty() const
{
    for (const RowKey& k : kRowKeys) {
        const DrumRow& r = this->*k.row;
        if (std::any_of(r.begin(), r.end(), [](int level) { return level > 0; }))
            return false;
    }
    return true;
}

nlohmann::ordered_json DrumBar::toJson() const
{
    Json out = Json::object();
    for (const RowKey& k : kRowKeys)
        out[k.key] = this->*k.row;
    return out;
}

DrumBar DrumBar::fromJson(const nlohmann::ordered_json& obj)
{
    if (!obj.is_object())
        throw DrumBarReadError(std::string("drum bar: expected an object, found ") + obj.type_name());
    DrumBar bar;
    // A throw from readRow leaves the function, so the caller never receives a half-filled bar.
    for (const RowKey& k : kRowKeys)
        bar.*k.row = readRow(obj, k.key);
    return bar;
}

DrumStyle drumStyleAt(int index)
{
    return static_cast<DrumStyle>(std::clamp(index, 0, static_cast<int>(kDrumStyles.size()) - 1));
}

std::string_view drumStyleLabel(DrumStyle style) { return info(style).label; }
std::string_view drumStyleDescription(DrumStyle style) { return info(style).description; }
std::string_view drumStyleText(DrumStyle style) { return info(style).text; }
// Must agree with the pattern's step count at four steps a beat: 12 / 4 = 3 for waltz, 16 / 4 = 4
// otherwise.
int beatsPerBar(DrumStyle style) { return style == DrumStyle::waltz ? 3 : 4; }

BassStyle bassStyleAt(int index)
{
    return static_cast<BassStyle>(std::clamp(index, 0, static_cast<int>(kBassStyles.size()) - 1));
}

std::string_view bassStyleLabel(BassStyle style) { return info(style).label; }
std::string_view bassStyleDescription(BassStyle style) { return info(style).description; }
std::string_view bassStyleText(BassStyle style) { return info(style).text; }

const DrumPattern& patternFor(DrumStyle style) { return info(style).pattern; }

DrumBar drumBarFor(DrumStyle style)
{
    const DrumPattern& p = patternFor(style);
    DrumBar bar = DrumBar::empty();
    // Waltz also runs through all 16 cells; its masks have no bits from 12 up, so the last four
    // stay 0.
    for (int k = 0; k < 16; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (hasStep(p.kick, k))
            bar.kick[i] = 2;
        if (hasStep(p.snare, k))
            bar.snare[i] = 2;
        // The zero test keeps a ghost note from lowering a full snare hit to 1. In the pop pattern
        // the snare is on 4 and 12, so the ghost on 10 is stored as 1.
        if (hasStep(p.ghostSnare, k) && bar.snare[i] == 0)
            bar.snare[i] = 1;
        if (hasStep(p.closedHat, k))
            bar.closedHat[i] = 2;
        if (hasStep(p.openHat, k))
            bar.openHat[i] = 2;
    }
    return bar;
}

const DrumBarPreset* drumBarPreset(std::string_view name)
{
    // The match is exact, including case. The pointer leads into the constant preset table, so it
    // stays valid and must not be freed.
    for (const DrumBarPreset& p : kDrumBarPresets) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}
