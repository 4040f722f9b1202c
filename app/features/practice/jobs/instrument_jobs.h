#pragma once

// The built-in synthesiser's renders as background jobs: each job record is copied to a pool thread
// and the WAV bytes come back through the QFuture (co_await it).

#include "features/practice/dsp/instrument_synth.h"

#include <QFuture>

#include <cstdint>
#include <vector>

QFuture<std::vector<std::uint8_t>> startDrumLoop(DrumLoopJob job);
QFuture<std::vector<std::uint8_t>> startBassLine(BassLineJob job);
QFuture<std::vector<std::uint8_t>> startChordPad(BassLineJob job);
QFuture<std::vector<std::uint8_t>> startLoopPreview(LoopPreviewJob job);
