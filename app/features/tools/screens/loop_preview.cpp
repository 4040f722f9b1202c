/*
 * Turns a groove into a looping voice in the playback engine. A request copies the state into
 * render arguments, waits for the SoundFont render or the synthesiser's, makes sure the engine
 * runs, loads the sound and only then replaces the old voice. All waiting happens in one
 * coroutine, so the generation counter is compared again after each wait to tell whether a newer
 * request, a stop or a close has come in between. The changed signal follows each update of the
 * busy and playing flags.
 */
#include "features/tools/screens/loop_preview.h"

#include "core/async.h"
#include "features/tools/screens/loop_lab_state.h"
#include "platform/playback/ensure_playback_engine.h"

#include <QDebug>
#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace {

void debugLine(const QString& text) { qDebug().noquote() << text; }

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

LoopPreview::LoopPreview(PlaybackEngine& engine, LoopRenderer& renderer, QObject* parent)
    : QObject(parent), m_engine(&engine), m_renderer(&renderer)
{
}

LoopPreview::~LoopPreview() { close(); }

LoopPreviewJob LoopPreview::previewJob(const LoopLabState& s)
{
    LoopPreviewJob job;
    job.bpm = s.bpm;
    job.bars = s.bars();
    // The switched-off drums become an empty optional here, while bass and pad use an empty chord
    // list for the same purpose.
    job.drumStyle = s.drumsOn ? std::optional(0) : std::nullopt;
    job.drumVol = s.drumVol;
    job.drumBars = s.drumsOn ? std::optional(s.seq) : std::nullopt;
    job.swing = s.swing;
    const std::vector<std::string> chords = toStd(s.chords());
    job.bassChords = s.bassOn ? chords : std::vector<std::string>{};
    job.bassStyle = static_cast<int>(s.bassStyle);
    job.lanes = s.lanes;
    job.bassVol = s.bassVol;
    job.padChords = s.padOn ? chords : std::vector<std::string>{};
    job.padVol = s.padVol;
    return job;
}

void LoopPreview::stopVoice()
{
    // The handle is cleared before the engine is called, so a throwing stop cannot leave a dead
    // voice behind in the member.
    const VoiceHandle voice = m_voice;
    m_voice = 0;
    if (voice && m_engine->isRunning()) {
        try {
            m_engine->stop(voice);
        } catch (const std::exception&) {
        }
    }
    m_playing = false;
    emit changed();
}

void LoopPreview::stop()
{
    // Moving the counter on makes a render under way see itself as stale; it then returns without
    // touching the flags, which is why busy is cleared here.
    ++m_generation;
    m_busy = false;
    stopVoice();
}

void LoopPreview::tweaked(const LoopLabState& state)
{
    if (m_playing)
        fireAndForget(playOrRefresh(state));
}

void LoopPreview::close()
{
    // The destructor calls this as well, so a second call has to do nothing.
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    if (!m_engine->isRunning())
        return;
    // Exceptions end here because this also runs from the destructor. The voice is stopped before
    // the source it plays is released.
    try {
        if (m_voice)
            m_engine->stop(m_voice);
        m_voice = 0;
        if (m_source)
            m_engine->release(m_source);
        m_source = 0;
    } catch (const std::exception&) {
    }
}

QCoro::Task<> LoopPreview::playOrRefresh(const LoopLabState& state)
{
    if (!state.anythingOn()) {
        stop();
        co_return;
    }
    // If request 5 is still rendering when request 6 starts, 5 finds the counter at 6 and drops
    // out, leaving the busy flag to 6.
    const int g = ++m_generation;
    m_busy = true;
    emit changed();

    // Everything the renders need is taken now: the state is not read after the first wait.
    const bool drumsOnly = state.songBars() == 0;
    SfPreviewArgs drumArgs;
    SfSongPreviewArgs songArgs;
    if (drumsOnly) {
        drumArgs.bars = state.bars();
        drumArgs.bpm = state.bpm;
        drumArgs.drumKit = state.kit;
        drumArgs.drumBars = state.drumsOn ? std::optional(state.seq) : std::nullopt;
        drumArgs.drumVol = state.drumVol;
        drumArgs.swing = state.swing;
    } else {
        songArgs.lanes = state.lanes;
        songArgs.bassProgram = state.bassProg;
        songArgs.style = state.bassStyle;
        songArgs.bpm = state.bpm;
        songArgs.drumKit = state.kit;
        songArgs.drumBars = state.seq;
        songArgs.bassVol = state.bassVol;
        songArgs.drumVol = state.drumVol;
        songArgs.padVol = state.padVol;
        songArgs.swing = state.swing;
        songArgs.padProgram = state.padProg;
        songArgs.sections = state.songSections();
    }
    const LoopPreviewJob job = previewJob(state);
    QPointer<LoopPreview> self(this);
    LoopRenderer* renderer = m_renderer;
    PlaybackEngine* engine = m_engine;
    // The guarded pointer is tested first, since the object may be destroyed during a wait and its
    // members can then no longer be read.
    const auto stale = [&] { return !self || self->m_closed || self->m_generation != g; };
    const auto failed = [&](const QString& error) {
        debugLine(QStringLiteral("[looplab] playback failed: ") + error);
        // Playing is left as it is: when a render fails, the loop that was already sounding goes
        // on.
        if (self && !self->m_closed && self->m_generation == g) {
            self->m_busy = false;
            emit self->changed();
        }
    };

    LoopWav bytes;
    try {
        QFuture<SfWavAnswer> sf = drumsOnly ? renderer->sfPreview(drumArgs) : renderer->sfSongPreview(songArgs);
        SfWavAnswer answer = co_await sf;
        if (stale())
            co_return;
        if (answer) {
            bytes = std::move(*answer);
        } else {
            QFuture<LoopWav> synth = renderer->loopPreview(job);
            bytes = co_await synth;
        }
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
        co_return;
    }
    if (stale())
        co_return;

    try {
        QCoro::Task<> start = ensurePlaybackEngine(*engine);
        co_await std::move(start);
        if (!self)
            co_return;
        const int n = ++self->m_loadCount;
        const SourceId source = engine->loadWav("loop_lab_" + std::to_string(n) + ".wav", bytes);
        // A request that went stale must give back the source it has just loaded, because no
        // member refers to it yet.
        if (stale()) {
            engine->release(source);
            co_return;
        }
        self->stopVoice();
        self->m_voice = engine->play(source, 1.0f, 0.0f, false, true);
        // The old source is released only after its voice was stopped and the new one has started.
        const SourceId previous = self->m_source;
        self->m_source = source;
        if (previous)
            engine->release(previous);
        self->m_playing = true;
        self->m_busy = false;
        emit self->changed();
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()));
    }
}
