#pragma once

// The vocabulary of the backing drums and bass: the one-bar drum grid with its stored JSON form,
// the built-in drum styles and their patterns, the bass styles and the ready-made drum bars. No
// audio here; instrument_synth and loop_sf turn these records into sound.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

// 16 sixteenth-note cells of one 4/4 bar; step 0 is beat 1. Levels: 0 off, 1 soft (ghost), 2 full,
// 3 accent, 4 flam.
using DrumRow = std::array<int, 16>;

inline constexpr int kDrumMaxLevel = 4;

// A stored drum bar that does not read: a row that is not an array, or an element that is not a
// number. The message names the row's key and, for an element, its index.
class DrumBarReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One bar of drums. A value type: every holder owns its rows, so an editor that changes cells in
// place never reaches another holder's bar.
struct DrumBar {
    DrumRow kick{};
    DrumRow snare{};
    DrumRow closedHat{};
    DrumRow openHat{};

    static constexpr DrumBar empty() { return DrumBar{}; }
    // An independent copy (the rows are values, so this is the plain copy, named for editors).
    constexpr DrumBar copy() const { return *this; }
    // No cell of any row above 0.
    bool isEmpty() const;

    // {"k": [...16], "s": [...], "hc": [...], "ho": [...]} in that order, nothing else.
    nlohmann::ordered_json toJson() const;
    // Missing or null rows read as empty; every number is clamped to 0..4 (then truncated toward
    // zero) and rows are cut or padded with 0 to 16 cells; other keys are ignored. Throws
    // DrumBarReadError for a non-object, a row that is not an array or an element that is not a number.
    static DrumBar fromJson(const nlohmann::ordered_json& obj);

    bool operator==(const DrumBar&) const = default;
};

// The six built-in styles of a generated drum loop; the index is the stored number.
enum class DrumStyle { rock, pop, dance, halfTime, shuffle, waltz };
inline constexpr std::array<DrumStyle, 6> kDrumStyles{DrumStyle::rock,     DrumStyle::pop,     DrumStyle::dance,
                                                      DrumStyle::halfTime, DrumStyle::shuffle, DrumStyle::waltz};

// The style of a stored index; an index outside 0..5 is clamped into it.
DrumStyle drumStyleAt(int index);
std::string_view drumStyleLabel(DrumStyle style);
std::string_view drumStyleDescription(DrumStyle style);
// "DrumStyle.rock", "DrumStyle.halfTime", …
std::string_view drumStyleText(DrumStyle style);
// 3 for waltz, 4 for every other style.
int beatsPerBar(DrumStyle style);

// The four bass-line styles; the index is the stored number.
enum class BassStyle { rootFifth, longNotes, eighths, groove };
inline constexpr std::array<BassStyle, 4> kBassStyles{BassStyle::rootFifth, BassStyle::longNotes, BassStyle::eighths,
                                                      BassStyle::groove};

// The style of a stored index; an index outside 0..3 is clamped into it.
BassStyle bassStyleAt(int index);
std::string_view bassStyleLabel(BassStyle style);
std::string_view bassStyleDescription(BassStyle style);
// "BassStyle.rootFifth", …
std::string_view bassStyleText(BassStyle style);

// The built-in bar of a style, as the drum synthesiser plays it. Step sets are bit masks (bit k set:
// step k sounds), walked in ascending step order.
struct DrumPattern {
    int steps = 16; // 12 for the 3/4 style
    std::uint16_t kick = 0;
    std::uint16_t snare = 0;
    std::uint16_t closedHat = 0;
    std::uint16_t openHat = 0;
    std::uint16_t ghostSnare = 0;
    double swing = 0.0;
};

constexpr bool hasStep(std::uint16_t steps, int step) { return step >= 0 && step < 16 && ((steps >> step) & 1u); }

// The style's pattern (shared by drumBarFor and the drum synthesiser).
const DrumPattern& patternFor(DrumStyle style);

// A new 16-step bar holding the style's pattern: kick and snare 2, ghost snare 1 where no snare
// sounds, hats 2. The pattern's step count and swing are not part of a bar.
DrumBar drumBarFor(DrumStyle style);

// A named ready-made bar; isFill marks a bar meant as the last before a change.
struct DrumBarPreset {
    std::string_view name;
    std::string_view description;
    DrumBar bar;
    bool isFill = false;
};

namespace drumpresetdetail {
struct Hit {
    int step;
    int level;
};
template<std::size_t N>
constexpr DrumRow row(const Hit (&hits)[N])
{
    DrumRow r{};
    for (const Hit& h : hits)
        r[static_cast<std::size_t>(h.step)] = h.level;
    return r;
}
constexpr DrumRow none() { return DrumRow{}; }
// Levels 2 on the beats and 1 between them on every step.
constexpr DrumRow trapHats()
{
    DrumRow r{};
    for (std::size_t k = 0; k < r.size(); ++k)
        r[k] = k % 4 == 0 ? 2 : 1;
    return r;
}
} // namespace drumpresetdetail

