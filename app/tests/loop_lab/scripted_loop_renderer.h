#pragma once

#include "features/tools/screens/loop_renderer.h"

#include <QPromise>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// A renderer whose answers the test gives, one render at a time, in any order. Each call records
// what it was asked; SoundFont renders answer none when `noSoundFont` is set.
class ScriptedLoopRenderer final : public LoopRenderer
{
public:
    struct Call {
        QString kind; // "sfPreview", "sfSongPreview", "loopPreview", "sfDrumStem", …
        std::optional<SfPreviewArgs> preview{};
        std::optional<SfSongPreviewArgs> songPreview{};
        std::optional<LoopPreviewJob> job{};
        std::optional<DrumLoopJob> drumJob{};
        std::optional<BassLineJob> bassJob{};
        std::optional<SfSongDrumStemArgs> songDrums{};
        std::optional<SfSongBassStemArgs> songBass{};
        std::optional<SfSongPadStemArgs> songPad{};
        int bars = 0;
        std::shared_ptr<QPromise<SfWavAnswer>> sf{};
        std::shared_ptr<QPromise<LoopWav>> wav{};
    };

    bool noSoundFont = false;
    // Renders answer at once with a tiny WAV instead of waiting for the test.
    bool answerAtOnce = false;
    std::vector<Call> calls;

    // A tiny valid 16-bit mono WAV whose one sample is `marker`.
    static LoopWav wav(std::int16_t marker = 1);

    void answer(std::size_t index, std::optional<LoopWav> bytes = wav());
    void fail(std::size_t index);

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

private:
    QFuture<SfWavAnswer> sfCall(Call call);
    QFuture<LoopWav> wavCall(Call call);
};
