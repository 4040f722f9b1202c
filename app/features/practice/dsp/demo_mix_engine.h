#pragma once

// The offline mix engine: a demo's layers mixed into one WAV, one layer rendered as a placed mono stem,
// and a fresh take's head aligned and drift-corrected in place. Every job is a plain value record that
// runs whole on one worker; everything written is 44.1 kHz 16-bit PCM except an aligned take, which
// keeps its own rate and channels.

#include "features/practice/dsp/effect_settings.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Parallel lists: index i describes layer i. offsets and volumes must be at least as long as paths;
// the other lists may be shorter (missing pans 0.0, effects neutral, trims and fades 0).
struct MixJob {
    std::vector<std::string> paths{};
    std::vector<std::int64_t> offsets{};
    std::vector<double> volumes{};
    std::string outPath{};
    std::vector<double> pans{};
    std::vector<EffectSettings> effects{};
    std::vector<std::int64_t> trimStarts{};
    std::vector<std::int64_t> trimEnds{};
    std::vector<std::int64_t> fadeIns{};
    std::vector<std::int64_t> fadeOuts{};
};

struct StemJob {
    std::string sourcePath{};
    std::string outPath{};
    std::int64_t offsetMs = 0;
    EffectSettings effects{};
    std::int64_t trimStartMs = 0;
    std::int64_t trimEndMs = 0;
    std::int64_t fadeInMs = 0;
    std::int64_t fadeOutMs = 0;
};

// trimMs > 0 cuts that much from the head, < 0 puts that much silence in front; drift is the wanted
// length over the present one (1.0: no correction; only mono takes are corrected).
struct AlignJob {
    std::string path{};
    std::int64_t trimMs = 0;
    double drift = 1.0;
};

// Mixes the readable layers (unreadable ones are skipped but keep their list index) and writes outPath:
// mono while every placed layer is centred, stereo (constant-power pan) otherwise; a bus that overflows
// 16 bits is limited and dithered. No readable layer: 0.1 s of mono silence. Answers outPath.
// Throws std::invalid_argument for short offsets or volumes, std::runtime_error when writing fails.
std::string mixTracksToWav(const MixJob& job);

// Writes the shaped layer with its leading silence (or with its head dropped for a negative position)
// as a mono WAV; answers its length in ms, or 0 with nothing written when the layer is unreadable or empty.
std::int64_t renderStemToWav(const StemJob& job);

// Rewrites the take in place; answers its new length in ms, or 0 with the file untouched when the take
// is not a usable WAV.
std::int64_t alignWavHead(const AlignJob& job);

// Hann-windowed sinc resampling to exactly length samples, reading step input samples per output sample
// (band-limited to 1/step when step > 1). Empty input or length < 1 gives an empty list.
std::vector<std::int16_t> hqResampleToLength(std::span<const std::int16_t> samples, std::int64_t length, double step);
