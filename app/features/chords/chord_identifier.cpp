/*
 * Names the chords that a set of fretted strings or pitch classes can form. Frets become note
 * numbers, which are reduced to pitch classes plus the lowest note as bass; each pitch class is
 * then tried as root, and its intervals are looked up in a table of chord qualities. Matches
 * rooted on the bass come before inversions.
 */
#include "features/chords/chord_identifier.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

constexpr std::array<std::string_view, 12> kSharpNames{"C", "C#", "D", "D#", "E", "F",
                                                        "F#", "G", "G#", "A", "A#", "B"};

// Open-string note numbers, lowest string first. Modulo 12 they index kSharpNames: 40 % 12 = 4,
// which is "E".
constexpr std::array<int, 6> kStandardTuning{40, 45, 50, 55, 59, 64};

// Only the first count values are meaningful; the rest are zero padding, which offsets() cuts off.
struct Quality {
    std::string_view symbol;
    std::array<int, 5> values{};
    std::size_t count = 0;

    std::span<const int> offsets() const { return {values.data(), count}; }
};

// At most five distinct offsets fit. A longer list would write past values, which fails to compile
// in the constexpr table.
constexpr Quality makeQuality(std::string_view symbol, std::initializer_list<int> offsets)
{
    Quality q{symbol, {}, offsets.size()};
    std::ranges::copy(offsets, q.values.begin());
    return q;
}

// Walked in this order; the first quality with exactly the set's offsets names the root.
constexpr std::array<Quality, 19> kQualities{{
    makeQuality("", {0, 4, 7}),
    makeQuality("m", {0, 3, 7}),
    makeQuality("7", {0, 4, 7, 10}),
    makeQuality("maj7", {0, 4, 7, 11}),
    makeQuality("m7", {0, 3, 7, 10}),
    makeQuality("6", {0, 4, 7, 9}),
    makeQuality("m6", {0, 3, 7, 9}),
    makeQuality("sus2", {0, 2, 7}),
    makeQuality("sus4", {0, 5, 7}),
    makeQuality("dim", {0, 3, 6}),
    makeQuality("aug", {0, 4, 8}),
    makeQuality("m7b5", {0, 3, 6, 10}),
    makeQuality("dim7", {0, 3, 6, 9}),
    makeQuality("mMaj7", {0, 3, 7, 11}),
    makeQuality("add9", {0, 2, 4, 7}),
    makeQuality("9", {0, 2, 4, 7, 10}),
    makeQuality("maj9", {0, 2, 4, 7, 11}),
    makeQuality("m9", {0, 2, 3, 7, 10}),
    makeQuality("5", {0, 7}),
}};

// In C++ the remainder keeps the sign of the dividend, hence the second step: -3 % 12 is -3, and
// adding 12 gives 9.
int mod12(int value)
{
    return (value % 12 + 12) % 12;
}

// Equal size plus containment means equality, so {0, 4, 7, 10} matches "7" and not the plain triad
// inside it. The result points into kQualities.
const Quality* qualityOf(const std::set<int>& offsets)
{
    for (const Quality& quality : kQualities) {
        if (quality.count == offsets.size()
            && std::ranges::all_of(quality.offsets(), [&](int o) { return offsets.contains(o); }))
            return &quality;
    }
    return nullptr;
}

} // namespace

// Root "A", quality "m" and bass "C" give "Am/C"; with bass "A" it is just "Am".
std::string ChordMatch::name() const
{
    std::string text = root + quality;
    if (bass != root) {
        text += '/';
        text += bass;
    }
    return text;
}

std::string_view sharpNoteName(int pitchClass)
{
    if (pitchClass < 0 || pitchClass > 11)
        return {};
    return kSharpNames[static_cast<std::size_t>(pitchClass)];
}

// Expects the lowest string first; a negative fret leaves its string out, and entries past the
// sixth are ignored. For {-1, 3, 2, 0, 1, 0} the notes are 48, 52, 55, 60 and 64, so the classes
// are {0, 4, 7} with bass 0: "C".
std::vector<ChordMatch> identifyChord(std::span<const int> frets)
{
    std::set<int> pitchClasses;
    std::optional<long long> lowest;  // wide, so that no fret number can overflow
    const std::size_t strings = std::min(frets.size(), kStandardTuning.size());
    for (std::size_t i = 0; i < strings; ++i) {
        if (frets[i] < 0)
            continue;
        const long long note = kStandardTuning[i] + static_cast<long long>(frets[i]);
        pitchClasses.insert(static_cast<int>(note % 12));
        // Strictly lower only: on a tie the earlier (lower) string keeps the bass.
        if (!lowest || note < *lowest)
            lowest = note;
    }
    std::optional<int> bass;
    if (lowest)
        bass = static_cast<int>(*lowest % 12);
    return identifyFromPitchClasses(pitchClasses, bass);
}

// One set can have several names: {0, 4, 7, 9} with bass 9 gives "Am7" first, then "C6/A". A bass
// outside the set is allowed and makes every match a slash chord.
std::vector<ChordMatch> identifyFromPitchClasses(const std::set<int>& pitchClasses, std::optional<int> bass)
{
    // Values outside 0..11 are taken modulo 12 rather than trusted as indices.
    std::set<int> pcs;
    for (const int pc : pitchClasses)
        pcs.insert(mod12(pc));
    // Counted after the reduction, so {0, 12} is a single class and yields nothing.
    if (!bass || pcs.size() < 2)
        return {};
    const int bassPc = mod12(*bass);
    const std::string bassName(sharpNoteName(bassPc));
    std::vector<ChordMatch> rootPosition;
    std::vector<ChordMatch> inverted;
    for (int root = 0; root < 12; ++root) {
        if (!pcs.contains(root))
            continue;
        std::set<int> offsets;
        for (const int pc : pcs)
            offsets.insert(mod12(pc - root));
        const Quality* quality = qualityOf(offsets);
        if (!quality)
            continue;
        ChordMatch match{std::string(sharpNoteName(root)), std::string(quality->symbol), bassName};
        (root == bassPc ? rootPosition : inverted).push_back(std::move(match));
    }
    rootPosition.insert(rootPosition.end(), std::make_move_iterator(inverted.begin()),
                        std::make_move_iterator(inverted.end()));
    return rootPosition;
}
