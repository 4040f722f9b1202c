/*
 * Stands in for the loop renderer by logging each request and returning a future that the test
 * settles. SoundFont requests go through sfCall and the synthesised ones through wavCall; both
 * append to one list, so an index in it gives the order of requests and is also the handle for
 * answer() and fail(). Two flags let requests settle themselves as they arrive.
 */
#include "scripted_loop_renderer.h"

#include <QException>

namespace {
// Qt stores a clone and rethrows it through raise(); overriding both keeps this type from being
// cut down to QException.
struct ScriptedRenderError : QException {
    void raise() const override { throw *this; }
    ScriptedRenderError* clone() const override { return new ScriptedRenderError(*this); }
    const char* what() const noexcept override { return "scripted render failure"; }
};
} // namespace

LoopWav ScriptedLoopRenderer::wav(std::int16_t marker)
{
    LoopWav out = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
        0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 2, 0, 0, 0};
    // Low byte first, as WAV requires: marker 258 (0x0102) is written as 02 01. The header's sizes
    // are fixed for this one sample.
    out.push_back(static_cast<std::uint8_t>(marker & 0xFF));
    out.push_back(static_cast<std::uint8_t>((marker >> 8) & 0xFF));
    return out;
}

// The promise that is set tells the kind of call. An index past the list throws. For a SoundFont
// call no bytes means "no SoundFont"; a synthesised call has no such answer and gets an empty WAV.
void ScriptedLoopRenderer::answer(std::size_t index, std::optional<LoopWav> bytes)
{
    Call& call = calls.at(index);
    if (call.sf) {
        call.sf->addResult(std::move(bytes));
        call.sf->finish();
    } else {
        call.wav->addResult(bytes.value_or(LoopWav{}));
        call.wav->finish();
    }
}

// For synthesised calls: it settles the wav promise, which sfCall leaves unset.
void ScriptedLoopRenderer::fail(std::size_t index)
{
    Call& call = calls.at(index);
    call.wav->setException(ScriptedRenderError{});
    call.wav->finish();
}

QFuture<SfWavAnswer> ScriptedLoopRenderer::sfCall(Call call)
{
    call.sf = std::make_shared<QPromise<SfWavAnswer>>();
    call.sf->start();
    // Taken before the call is moved into the list, after which the local promise pointer is
    // empty. The call must be in the list before answer() looks it up by index.
    QFuture<SfWavAnswer> future = call.sf->future();
    calls.push_back(std::move(call));
    // noSoundFont answers none at once even when answerAtOnce is off, and wins when both are set.
    if (noSoundFont || answerAtOnce)
        answer(calls.size() - 1, noSoundFont ? std::nullopt : std::optional(wav()));
    return future;
}

QFuture<LoopWav> ScriptedLoopRenderer::wavCall(Call call)
{
    call.wav = std::make_shared<QPromise<LoopWav>>();
    call.wav->start();
    QFuture<LoopWav> future = call.wav->future();
    calls.push_back(std::move(call));
    // noSoundFont has no effect here, so with that flag alone a fallback render still waits for
    // the test.
    if (answerAtOnce)
        answer(calls.size() - 1);
    return future;
}

QFuture<SfWavAnswer> ScriptedLoopRenderer::sfPreview(const SfPreviewArgs& args)
{
    // The arguments land in `preview`, the second member of Call, so the order of those members
    // matters.
    return sfCall(Call{QStringLiteral("sfPreview"), args});
}
QFuture<SfWavAnswer> ScriptedLoopRenderer::sfSongPreview(const SfSongPreviewArgs& args)
{
    Call c{QStringLiteral("sfSongPreview")};
    c.songPreview = args;
    return sfCall(std::move(c));
}
QFuture<LoopWav> ScriptedLoopRenderer::loopPreview(const LoopPreviewJob& job)
{
    Call c{QStringLiteral("loopPreview")};
    c.job = job;
    return wavCall(std::move(c));
}
// Of the arguments, just the bar count is kept for tests to check.
QFuture<SfWavAnswer> ScriptedLoopRenderer::sfDrumStem(int bars, int, const std::vector<DrumBar>&, double,
    const SfDrumStemOptions&)
{
    Call c{QStringLiteral("sfDrumStem")};
    c.bars = bars;
    return sfCall(std::move(c));
}
QFuture<SfWavAnswer> ScriptedLoopRenderer::sfSongDrumStem(const SfSongDrumStemArgs& args)
{
    Call c{QStringLiteral("sfSongDrumStem")};
    c.songDrums = args;
    return sfCall(std::move(c));
}
QFuture<SfWavAnswer> ScriptedLoopRenderer::sfSongBassStem(const SfSongBassStemArgs& args)
{
    Call c{QStringLiteral("sfSongBassStem")};
    c.songBass = args;
    return sfCall(std::move(c));
}
QFuture<SfWavAnswer> ScriptedLoopRenderer::sfSongPadStem(const SfSongPadStemArgs& args)
{
    Call c{QStringLiteral("sfSongPadStem")};
    c.songPad = args;
    return sfCall(std::move(c));
}
QFuture<LoopWav> ScriptedLoopRenderer::drumLoop(const DrumLoopJob& job)
{
    Call c{QStringLiteral("drumLoop")};
    c.drumJob = job;
    return wavCall(std::move(c));
}
QFuture<LoopWav> ScriptedLoopRenderer::bassLine(const BassLineJob& job)
{
    Call c{QStringLiteral("bassLine")};
    c.bassJob = job;
    return wavCall(std::move(c));
}
QFuture<LoopWav> ScriptedLoopRenderer::chordPad(const BassLineJob& job)
{
    Call c{QStringLiteral("chordPad")};
    // Shares bassJob with bassLine, as both take the same job type; `kind` tells them apart.
    c.bassJob = job;
    return wavCall(std::move(c));
}
