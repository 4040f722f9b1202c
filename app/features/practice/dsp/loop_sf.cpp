/*
 * Turns bar counts, tempo, drum patterns and chord symbols into timed notes, and rendered samples
 * into WAV bytes. The note builders place drums, bass and pad on one grid of whole-sample bars;
 * the song builders call them once per section and shift the result to where the section starts.
 * The plan functions bundle notes, channel programs and length into a job, and can return none.
 * Once the job is rendered, its samples go with the plan into sfPlanWav, which folds the tail of a
 * loop onto its start and fades the end of a stem.
 */
#include "features/practice/dsp/loop_sf.h"

#include "core/audio/wav_format.h"
#include "core/audio/audio_units.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

namespace {

constexpr int kKick = 36;
constexpr int kSnare = 38;
constexpr int kClosedHat = 42;
constexpr int kOpenHat = 46;
constexpr int kCrash = 49;
// Lengths in samples, so hits last the same at every tempo.
constexpr std::int64_t kHitLength = 7'056;  // 160 ms
constexpr std::int64_t kFlamLead = 1'411;   // 32 ms
constexpr std::int64_t kCountInLength = 3'969;

// round(ms × 44,100 / 1,000)
std::int64_t dur(int ms) { return roundHalfAway(static_cast<double>(ms) * kEngineRate / 1'000.0); }

int clampVelocity(int v, int lo = 1, int hi = 127) { return std::clamp(v, lo, hi); }

// The note with its first letter upper-cased ("bb" → "Bb").
std::string capNote(std::string_view note)
{
    std::string out(note);
    if (!out.empty())
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

bool isNoteLetter(char c) { return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g'); }

// A note name at the start of s: a letter A..G in either case and, greedily, one "#" or "b".
std::size_t noteLength(std::string_view s)
{
    if (s.empty() || !isNoteLetter(s[0]))
        return 0;
    return s.size() > 1 && (s[1] == '#' || s[1] == 'b') ? 2 : 1;
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Moves notes built from bar 0 to a later bar, by the same rounded bar length the builders use, so
// a section starts exactly where the one before it ends.
std::vector<SfNote> shiftBars(std::vector<SfNote> notes, std::int64_t bars, int bpm)
{
    const std::int64_t by = bars * barSamplesFor(bpm);
    for (SfNote& n : notes)
        n.start += by;
    return notes;
}

// Applies a part's volume to its velocities, kept in 1..127: 112 at 0.5 gives 56, and a factor of
// 0 gives 1, so no note is dropped.
std::vector<SfNote> scaleVel(std::vector<SfNote> notes, double factor)
{
    for (SfNote& n : notes) {
        const double v = std::round(n.velocity * factor);
        n.velocity = v >= 1.0 ? static_cast<int>(std::min(v, 127.0)) : 1; // NaN counts as 1
    }
    return notes;
}

void append(std::vector<SfNote>& to, std::vector<SfNote> more)
{
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Links one row of a drum pattern to its key and to the velocities of a full and a soft hit.
struct DrumVoice {
    int key;
    int full;
    int soft;
    const DrumRow DrumBar::*row;
};

constexpr std::array<DrumVoice, 4> kDrumVoices{{
    {kKick, 112, 66, &DrumBar::kick},
    {kSnare, 110, 52, &DrumBar::snare},
    {kClosedHat, 92, 54, &DrumBar::closedHat},
    {kOpenHat, 110, 74, &DrumBar::openHat},
}};

// Adds the notes of one step. Level 1 is soft, 2 full, 3 accented and 4 a flam; other levels add
// nothing. An accented kick reaches 112 + 15 = 127, the top of the range.
void addHit(std::vector<SfNote>& out, const DrumVoice& voice, int level, std::int64_t at)
{
    const auto note = [&](std::int64_t start, int velocity) {
        out.push_back(SfNote{.channel = kSfDrumChannel,
                             .key = voice.key,
                             .velocity = clampVelocity(velocity),
                             .start = std::max<std::int64_t>(start, 0),
                             .length = kHitLength});
    };
    switch (level) {
    case 1:
        note(at, voice.soft);
        break;
    case 2:
        note(at, voice.full);
        break;
    case 3:
        note(at, voice.full + 15);
        break;
    case 4:
        // The grace note comes 32 ms early at about half strength (a kick gives 62, then 120). At
        // sample 0 there is no room before the hit, so both strike together.
        note(at - kFlamLead, static_cast<int>(roundHalfAway(voice.full * 0.55)));
        note(at, voice.full + 8);
        break;
    default:
        break;
    }
}

void addEndHit(std::vector<SfNote>& out, std::int64_t at)
{
    out.push_back(SfNote{.channel = kSfDrumChannel, .key = kKick, .velocity = 118, .start = at, .length = dur(200)});
    out.push_back(SfNote{.channel = kSfDrumChannel, .key = kCrash, .velocity = 118, .start = at, .length = dur(900)});
}

struct BassChordInfo {
    int root;
    bool minor;
};

// Keeps the playable chords in order. An unplayable one takes no bar: C, ?, G over three bars
// plays C, G, C. isMinorChord expects a playable chord, so it is asked only once a root is found.
std::vector<BassChordInfo> bassChords(const std::vector<std::string>& chords)
{
    std::vector<BassChordInfo> out;
    for (const std::string& c : chords) {
        if (const auto pc = bassRootPitchClass(c))
            out.push_back({*pc, isMinorChord(c)});
    }
    return out;
}

std::vector<SfChord> padChords(const std::vector<std::string>& chords)
{
    std::vector<SfChord> out;
    for (const std::string& c : chords) {
        if (auto parsed = parseChord(c))
            out.push_back(std::move(*parsed));
    }
    return out;
}

// Holds the chord for the whole bar, until the next one starts. C major gives keys 48, 52 and 55;
// the bass of a slash chord is not played here.
void addPadChord(std::vector<SfNote>& out, const SfChord& chord, std::int64_t start, std::int64_t bar)
{
    for (int interval : chord.intervals)
        out.push_back(SfNote{.channel = kSfPadChannel,
                             .key = chord.root + interval + 48,
                             .velocity = 62,
                             .start = start,
                             .length = bar});
}

// A negative count is taken as 0, just as the song builders skip such a section, so this total
// agrees with the bar where their last section ends.
std::int64_t totalBars(const std::vector<SfSection>& sections)
{
    std::int64_t total = 0;
    for (const SfSection& s : sections)
        total += std::max(s.bars(), 0);
    return total;
}

// Lengths no caller means (a corrupt stored section or bar count) are not even turned into notes.
bool tooLong(std::int64_t frames) { return frames > kSfMaxRenderSamples; }

// Each sample i of from..to-1 scaled by (to - i) / (to - from), rounded and clamped.
void fade(std::vector<std::int16_t>& samples, std::int64_t from, std::int64_t to)
{
    if (to - from <= 0)
        return;
    const std::int64_t end = std::min<std::int64_t>(to, static_cast<std::int64_t>(samples.size()));
    // Only the part inside the buffer is touched, but the slope still follows from and to, so a
    // short buffer does not get a steeper fade.
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < end; ++i) {
        auto& s = samples[static_cast<std::size_t>(i)];
        s = toSample16(s * static_cast<double>(to - i) / static_cast<double>(to - from));
    }
}

// What rings past frames is mixed back onto the start, so the loop's notes ring across its seam.
void wrapTail(std::vector<std::int16_t>& samples, std::int64_t frames)
{
    const auto length = static_cast<std::int64_t>(samples.size());
    // At most one loop length is folded back; with a buffer shorter than the loop n is negative
    // and nothing happens. With 88,200 frames and 100,000 samples, the last 11,800 are mixed onto
    // the start.
    const std::int64_t n = std::min(length - frames, frames);
    for (std::int64_t i = 0; i < n; ++i) {
        auto& s = samples[static_cast<std::size_t>(i)];
        s = static_cast<std::int16_t>(
            std::clamp(s + samples[static_cast<std::size_t>(frames + i)], -32'768, 32'767));
    }
}

std::vector<std::uint8_t> wav(const std::vector<std::int16_t>& samples, std::int64_t count)
{
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(samples.size())));
    return buildWav(kEngineRate, 1, std::span<const std::int16_t>(samples.data(), n));
}

int endingBar(int ending) { return ending == kEndingHit ? 1 : 0; }

} // namespace

// Each chord lasts one bar: 4 chords repeated 3 times make 12. The product is made in 64 bits and
// clamped, so a huge repeat count cannot overflow.
int SfSection::bars() const
{
    if (chords.empty())
        return 0;
    const std::int64_t n = static_cast<std::int64_t>(chords.size()) * repeats;
    return static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
}

// The grid for all parts, rounded once so that bars start at whole multiples of it: at 74 BPM a
// bar of 143,027.03 samples becomes 143,027.
std::int64_t barSamplesFor(int bpm) { return roundHalfAway(beatSamples(bpm) * 4.0); }

// Reads a symbol as root, quality and optional slash bass, with ascending intervals in semitones
// above the root. "Am7" gives root 9 and 0 3 7 10; "C/G" gives root 0 and bass 7.
std::optional<SfChord> parseChord(std::string_view text)
{
    const std::string_view t = trimAscii(text);
    const std::size_t rootLen = noteLength(t);
    if (rootLen == 0)
        return std::nullopt;
    const std::string_view rest = t.substr(rootLen);
    const std::size_t slash = rest.find('/');
    const std::string_view q = rest.substr(0, slash);
    std::optional<int> bass;
    if (slash != std::string_view::npos) {
        const std::string_view after = rest.substr(slash + 1);
        const std::size_t bassLen = noteLength(after);
        // The whole rest must be a note name, so "C/" and "C6/9" are rejected.
        if (bassLen == 0 || bassLen != after.size())
            return std::nullopt;
        // The lookup wants an upper-case letter, hence capNote. A name it lacks, such as "Fb",
        // leaves bass empty, and the root stands in below.
        bass = bassRootPitchClass(capNote(after));
    }
    const auto root = bassRootPitchClass(capNote(t.substr(0, rootLen)));
    if (!root)
        return std::nullopt;

    // Words are matched in lower case, but "M7" is looked for in q, as lower-casing would make it
    // the same as the minor "m7".
    const std::string l = lowerAscii(q);
    std::vector<int> intervals{0};
    if (contains(l, "dim") || contains(q, "°")) {
        intervals.insert(intervals.end(), {3, 6});
    } else if (contains(l, "aug") || contains(q, "+")) {
        intervals.insert(intervals.end(), {4, 8});
    } else {
        int third = 4;
        if (contains(l, "sus2"))
            third = 2;
        else if (contains(l, "sus4") || l == "sus")
            third = 5;
        else if (l.starts_with('m') && !l.starts_with("maj") && !q.starts_with("M7"))
            third = 3;
        intervals.insert(intervals.end(), {third, 7});
    }
    bool majorSeventh = false;
    // "CmM7" has a minor third and a major seventh: 0 3 7 11. This test comes before the plain
    // "7", which "maj7" also contains.
    if (contains(l, "maj7") || contains(q, "M7") || contains(q, "Δ")) {
        intervals.push_back(11);
        majorSeventh = true;
    } else if (contains(l, "7")) {
        intervals.push_back(10);
    }
    if (contains(l, "6") && !majorSeventh)
        intervals.push_back(9);
    if (contains(l, "9"))
        intervals.push_back(14);
    // The sixth is added after the seventh, so "C7add6" would otherwise end 10, 9.
    std::sort(intervals.begin(), intervals.end());
    return SfChord{.root = *root, .bass = bass.value_or(*root), .intervals = std::move(intervals)};
}

// Places the count-in bars, then the pattern bars in turn, then the closing hit. Count-in and
// closing hit need no pattern, and sfSongDrumNotes calls this with no bars to get the count-in
// alone.
std::vector<SfNote> sfDrumNotes(int bars, int bpm, const std::vector<DrumBar>& drumBars, const SfDrumOptions& options)
{
    const std::int64_t bar = barSamplesFor(bpm);
    const double step = static_cast<double>(bar) / 16.0;
    // Written so that NaN also gives 0. At 120 BPM a step is 5,512.5 samples, so a swing of 0.5
    // delays the odd steps by 1,654.
    const double swing = options.swing > 0.0 ? std::min(options.swing, 1.0) : 0.0;
    const std::int64_t swingShift = roundHalfAway(swing * 0.6 * step);
    std::vector<SfNote> out;

    for (int i = 0; i < options.barOffset; ++i) {
        for (int j = 0; j < 8; ++j)
            out.push_back(SfNote{.channel = kSfDrumChannel,
                                 .key = kClosedHat,
                                 .velocity = j % 2 == 0 ? 70 : 45,
                                 .start = bar * i + roundHalfAway(j * step * 2.0),
                                 .length = kCountInLength});
    }
    if (!drumBars.empty()) {
        for (int i = 0; i < bars; ++i) {
            const DrumBar& d = drumBars[static_cast<std::size_t>(i) % drumBars.size()];
            const std::int64_t barStart = static_cast<std::int64_t>(options.barOffset + i) * bar;
            for (std::size_t k = 0; k < 16; ++k) {
                // Each step is rounded from the start of its bar, so rounding errors do not add
                // up.
                const std::int64_t at =
                    barStart + roundHalfAway(static_cast<double>(k) * step) + (k % 2 == 1 ? swingShift : 0);
                for (const DrumVoice& voice : kDrumVoices)
                    addHit(out, voice, (d.*voice.row)[k], at);
            }
        }
    }
    if (options.endHit)
        addEndHit(out, static_cast<std::int64_t>(options.barOffset + bars) * bar);
    return out;
}

// Plays one pattern a bar on that bar's chord. Drawn lanes replace the style altogether; without a
// playable chord the result is empty, even with endHit.
std::vector<SfNote> sfBassNotes(int bars, int bpm, const std::vector<std::string>& chords, BassStyle style,
                                const SfBassOptions& options)
{
    const double beat = beatSamples(bpm);
    // Rounded from the real beat and not as 4 × d, so that it equals barSamplesFor: at 74 BPM d is
    // 35,757, and 4 × d would be 143,028, one sample more per bar than the drums use.
    const std::int64_t c = roundHalfAway(4.0 * beat);
    const std::int64_t d = roundHalfAway(beat);
    const std::int64_t half = d / 2;
    const std::vector<BassChordInfo> roots = bassChords(chords);
    std::vector<SfNote> out;
    if (roots.empty())
        return out;
    const auto note = [&](int key, std::int64_t start, std::int64_t length, int velocity) {
        out.push_back(SfNote{.channel = kSfBassChannel,
                             .key = key,
                             .velocity = clampVelocity(velocity, 40, 120),
                             .start = start,
                             .length = length});
    };
    // Notes sound for 92 % of their slot, which leaves a gap before the next one.
    const auto held = [](std::int64_t samples) { return roundHalfAway(static_cast<double>(samples) * 0.92); };

    for (int j = 0; j < bars; ++j) {
        const std::int64_t C = c * j;
        const BassChordInfo& chord = roots[static_cast<std::size_t>(j) % roots.size()];
        const int R = chord.root + 36;
        // The fifth is folded into the root's octave, 36..47: C (36) gets G at 43, while G (43)
        // gets D at 38, below it.
        const int F = (chord.root + 7) % 12 + 36;
        if (options.lanes) {
            const std::size_t slots = std::min<std::size_t>(8, options.lanes->size());
            for (std::size_t k = 0; k < slots; ++k) {
                const std::optional<int>& entry = (*options.lanes)[k];
                // d × k is halved last, so an odd d does not lose half a sample at each slot.
                if (entry)
                    note(R + laneInterval(chord.minor, *entry),
                         C + d * static_cast<std::int64_t>(k) / 2, held(half), k % 2 == 1 ? 85 : 100);
            }
            continue;
        }
        switch (style) {
        case BassStyle::rootFifth:
            note(R, C, held(2 * d), 100);
            note(F, C + 2 * d, held(2 * d), 100);
            break;
        case BassStyle::longNotes:
            note(R, C, held(c), 100);
            break;
        case BassStyle::eighths:
            for (std::int64_t k = 0; k < 8; ++k)
                note(R, C + d * k / 2, held(half), k % 2 == 1 ? 80 : 100);
            break;
        // Four notes, 0, 1.5, 2 and 3.5 beats into the bar: at 120 BPM at 0, 33,075, 44,100 and
        // 77,175 samples. The second is the root an octave up.
        case BassStyle::groove: {
            const std::int64_t dotted = roundHalfAway(1.5 * static_cast<double>(d));
            note(R, C, held(dotted), 100);
            note(R + 12, C + dotted, held(half), 85);
            note(F, C + 2 * d, held(d + half), 100);
            note(R, C + roundHalfAway(3.5 * static_cast<double>(d)), held(half), 90);
            break;
        }
        }
    }
    if (options.endHit)
        note(roots.front().root + 36, static_cast<std::int64_t>(bars) * c, held(c), 100);
    return out;
}

std::vector<SfNote> sfPadNotes(int bars, int bpm, const std::vector<std::string>& chords, bool endHit)
{
    const std::int64_t bar = barSamplesFor(bpm);
    const std::vector<SfChord> parsed = padChords(chords);
    std::vector<SfNote> out;
    if (parsed.empty())
        return out;
    for (int i = 0; i < bars; ++i)
        addPadChord(out, parsed[static_cast<std::size_t>(i) % parsed.size()], bar * i, bar);
    if (endHit)
        addPadChord(out, parsed.front(), bar * bars, bar);
    return out;
}

// p counts bars from the start, count-in included. A section without drums still moves it on, so
// later ones keep their place; each section starts the pattern again from its first bar.
std::vector<SfNote> sfSongDrumNotes(int bpm, const std::vector<SfSection>& sections, const std::vector<DrumBar>& drumBars,
                                    double swing, const SfSongOptions& options)
{
    std::vector<SfNote> out;
    if (options.barOffset > 0)
        out = sfDrumNotes(0, bpm, drumBars, {.barOffset = options.barOffset});
    std::int64_t p = std::max(options.barOffset, 0);
    for (const SfSection& section : sections) {
        const int n = section.bars();
        if (n <= 0)
            continue;
        if (section.drums)
            append(out, shiftBars(sfDrumNotes(n, bpm, drumBars, {.swing = swing}), p, bpm));
        p += n;
    }
    if (options.endHit)
        addEndHit(out, p * barSamplesFor(bpm));
    return out;
}

// Works as sfSongDrumNotes does, but without a count-in, so p starts at 0. The chords start again
// with each section.
std::vector<SfNote> sfSongBassNotes(int bpm, const std::optional<BassLanes>& lanes, const std::vector<SfSection>& sections,
                                    BassStyle style, bool endHit)
{
    std::vector<SfNote> out;
    std::int64_t p = 0;
    for (const SfSection& section : sections) {
        const int n = section.bars();
        if (n <= 0)
            continue;
        if (section.bass)
            append(out, shiftBars(sfBassNotes(n, bpm, section.chords, style, {.lanes = lanes}), p, bpm));
        p += n;
    }
    // The closing note is the first section's first playable root, even when that section has its
    // bass off.
    if (endHit && !sections.empty()) {
        const std::vector<BassChordInfo> roots = bassChords(sections.front().chords);
        if (!roots.empty())
            out.push_back(SfNote{.channel = kSfBassChannel,
                                 .key = roots.front().root + 36,
                                 .velocity = 100,
                                 .start = p * barSamplesFor(bpm),
                                 .length = roundHalfAway(static_cast<double>(barSamplesFor(bpm)) * 0.92)});
    }
    return out;
}

// Each section cycles its own chords from the first one. The closing chord comes from the first
// section, whether or not its pad is on.
std::vector<SfNote> sfSongPadNotes(int bpm, const std::vector<SfSection>& sections, bool endHit)
{
    std::vector<SfNote> out;
    std::int64_t p = 0;
    for (const SfSection& section : sections) {
        const int n = section.bars();
        if (n <= 0)
            continue;
        if (section.pad)
            append(out, shiftBars(sfPadNotes(n, bpm, section.chords), p, bpm));
        p += n;
    }
    if (endHit && !sections.empty()) {
        const std::vector<SfChord> parsed = padChords(sections.front().chords);
        if (!parsed.empty())
            addPadChord(out, parsed.front(), p * barSamplesFor(bpm), barSamplesFor(bpm));
    }
    return out;
}

// Bundles notes into a plan that plays once and may ring past frames. No notes means no plan, so a
// part that never plays is not rendered.
std::optional<SfRenderPlan> sfStemPlan(std::vector<SfNote> notes, std::map<int, int> programs, std::int64_t frames,
                                       std::optional<std::int64_t> fadeFrom)
{
    if (notes.empty())
        return std::nullopt;
    return SfRenderPlan{.job = SfRenderJob{.notes = std::move(notes), .programs = std::move(programs), .frames = frames},
                        .fadeFrom = fadeFrom,
                        .loop = false};
}

std::optional<SfRenderPlan> sfLoopPlan(std::vector<SfNote> notes, std::map<int, int> programs, std::int64_t frames)
{
    if (notes.empty())
        return std::nullopt;
    return SfRenderPlan{.job = SfRenderJob{.notes = std::move(notes), .programs = std::move(programs), .frames = frames},
                        .fadeFrom = std::nullopt,
                        .loop = true};
}

// A loop is cut to exactly frames with no fade, as a fade would leave a dip at the seam. A stem
// keeps up to kSfStemRing samples of ringing after frames.
std::vector<std::uint8_t> sfPlanWav(const SfRenderPlan& plan, std::vector<std::int16_t> samples)
{
    const std::int64_t frames = plan.job.frames;
    if (plan.loop) {
        wrapTail(samples, frames);
        return wav(samples, frames);
    }
    // A fade asked for with no bars at all gives a negative start, and is left out.
    if (plan.fadeFrom && *plan.fadeFrom >= 0) {
        fade(samples, *plan.fadeFrom, frames);
        // Silent after the last bar, even where a last hit would still ring.
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)); i < samples.size(); ++i)
            samples[i] = 0;
    }
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()), frames + kSfStemRing);
    // The last 512 samples, about 12 ms, run down to near zero, so that cutting a note that still
    // rings makes no click.
    fade(samples, end - 512, end);
    return wav(samples, end);
}

