#pragma once

// The WAV routines of trimming and waveforms, on a parsed WavData (wav_format.h): its length, a cut
// of whole frames as a new WAV, and peak values for drawing. Plain C++ (no Qt).

#include "core/audio/wav_format.h"

#include <cstdint>
#include <vector>

// PCM bytes ÷ (channels × 2) ÷ the rate, in real numbers; 0 without channels or a rate.
double durationSeconds(const WavData& wav);

// A complete WAV (fresh 44-byte header, same rate and channels) of the frames from
// round(start × rate) to round(end × rate), each clamped to the file; an empty or reversed range
// keeps one frame where there is one. Nothing is faded or converted; other chunks are dropped.
std::vector<std::uint8_t> trimWav(const WavData& wav, double startSeconds, double endSeconds);

// `count` values in 0..1: the largest |sample| ÷ 32768 of each of `count` equal buckets of all
// samples (channels not separated); buckets past the last sample give 0.
std::vector<double> wavPeaks(const WavData& wav, int count);
