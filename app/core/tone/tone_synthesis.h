#pragma once

// Short reference tones synthesised whole in memory: plucked strings (Karplus-Strong) for guitar,
// banjo, mandolin and ukulele, an additive piano, and the 16-bit mono WAV encoding of samples.
// Pure functions of their arguments (every string's noise comes from a fresh generator seeded 11),
// so the same call always gives the same bytes and any thread may call them. 44,100 Hz mono.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int kToneSampleRate = 44'100;

std::vector<std::uint8_t> guitarWav(double frequency);   // 1.4 s
std::vector<std::uint8_t> banjoWav(double frequency);    // 1.1 s, bright
std::vector<std::uint8_t> mandolinWav(double frequency); // 1.3 s, two slightly detuned strings
std::vector<std::uint8_t> ukuleleWav(double frequency);  // 1.2 s, mellow
std::vector<std::uint8_t> pianoWav(double frequency, double seconds = 1.6);

// The piano tone as samples (nominally -1..1), already faded out.
std::vector<double> pianoSamples(double frequency, double seconds);

// A complete WAV of the samples: each clamped to -1..1 (NaN counts as 1), scaled by 32,767 and
// rounded half away from zero.
std::vector<std::uint8_t> encodeToneWav16(std::span<const double> samples);

// "C4" for 60, "A4" for 69, "C#4" for 61, "C-1" for 0: sharps only.
std::string midiName(int midiNote);