// Four bars with one count-in bar and a closing hit make 6 bars. With a fade instead they make 5,
// and the fade starts 4 bars in, at the last one. The length is checked before any notes are
// built.
std::optional<SfRenderPlan> planSfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars, double swing,
                                           const SfDrumStemOptions& options)
{
    const std::int64_t bar = barSamplesFor(bpm);
    const int intro = std::max(options.introBars, 0);
    const std::int64_t frames = bar * (std::int64_t{bars} + intro + endingBar(options.ending));
    if (tooLong(frames))
        return std::nullopt;
    std::optional<std::int64_t> fadeFrom;
    if (options.ending == kEndingFade)
        fadeFrom = bar * (std::int64_t{bars} + intro - 1);
    return sfStemPlan(
        sfDrumNotes(bars, bpm, drumBars, {.barOffset = intro, .endHit = options.ending == kEndingHit, .swing = swing}),
        {{kSfDrumChannel, options.drumKit}}, frames, fadeFrom);
}

std::optional<SfRenderPlan> planSfBassStem(int bars, int bpm, const std::vector<std::string>& chords, BassStyle style,
                                           int program)
{
    const std::int64_t frames = barSamplesFor(bpm) * bars;
    if (tooLong(frames))
        return std::nullopt;
    return sfStemPlan(sfBassNotes(bars, bpm, chords, style), {{kSfBassChannel, program}}, frames, std::nullopt);
}

