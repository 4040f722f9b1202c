#pragma once

#include "features/tuner/tuner_audio_engine.h"

#include <memory>

class MicrophoneRecording;
class Preferences;

// The tuner engine to use: the native one when the library loads and answers version 1, else the
// built-in fallback on the shared capture (with a "[tuner] " debug line saying so).
std::unique_ptr<TunerAudioEngine> createTunerEngine(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences);
