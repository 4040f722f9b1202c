/*
 * Turns a render plan into a future WAV answer: the plan's job goes to the SoundFont engine, and a
 * continuation finishes the returned samples with sfPlanWav. The other renderers build their plan
 * synchronously and hand it to renderSfPlan, so a missing plan, missing samples and a failed
 * finish end in the same empty answer.
 */
#include "features/practice/jobs/loop_sf_renders.h"

#include "core/soundfont/soundfont_engine.h"

#include <QDebug>
#include <QPromise>

#include <exception>

namespace {

// An already finished future, so the no-plan case can be awaited like a real render.
QFuture<SfWavAnswer> none()
{
    QPromise<SfWavAnswer> promise;
    QFuture<SfWavAnswer> future = promise.future();
    promise.start();
    promise.addResult(std::nullopt);
    promise.finish();
    return future;
}

} // namespace

QFuture<SfWavAnswer> renderSfPlan(std::optional<SfRenderPlan> plan)
{
    if (!plan)
        return none();
    // Shared ownership keeps the plan alive until the continuation has run, because this function
    // returns before the samples arrive.
    auto shared = std::make_shared<const SfRenderPlan>(std::move(*plan));
    // The Async launch puts the continuation on a pool thread, so building the WAV does not hold
    // up the engine's worker.
    return SoundFontEngine::instance().render(shared->job).then(
        QtFuture::Launch::Async, [shared](std::optional<SoundFontEngine::Samples> samples) -> SfWavAnswer {
            if (!samples)
                return std::nullopt;
            // Covers sfPlanWav alone; a failed engine future skips this continuation and passes
            // its exception on.
            try {
                return sfPlanWav(*shared, std::move(*samples));
            } catch (const std::exception& e) {
                qDebug().noquote() << QStringLiteral("[soundfont] render failed: ") + QString::fromUtf8(e.what());
                return std::nullopt;
            }
        });
}

QFuture<SfWavAnswer> renderSfStem(std::vector<SfNote> notes, std::map<int, int> programs, std::int64_t frames,
                                  std::optional<std::int64_t> fadeFrom)
{
    return renderSfPlan(sfStemPlan(std::move(notes), std::move(programs), frames, fadeFrom));
}

QFuture<SfWavAnswer> renderSfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars, double swing,
                                      const SfDrumStemOptions& options)
{
    return renderSfPlan(planSfDrumStem(bars, bpm, drumBars, swing, options));
}

QFuture<SfWavAnswer> renderSfBassStem(int bars, int bpm, const std::vector<std::string>& chords, BassStyle style,
                                      int program)
{
    return renderSfPlan(planSfBassStem(bars, bpm, chords, style, program));
}

QFuture<SfWavAnswer> renderSfPadStem() { return renderSfPlan(planSfPadStem()); }

QFuture<SfWavAnswer> renderSfSongDrumStem(const SfSongDrumStemArgs& args) { return renderSfPlan(planSfSongDrumStem(args)); }

QFuture<SfWavAnswer> renderSfSongBassStem(const SfSongBassStemArgs& args) { return renderSfPlan(planSfSongBassStem(args)); }

QFuture<SfWavAnswer> renderSfSongPadStem(const SfSongPadStemArgs& args) { return renderSfPlan(planSfSongPadStem(args)); }

QFuture<SfWavAnswer> renderSfPreview(const SfPreviewArgs& args) { return renderSfPlan(planSfPreview(args)); }

QFuture<SfWavAnswer> renderSfSongPreview(const SfSongPreviewArgs& args) { return renderSfPlan(planSfSongPreview(args)); }