// A fixed example of 8 bars at 74 BPM: four chords played twice, 1,144,216 samples or about 26 s.
std::optional<SfRenderPlan> planSfPadStem()
{
    constexpr int kBars = 8;
    constexpr int kBpm = 74;
    return sfStemPlan(sfPadNotes(kBars, kBpm, {"Am", "F", "C", "G"}), {{kSfPadChannel, 4}}, barSamplesFor(kBpm) * kBars,
                      std::nullopt);
}

// Sections without drums count towards frames too, so the stem spans the whole song. A fade covers
// the song's last bar, even if the drums are silent there.
std::optional<SfRenderPlan> planSfSongDrumStem(const SfSongDrumStemArgs& args)
{
    const std::int64_t bar = barSamplesFor(args.bpm);
    const std::int64_t total = totalBars(args.sections);
    const int intro = std::max(args.introBars, 0);
    const std::int64_t frames = bar * (intro + total + endingBar(args.ending));
    if (tooLong(frames))
        return std::nullopt;
    std::optional<std::int64_t> fadeFrom;
    if (args.ending == kEndingFade)
        fadeFrom = bar * (intro + total - 1);
    return sfStemPlan(sfSongDrumNotes(args.bpm, args.sections, args.drumBars, args.swing,
                                      {.barOffset = intro, .endHit = args.ending == kEndingHit}),
                      {{kSfDrumChannel, args.drumKit}}, frames, fadeFrom);
}

