/*
 * Plays one MediaStream as a voice of the engine and reports its progress through signals.
 * setSource opens the stream on a worker, play starts or reuses its voice, and from then on a
 * timer that re-arms itself on each tick follows the position until a pause or the end. Both
 * coroutines can resume after the player was destroyed, disposed or given another file, so they
 * recheck that state after co_await. Disposal is final.
 */
#include "platform/playback/media_player.h"

#include "core/async.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/media_error.h"
#include "platform/playback/media_stream.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kTickMs = 50;

} // namespace

MediaPlayer::MediaPlayer(QObject* parent)
    : MediaPlayer(sharedAudioMixer(), Clock::instance(), EngineStart::OnPlay, parent)
{
}

MediaPlayer::MediaPlayer(std::shared_ptr<PlaybackEngine> engine, Clock& clock, EngineStart start, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_clock(clock)
    , m_start(start)
{
}

MediaPlayer::~MediaPlayer() { dispose(); }

QCoro::Task<> MediaPlayer::setSource(QString path)
{
    closeSource();
    // Tells overlapping calls apart: if the first takes 1 and the second 2, the first finds 1 != 2
    // when its file opens and drops it, whichever worker finishes first.
    const quint64 generation = ++m_sourceGeneration;
    const std::string file = path.toStdString();
    auto open = [file] { return MediaStream::open(file); };
    QPointer<MediaPlayer> self(this);
    std::shared_ptr<MediaStream> stream = co_await runOnWorker(std::move(open));
    // self comes first, since no member may be read once the player is gone.
    if (!self || m_disposed || generation != m_sourceGeneration)
        co_return; // replaced or disposed meanwhile; the stream closes here
    stream->setRate(m_rate);
    m_stream = std::move(stream);
    m_completedSent = false;
    m_durationSent = false;
    reportDuration();
}

QCoro::Task<> MediaPlayer::play(qint64 fromMs)
{
    if (!m_stream || m_disposed)
        co_return;
    const quint64 generation = m_sourceGeneration;
    if (m_start == EngineStart::OnPlay) {
        QPointer<MediaPlayer> self(this);
        const std::shared_ptr<PlaybackEngine> engine = m_engine;
        co_await ensurePlaybackEngine(*engine);
        if (!self || m_disposed || generation != m_sourceGeneration || !m_stream)
            co_return;
    }
    // Seeking before the voice is unpaused keeps audio from the old position from being heard.
    m_stream->seekMs(fromMs);
    if (!m_engine->isValid(m_voice))
        m_voice = m_engine->playStream(m_stream, m_volume, true);
    m_engine->setPaused(m_voice, false);
    m_completedSent = false;
    setPlaying(true);
    emit positionChanged(m_stream->positionMs());
}

void MediaPlayer::pause()
{
    if (!m_stream || !m_playing)
        return;
    m_engine->setPaused(m_voice, true);
    setPlaying(false);
}

void MediaPlayer::resume()
{
    if (!m_stream || m_playing || m_disposed || !m_engine->isValid(m_voice))
        return;
    m_engine->setPaused(m_voice, false);
    m_completedSent = false;
    setPlaying(true);
}

void MediaPlayer::stop()
{
    if (!m_stream)
        return;
    m_engine->setPaused(m_voice, true);
    m_stream->seekMs(0);
    setPlaying(false);
}

void MediaPlayer::seek(qint64 ms)
{
    if (!m_stream)
        return;
    m_stream->seekMs(ms);
    m_completedSent = false;
    emit positionChanged(m_stream->positionMs());
}

void MediaPlayer::setRate(double rate)
{
    // clamp would let NaN through, so a rate that is not finite becomes 1.0 first; 3.0 becomes
    // 2.0.
    m_rate = std::clamp(std::isfinite(rate) ? rate : 1.0, 0.5, 2.0);
    if (m_stream)
        m_stream->setRate(m_rate);
}

void MediaPlayer::setVolume(double volume)
{
    m_volume = static_cast<float>(std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0));
    m_engine->setVolume(m_voice, m_volume);
}

std::optional<qint64> MediaPlayer::position() const
{
    if (!m_stream)
        return std::nullopt;
    return m_stream->positionMs();
}

std::optional<qint64> MediaPlayer::duration() const
{
    if (!m_stream || m_stream->durationMs() <= 0)
        return std::nullopt;
    return m_stream->durationMs();
}

void MediaPlayer::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    closeSource();
}

bool MediaPlayer::waitBuffered(std::size_t frames, std::chrono::milliseconds limit)
{
    return m_stream && m_stream->waitBuffered(frames, limit);
}

void MediaPlayer::closeSource()
{
    // The timer's callback holds a bare this, so it must be cancelled before the player goes; the
    // destructor gets here through dispose.
    if (m_tick) {
        m_clock.cancelTimer(m_tick);
        m_tick = 0;
    }
    if (m_voice)
        m_engine->stop(m_voice);
    m_voice = 0;
    m_stream.reset();
    if (m_playing) {
        m_playing = false;
        // dispose sets m_disposed before it calls this, which keeps the signal from going out.
        if (!m_disposed)
            emit playingChanged(false);
    }
}

void MediaPlayer::setPlaying(bool playing)
{
    if (playing)
        scheduleTick();
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void MediaPlayer::scheduleTick()
{
    // A pause leaves the timer pending, so a quick resume finds it here and does not start a
    // second one.
    if (m_tick)
        return;
    m_tick = m_clock.startTimer(kTickMs, [this] {
        m_tick = 0;
        tick();
    });
}

void MediaPlayer::tick()
{
    if (!m_stream || !m_playing)
        return;
    reportDuration();
    if (m_stream->finished()) {
        // Once per play-through: the voice rests and the file stays loaded at its end.
        m_engine->setPaused(m_voice, true);
        emit positionChanged(m_stream->positionMs());
        setPlaying(false);
        // play, resume, seek and a new source clear the flag, so the next run to the end reports
        // again.
        if (!m_completedSent) {
            m_completedSent = true;
            emit completed();
        }
        return;
    }
    emit positionChanged(m_stream->positionMs());
    scheduleTick();
}

void MediaPlayer::reportDuration()
{
    // Without a duration from the container, the stream learns one when its feeder reaches the end
    // of the file, so tick keeps asking until there is one to send.
    if (m_durationSent || !m_stream || m_stream->durationMs() <= 0)
        return;
    m_durationSent = true;
    emit durationChanged(m_stream->durationMs());
}
