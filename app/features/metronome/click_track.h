#pragma once

// The application's own click sounds as WAV files: 44,100 Hz mono 16-bit PCM, built from the same
// recipes as the native metronome (compiled in from native/src/click_synthesis.cpp) but at double
// precision, with lengths rounded rather than truncated and a noise generator seeded per layer.

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kClickTrackRate = 44'100;

// One click of sound 0 (woodblock) … 5 (clave), any other number the woodblock: values in -1..1.
std::vector<double> clickSamples(int sound, bool accent);

// The 44-byte mono 44,100 Hz header followed by the samples unchanged.
QByteArray encodeWav16Pcm(std::span<const std::int16_t> samples);

// A woodblock click track of round(lengthMs × 44.1) frames: a click on every beat of `bpm` that
// starts inside the track, accented on beats 0, 4, 8 …, at 0.8 of full scale, cut at the end.
// bpm below 1 gives a silent track.
QByteArray clickTrackWav(int bpm, qint64 lengthMs);