// There is no count-in here: for the same tempo, sections and ending, the drum stem is longer by
// its introBars, and this one matches what follows them.
std::optional<SfRenderPlan> planSfSongBassStem(const SfSongBassStemArgs& args)
{
    const std::int64_t bar = barSamplesFor(args.bpm);
    const std::int64_t total = totalBars(args.sections);
    const std::int64_t frames = bar * (total + endingBar(args.ending));
    if (tooLong(frames))
        return std::nullopt;
    std::optional<std::int64_t> fadeFrom;
    if (args.ending == kEndingFade)
        fadeFrom = bar * (total - 1);
    return sfStemPlan(sfSongBassNotes(args.bpm, args.lanes, args.sections, args.style, args.ending == kEndingHit),
                      {{kSfBassChannel, args.program}}, frames, fadeFrom);
}

// Its length and fade follow the same sums as the bass stem, so for equal tempo, sections and
// ending the two line up.
std::optional<SfRenderPlan> planSfSongPadStem(const SfSongPadStemArgs& args)
{
    const std::int64_t bar = barSamplesFor(args.bpm);
    const std::int64_t total = totalBars(args.sections);
    const std::int64_t frames = bar * (total + endingBar(args.ending));
    if (tooLong(frames))
        return std::nullopt;
    std::optional<std::int64_t> fadeFrom;
    if (args.ending == kEndingFade)
        fadeFrom = bar * (total - 1);
    return sfStemPlan(sfSongPadNotes(args.bpm, args.sections, args.ending == kEndingHit), {{kSfPadChannel, args.program}},
                      frames, fadeFrom);
}