// The 13 presets in their fixed order ("Backbeat", the default bar of a new loop, first; the three
// fills last). Built at compile time and shared read-only: an editor takes bar.copy().
inline constexpr std::array<DrumBarPreset, 13> kDrumBarPresets = [] {
    using namespace drumpresetdetail;
    using H = Hit;
    return std::array<DrumBarPreset, 13>{{
        {"Backbeat", "The rock anchor — snare on 2 & 4",
         DrumBar{row({H{0, 2}, H{8, 2}, H{10, 1}}), row({H{4, 2}, H{12, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 2}, H{6, 1}, H{8, 2}, H{10, 1}, H{12, 2}, H{14, 1}}), none()},
         false},
        {"Four on the floor", "Kick every beat — dance & disco",
         DrumBar{row({H{0, 2}, H{4, 2}, H{8, 2}, H{12, 2}}), row({H{4, 2}, H{12, 2}}), none(),
                 row({H{2, 2}, H{6, 2}, H{10, 2}, H{14, 2}})},
         false},
        {"Pop lift", "Light groove with an open-hat lift",
         DrumBar{row({H{0, 2}, H{6, 2}, H{8, 2}}), row({H{4, 2}, H{10, 1}, H{12, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 2}, H{6, 1}, H{8, 2}, H{10, 1}, H{12, 2}}), row({H{14, 2}})},
         false},
        {"Half-time", "Slow and heavy — snare on 3",
         DrumBar{row({H{0, 2}, H{10, 1}}), row({H{8, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 1}, H{6, 1}, H{8, 2}, H{10, 1}, H{12, 1}, H{14, 1}}), none()},
         false},
        {"Boom bap", "Head-nod hip-hop — try some Swing",
         DrumBar{row({H{0, 2}, H{7, 1}, H{10, 2}}), row({H{4, 2}, H{12, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 2}, H{6, 1}, H{8, 2}, H{10, 1}, H{12, 2}, H{14, 1}}), none()},
         false},
        {"Trap hats", "Rattling 16th hats, snare on 3",
         DrumBar{row({H{0, 2}, H{10, 2}}), row({H{8, 2}}), trapHats(), none()}, false},
        {"Reggaetón", "The dembow bounce",
         DrumBar{row({H{0, 2}, H{4, 2}, H{8, 2}, H{12, 2}}), row({H{3, 2}, H{6, 2}, H{11, 2}, H{14, 2}}),
                 row({H{0, 1}, H{4, 1}, H{8, 1}, H{12, 1}}), none()},
         false},
        {"Motown stomp", "Snare with every beat — soul revue",
         DrumBar{row({H{0, 2}, H{8, 2}}), row({H{0, 1}, H{4, 2}, H{8, 1}, H{12, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 2}, H{6, 1}, H{8, 2}, H{10, 1}, H{12, 2}, H{14, 1}}), none()},
         false},
        {"Driving 8ths", "Full-throttle rock energy",
         DrumBar{row({H{0, 2}, H{4, 2}, H{8, 2}, H{12, 2}}), row({H{4, 2}, H{12, 2}}),
                 row({H{0, 2}, H{2, 2}, H{4, 2}, H{6, 2}, H{8, 2}, H{10, 2}, H{12, 2}, H{14, 2}}), none()},
         false},
        {"Heartbeat", "Just kick & snare — room to breathe",
         DrumBar{row({H{0, 2}, H{6, 1}, H{8, 2}}), row({H{12, 2}}), none(), none()}, false},
        {"Snare build", "Rising snare run into the next bar",
         DrumBar{row({H{0, 2}}), row({H{8, 1}, H{10, 1}, H{12, 2}, H{13, 2}, H{14, 2}, H{15, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 2}, H{6, 1}}), none()},
         true},
        {"Last-beat roll", "A quick 16th roll over beat 4",
         DrumBar{row({H{0, 2}, H{8, 2}}), row({H{4, 2}, H{12, 1}, H{13, 1}, H{14, 2}, H{15, 2}}),
                 row({H{0, 2}, H{2, 1}, H{4, 2}, H{6, 1}, H{8, 2}, H{10, 1}}), none()},
         true},
        {"The stop", "One hit, then silence — the drop",
         DrumBar{row({H{0, 2}}), row({H{0, 2}}), none(), row({H{0, 2}})}, true},
    }};
}();

// The preset with that name, or nullptr.
const DrumBarPreset* drumBarPreset(std::string_view name);
