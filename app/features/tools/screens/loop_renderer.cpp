/*
 * Passes each render request straight to the matching job function and returns its future as it
 * is, so nothing is awaited, cached or converted here and callers deal with an empty SoundFont
 * answer themselves.
 */
#include "features/tools/screens/loop_renderer.h"

#include "features/practice/jobs/instrument_jobs.h"

QFuture<SfWavAnswer> BackingLoopRenderer::sfPreview(const SfPreviewArgs& args) { return renderSfPreview(args); }
QFuture<SfWavAnswer> BackingLoopRenderer::sfSongPreview(const SfSongPreviewArgs& args)
{
    return renderSfSongPreview(args);
}
QFuture<LoopWav> BackingLoopRenderer::loopPreview(const LoopPreviewJob& job) { return startLoopPreview(job); }
QFuture<SfWavAnswer> BackingLoopRenderer::sfDrumStem(int bars, int bpm, const std::vector<DrumBar>& drumBars,
    double swing, const SfDrumStemOptions& options)
{
    return renderSfDrumStem(bars, bpm, drumBars, swing, options);
}
QFuture<SfWavAnswer> BackingLoopRenderer::sfSongDrumStem(const SfSongDrumStemArgs& args)
{
    return renderSfSongDrumStem(args);
}
QFuture<SfWavAnswer> BackingLoopRenderer::sfSongBassStem(const SfSongBassStemArgs& args)
{
    return renderSfSongBassStem(args);
}
QFuture<SfWavAnswer> BackingLoopRenderer::sfSongPadStem(const SfSongPadStemArgs& args)
{
    return renderSfSongPadStem(args);
}
// The send code uses these three synthesiser renders as fallbacks for the drum, bass and pad
// stems. The pad shares the bass job type, with the style set to 0 and the lanes cleared by the
// caller.
QFuture<LoopWav> BackingLoopRenderer::drumLoop(const DrumLoopJob& job) { return startDrumLoop(job); }
QFuture<LoopWav> BackingLoopRenderer::bassLine(const BassLineJob& job) { return startBassLine(job); }
QFuture<LoopWav> BackingLoopRenderer::chordPad(const BassLineJob& job) { return startChordPad(job); }
