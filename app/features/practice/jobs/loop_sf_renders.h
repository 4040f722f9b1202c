#pragma once

// The SoundFont stems and looping previews of the loop lab, the studio and the sample demo. Notes
// are built on the caller's thread (loop_sf), the synthesis runs on the SoundFont engine's worker,
// and the answer is a complete mono 44.1 kHz 16-bit WAV, or none when there is nothing to play or
// the engine cannot render, so callers fall back to the built-in synthesiser.

#include "features/practice/dsp/loop_sf.h"

#include <QFuture>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

using SfWavAnswer = std::optional<std::vector<std::uint8_t>>;

// The engine's answer for the plan, finished by sfPlanWav off the caller's thread; none for no plan.
QFuture<SfWavAnswer> renderSfPlan(std::optional<SfRenderPlan> plan);

// A stem of the notes: frames plus up to 14,700 samples of ring, faded out from fadeFrom when that
// is set and not negative (and silent from frames on).
QFuture<SfWavAnswer> renderSfStem(std::vector<SfNote> notes, std::map<int, int> programs, std::int64_t frames,
                                  std::optional<std::int64_t> fadeFrom);

QFuture<SfWavAnswer> renderSfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars, double swing,
                                      const SfDrumStemOptions& options = {});
QFuture<SfWavAnswer> renderSfBassStem(int bars, int bpm, const std::vector<std::string>& chords, BassStyle style,
                                      int program = 33);
QFuture<SfWavAnswer> renderSfPadStem();
QFuture<SfWavAnswer> renderSfSongDrumStem(const SfSongDrumStemArgs& args);
QFuture<SfWavAnswer> renderSfSongBassStem(const SfSongBassStemArgs& args);
QFuture<SfWavAnswer> renderSfSongPadStem(const SfSongPadStemArgs& args);
QFuture<SfWavAnswer> renderSfPreview(const SfPreviewArgs& args);
QFuture<SfWavAnswer> renderSfSongPreview(const SfSongPreviewArgs& args);
