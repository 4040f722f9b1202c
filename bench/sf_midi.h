#pragma once

// The notes of a SoundFont render as a one-track MIDI file for the fluidsynth command line: 441
// ticks per quarter at 10,000 µs per quarter, so one tick is one sample.

#include "core/soundfont/sf_note.h"

#include <string>

std::string midiOf(const SfRenderJob& job);
