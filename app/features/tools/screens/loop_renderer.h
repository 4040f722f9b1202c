#pragma once

// The renders the Loop Lab asks for, behind one small interface so that the order in which
// answers arrive can be scripted in tests. SoundFont renders answer none without a bank or notes;
// the built-in synthesiser always answers.

#include "features/practice/jobs/loop_sf_renders.h"

#include <QFuture>

#include <cstdint>
#include <vector>

using LoopWav = std::vector<std::uint8_t>;

class LoopRenderer
{
public:
    virtual ~LoopRenderer() = default;

    virtual QFuture<SfWavAnswer> sfPreview(const SfPreviewArgs& args) = 0;
    virtual QFuture<SfWavAnswer> sfSongPreview(const SfSongPreviewArgs& args) = 0;
    virtual QFuture<LoopWav> loopPreview(const LoopPreviewJob& job) = 0;

    virtual QFuture<SfWavAnswer> sfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars, double swing,
        const SfDrumStemOptions& options) = 0;
    virtual QFuture<SfWavAnswer> sfSongDrumStem(const SfSongDrumStemArgs& args) = 0;
    virtual QFuture<SfWavAnswer> sfSongBassStem(const SfSongBassStemArgs& args) = 0;
    virtual QFuture<SfWavAnswer> sfSongPadStem(const SfSongPadStemArgs& args) = 0;
    virtual QFuture<LoopWav> drumLoop(const DrumLoopJob& job) = 0;
    virtual QFuture<LoopWav> bassLine(const BassLineJob& job) = 0;
    virtual QFuture<LoopWav> chordPad(const BassLineJob& job) = 0;
};

// The app's renders: the SoundFont engine's worker and the built-in synthesiser's workers.
class BackingLoopRenderer final : public LoopRenderer
{
public:
    QFuture<SfWavAnswer> sfPreview(const SfPreviewArgs& args) override;
    QFuture<SfWavAnswer> sfSongPreview(const SfSongPreviewArgs& args) override;
    QFuture<LoopWav> loopPreview(const LoopPreviewJob& job) override;
    QFuture<SfWavAnswer> sfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars, double swing,
        const SfDrumStemOptions& options) override;
    QFuture<SfWavAnswer> sfSongDrumStem(const SfSongDrumStemArgs& args) override;
    QFuture<SfWavAnswer> sfSongBassStem(const SfSongBassStemArgs& args) override;
    QFuture<SfWavAnswer> sfSongPadStem(const SfSongPadStemArgs& args) override;
    QFuture<LoopWav> drumLoop(const DrumLoopJob& job) override;
    QFuture<LoopWav> bassLine(const BassLineJob& job) override;
    QFuture<LoopWav> chordPad(const BassLineJob& job) override;
};
