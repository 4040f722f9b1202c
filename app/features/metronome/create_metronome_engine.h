#pragma once

#include "features/metronome/metronome_audio_engine.h"

#include <memory>

class PlaybackEngine;

// A new engine on every call: the native one when the library loads and answers version 1, else
// the built-in fallback (with a "[metronome] " line saying so) on `playback`.
std::unique_ptr<MetronomeAudioEngine> createMetronomeEngine(std::shared_ptr<PlaybackEngine> playback);
// The same with the fallback on the process's shared playback engine.
std::unique_ptr<MetronomeAudioEngine> createMetronomeEngine();
