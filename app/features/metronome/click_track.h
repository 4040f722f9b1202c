#pragma once

// The application's own click sounds as WAV files: 44,100 Hz mono 16-bit PCM, built from the same
// recipes as the native metronome (compiled in from native/src/click_synthesis.cpp) but at double
// precision, with lengths rounded rather than truncated and a noise generator seeded per layer.
// Plain data in, bytes out: safe to call on a background worker.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr int kClickTrackRate = 44'100;

// The six clicks; the index is the engine configuration's soundIndex.
enum class ClickSound { woodblock, beep, tick, click, cowbell, clave };
inline constexpr int kClickSoundCount = 6;

inline int soundIndex(ClickSound sound) { return static_cast<int>(sound); }
// soundIndex clamped to 0..5.
ClickSound clickSoundAt(int index);
// "woodblock" … "clave": the names presets store.
QString clickSoundName(ClickSound sound);
// What the sound picker shows ("Woodblock" … "Clave").
QString clickSoundLabel(ClickSound sound);
// The sound of that exact name, or none.
std::optional<ClickSound> clickSoundNamed(const QString& name);

// One click of sound 0 (woodblock) … 5 (clave), any other number the woodblock: values in -1..1.
std::vector<double> clickSamples(int sound, bool accent);

// Values in -1..1 as 16-bit samples behind the 44-byte header: below -1 is -1, above 1 or NaN is
// 1, then × 32767 rounded half away from zero.
QByteArray encodeClickWav16(std::span<const double> values);
// The 44-byte mono 44,100 Hz header followed by the samples unchanged.
QByteArray encodeWav16Pcm(std::span<const std::int16_t> samples);

// One click of `sound` as a WAV.
QByteArray clickWav(ClickSound sound, bool accent);

// One loop of playBars (clamped to 1..64) sounding bars followed by muteBars (0..64) silent ones,
// each bar round(beatsPerBar × 2,646,000 ÷ bpm) frames. beatLevels[j] (clamped to 0..2) is beat j's
// level: 0 silent, 1 normal click, 2 accent; beats beyond the list are 2 for the first, else 1.
// Pulses after the first of a beat play the normal click at 0.7. Clicks are cut at the loop's end,
// whose last 64 frames fade out so the seam never clicks. beatsPerBar, bpm or subdivision below 1
// give a WAV without samples.
QByteArray barLoopWav(int beatsPerBar, int bpm, ClickSound sound, int subdivision, std::span<const int> beatLevels = {},
                      int playBars = 1, int muteBars = 0);

// A woodblock click track of round(lengthMs × 44.1) frames: a click on every beat of `bpm` that
// starts inside the track, accented on beats 0, 4, 8 …, at 0.8 of full scale, cut at the end.
// bpm below 1 gives a silent track.
QByteArray clickTrackWav(int bpm, qint64 lengthMs);
