#pragma once

// The self-contained backing synthesiser: drum loops, bass lines and chord pads as mono 44.1 kHz
// 16-bit WAV bytes, made from plain job records without any sound bank. Every render is a pure
// function of its job (all noise comes from fixed seeds), so identical jobs give identical bytes and
// any worker thread may run one.

#include "features/practice/dsp/drum_patterns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ending modes: 0 a seamless loop where the part allows it, 1 one more bar with a closing hit,
// 2 the last bar fades to silence; any other value adds no bar and no fade.
inline constexpr int kEndingNone = 0;
inline constexpr int kEndingHit = 1;
inline constexpr int kEndingFade = 2;

// A hand-drawn bass line: up to 8 eighth-note slots per bar, each a scale lane (0..5) or a rest.
using BassLanes = std::vector<std::optional<int>>;

struct DrumLoopJob {
    int style = 0; // DrumStyle index; its pattern plays when drumBars is absent or empty
    int bpm = 120;
    int bars = 4;                                // 1..64
    std::optional<std::vector<DrumBar>> drumBars{}; // played in turn when present
    double swing = 0.0;                          // 0..1, only with drumBars
    int introBars = 0;                           // count-in bars, 0..2
    int ending = kEndingNone;
};

// A bass line or (style and lanes ignored) a chord pad.
struct BassLineJob {
    std::vector<std::string> chords{}; // one per bar, in turn; unplayable ones are dropped
    int bpm = 120;
    int bars = 4; // 1..64
    int style = 0; // BassStyle index, 0..3
    std::optional<BassLanes> lanes{};
    int ending = kEndingNone;
};

struct LoopPreviewJob {
    int bpm = 120;
    int bars = 4;
    std::optional<int> drumStyle{}; // none: no drums
    double drumVol = 1.0;
    std::optional<std::vector<DrumBar>> drumBars{};
    double swing = 0.0;
    std::vector<std::string> bassChords{}; // empty: no bass
    int bassStyle = 0;
    std::optional<BassLanes> lanes{};
    double bassVol = 1.0;
    std::vector<std::string> padChords{}; // empty: no pad
    double padVol = 1.0;
};

// The part as reals (1.0 = full scale). Drums: bars × bar samples in loop mode (no intro, ending
// 0), where what rings past the end wraps onto the start; otherwise intro, bars and the ending bar,
// with the 96-sample end fade. Bass and pad: bars (+1 for ending 1) × the 4/4 bar.
std::vector<double> drumLoopSamples(const DrumLoopJob& job);
std::vector<double> bassLineSamples(const BassLineJob& job);
std::vector<double> padSamples(const BassLineJob& job);

// WAV bytes of the parts above, and of the three mixed (each scaled by its volume) over exactly
// bars × the 4/4 bar. A mix that peaks above 0.891 is scaled down to that peak as a whole.
std::vector<std::uint8_t> renderDrumLoop(const DrumLoopJob& job);
std::vector<std::uint8_t> renderBassLine(const BassLineJob& job);
std::vector<std::uint8_t> renderChordPad(const BassLineJob& job);
std::vector<std::uint8_t> renderLoopPreview(const LoopPreviewJob& job);

// The pitch class 0..11 of a playable chord's root ("Bb7" → 10), or none: the trimmed text must
// start with an upper-case A..G and an optional "#" or "b" that together name a root of the table
// (so "Fb", "B#", "H" and "am" have none).
std::optional<int> bassRootPitchClass(std::string_view chord);

// A playable chord's quality is minor when it starts with "m" but not "maj", as typed.
bool isMinorChord(std::string_view chord);

// Semitones above the root of a hand-drawn bass lane (clamped to 0..5): 0 2 4 7 9 12 over a major
// chord, 0 3 5 7 10 12 over a minor one.
int laneInterval(bool minor, int lane);

// The text without leading and trailing ASCII blanks (chord symbols are ASCII where it matters).
std::string_view trimAscii(std::string_view text);

// Tempo and bar rules shared with the SoundFont note builders.
int clampBpm(int bpm);
// 2,646,000 / bpm: one beat in samples (a real), bpm clamped to 30..300.
double beatSamples(int bpm);
// round(value), halves away from zero, as a 64-bit integer.
std::int64_t roundHalfAway(double value);
