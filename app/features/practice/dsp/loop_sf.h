#pragma once

// SoundFont backing parts: drum bars, chord lists and song sections become SfNotes, and each render
// of the loop lab, the studio and the sample demo is planned here (notes, programs, length, fade)
// and finished here once the engine has answered (fades, tail cut or tail fold, WAV). Pure and
// Qt-free; loop_sf_renders sends the plans to the engine.
//
// Channels: drums 9 (keys 36 kick, 38 snare, 42 closed hat, 46 open hat, 49 crash), bass 1 (keys
// 36..59), pad 2 (root in 48..59 plus the chord's intervals). Bars are always 4/4.

#include "features/practice/dsp/drum_patterns.h"
#include "features/practice/dsp/instrument_synth.h"
#include "core/soundfont/sf_note.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kSfDrumChannel = 9;
inline constexpr int kSfBassChannel = 1;
inline constexpr int kSfPadChannel = 2;
// Stems keep this much of what rings past their last bar (1/3 s).
inline constexpr std::int64_t kSfStemRing = 14'700;

// One song section of a song render.
struct SfSection {
    std::vector<std::string> chords{}; // one bar each
    int repeats = 1;
    bool drums = true;
    bool bass = true;
    bool pad = true;

    // 0 when there are no chords, else chords × repeats; a section of 0 bars or fewer takes no time.
    int bars() const;
};

// round(2,646,000 / bpm × 4): one 4/4 bar in samples, bpm clamped to 30..300.
std::int64_t barSamplesFor(int bpm);

// A chord as the pad reads it: root and bass pitch classes and the ascending intervals.
struct SfChord {
    int root = 0;
    int bass = 0;
    std::vector<int> intervals{};

    bool operator==(const SfChord&) const = default;
};

// Accepts lower-case roots ("am") and slash basses ("G/B"); none when the text does not have the
// form root, quality, optional "/" note, or the root is not in the pitch-class table ("H").
std::optional<SfChord> parseChord(std::string_view text);

struct SfDrumOptions {
    int barOffset = 0; // count-in bars before the first bar
    bool endHit = false;
    double swing = 0.0;
};

// Bar i plays drumBars[i mod their number] as bar barOffset + i; an empty list plays no bars (the
// count-in and the end hit are still made).
std::vector<SfNote> sfDrumNotes(int bars, int bpm, const std::vector<DrumBar>& drumBars, const SfDrumOptions& options = {});

struct SfBassOptions {
    bool endHit = false;
    std::optional<BassLanes> lanes{};
};

// Uses the bass's playable-chord rule (upper-case roots only); no playable chord gives no notes.
std::vector<SfNote> sfBassNotes(int bars, int bpm, const std::vector<std::string>& chords, BassStyle style,
                                const SfBassOptions& options = {});
std::vector<SfNote> sfPadNotes(int bars, int bpm, const std::vector<std::string>& chords, bool endHit = false);

struct SfSongOptions {
    int barOffset = 0;
    bool endHit = false;
};

// Sections are walked in order; a section whose part is off still takes its bars of time.
std::vector<SfNote> sfSongDrumNotes(int bpm, const std::vector<SfSection>& sections, const std::vector<DrumBar>& drumBars,
                                    double swing, const SfSongOptions& options = {});
std::vector<SfNote> sfSongBassNotes(int bpm, const std::optional<BassLanes>& lanes, const std::vector<SfSection>& sections,
                                    BassStyle style, bool endHit = false);
std::vector<SfNote> sfSongPadNotes(int bpm, const std::vector<SfSection>& sections, bool endHit = false);

// What one render sends to the engine and how its answer becomes the WAV: a stem keeps its frames
// plus up to kSfStemRing samples of ring (faded out from fadeFrom when that is set and not negative);
// a loop folds what rings past frames back onto its start and is exactly frames long.
struct SfRenderPlan {
    SfRenderJob job{};
    std::optional<std::int64_t> fadeFrom{};
    bool loop = false;
};

// A stem plan; none when there are no notes.
std::optional<SfRenderPlan> sfStemPlan(std::vector<SfNote> notes, std::map<int, int> programs, std::int64_t frames,
                                       std::optional<std::int64_t> fadeFrom);
// A loop plan; none when there are no notes.
std::optional<SfRenderPlan> sfLoopPlan(std::vector<SfNote> notes, std::map<int, int> programs, std::int64_t frames);

// The engine's samples finished as the plan says, as a mono 44.1 kHz 16-bit WAV.
std::vector<std::uint8_t> sfPlanWav(const SfRenderPlan& plan, std::vector<std::int16_t> samples);

struct SfDrumStemOptions {
    int drumKit = 0;
    int ending = kEndingNone;
    int introBars = 0;
};

struct SfSongDrumStemArgs {
    int bpm = 120;
    int drumKit = 0;
    int ending = kEndingNone;
    int introBars = 0;
    std::vector<SfSection> sections{};
    std::vector<DrumBar> drumBars{};
    double swing = 0.0;
};

struct SfSongBassStemArgs {
    int bpm = 120;
    int ending = kEndingNone;
    std::optional<BassLanes> lanes{};
    int program = 33;
    std::vector<SfSection> sections{};
    BassStyle style = BassStyle::rootFifth;
};

struct SfSongPadStemArgs {
    int bpm = 120;
    int ending = kEndingNone;
    int program = 89;
    std::vector<SfSection> sections{};
};

struct SfPreviewArgs {
    int bars = 4;
    int bpm = 120;
    int drumKit = 0;
    std::optional<std::vector<DrumBar>> drumBars{};
    double drumVol = 1.0;
    double swing = 0.0;
};

struct SfSongPreviewArgs {
    std::optional<BassLanes> lanes{};
    int bassProgram = 33;
    BassStyle style = BassStyle::rootFifth;
    int bpm = 120;
    int drumKit = 0;
    std::vector<DrumBar> drumBars{};
    double bassVol = 1.0;
    double drumVol = 1.0;
    double padVol = 1.0;
    double swing = 0.0;
    int padProgram = 89;
    std::vector<SfSection> sections{};
};

// The plans of the eight renders; none where the render answers null without asking the engine.
// Drum stem: intro + bars (+1 with ending 1, which ends on a kick and a crash); ending 2 fades the
// last bar. Bass stem: bars. Pad stem: "Am" "F" "C" "G" over 8 bars at 74 BPM on program 4. Song
// stems: the sections' total bars (+ intro for drums, +1 with ending 1). Previews are loops of
// bars clamped to 1..64 (drums only) or of the song's total, each part's velocities scaled by its volume.
std::optional<SfRenderPlan> planSfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars, double swing,
                                           const SfDrumStemOptions& options = {});
std::optional<SfRenderPlan> planSfBassStem(int bars, int bpm, const std::vector<std::string>& chords, BassStyle style,
                                           int program = 33);
std::optional<SfRenderPlan> planSfPadStem();
std::optional<SfRenderPlan> planSfSongDrumStem(const SfSongDrumStemArgs& args);
std::optional<SfRenderPlan> planSfSongBassStem(const SfSongBassStemArgs& args);
std::optional<SfRenderPlan> planSfSongPadStem(const SfSongPadStemArgs& args);
std::optional<SfRenderPlan> planSfPreview(const SfPreviewArgs& args);
std::optional<SfRenderPlan> planSfSongPreview(const SfSongPreviewArgs& args);
