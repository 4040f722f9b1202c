#pragma once

// Single notes and strummed chords through the SoundFont engine, for the tone player and the voice tools.

#include <QFuture>

#include <cstdint>
#include <optional>
#include <vector>

class SoundFontEngine;

// The nearest MIDI key of a frequency: round(12 × log2(f / 440) + 69). No range check beyond what
// an int holds (0 Hz gives the lowest int, NaN gives 0).
int freqToMidi(double frequency);

// The keys (each clamped to 0..127) as one strummed chord on channel 0 with the program: velocity
// 96, 1.6 s each, key i starting i × staggerMs later. Every sample the engine answers (frames + the
// 0.5 s tail, rounded up to 64) as a mono 44.1 kHz WAV; none for no keys or when the engine cannot render.
QFuture<std::optional<std::vector<std::uint8_t>>> renderSfChordWav(const std::vector<int>& keys, int program,
                                                                   int staggerMs);
QFuture<std::optional<std::vector<std::uint8_t>>> renderSfChordWav(SoundFontEngine& engine, const std::vector<int>& keys,
                                                                   int program, int staggerMs);