// A loop of the drums alone, with bars held to 1..64; without a pattern there is none.
std::optional<SfRenderPlan> planSfPreview(const SfPreviewArgs& args)
{
    if (!args.drumBars || args.drumBars->empty())
        return std::nullopt;
    const int bars = std::clamp(args.bars, 1, 64);
    return sfLoopPlan(scaleVel(sfDrumNotes(bars, args.bpm, *args.drumBars, {.swing = args.swing}), args.drumVol),
                      {{kSfDrumChannel, args.drumKit}}, barSamplesFor(args.bpm) * bars);
}

// Loops the whole song without count-in or ending, so that its last bar leads straight back into
// the first.
std::optional<SfRenderPlan> planSfSongPreview(const SfSongPreviewArgs& args)
{
    const std::int64_t total = totalBars(args.sections);
    if (total == 0 || tooLong(barSamplesFor(args.bpm) * total))
        return std::nullopt;
    // Each part is scaled before it joins the list, since scaleVel changes each note it is given.
    // One render then holds the whole mix.
    std::vector<SfNote> notes = scaleVel(sfSongDrumNotes(args.bpm, args.sections, args.drumBars, args.swing), args.drumVol);
    append(notes, scaleVel(sfSongBassNotes(args.bpm, args.lanes, args.sections, args.style), args.bassVol));
    append(notes, scaleVel(sfSongPadNotes(args.bpm, args.sections), args.padVol));
    return sfLoopPlan(std::move(notes),
                      {{kSfBassChannel, args.bassProgram}, {kSfPadChannel, args.padProgram}, {kSfDrumChannel, args.drumKit}},
                      barSamplesFor(args.bpm) * total);
}
