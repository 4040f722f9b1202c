/*
 * Connects the mixer to the real engine, player, clock, workers and screen wake. MediaMixPlayer
 * wraps a media player behind the mixer's player interface and keeps two flags, started and
 * completed, with which resume chooses between continuing and playing anew. processWide fills a
 * table of callables, which is how the mixer reaches these services.
 */
#include "features/practice/mixer/mixer_platform.h"

#include "core/app_folders.h"
#include "core/clock.h"
#include "core/screen_wake.h"
#include "features/practice/jobs/mix_jobs.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/media_player.h"

#include <QPointer>

MediaMixPlayer::MediaMixPlayer(std::unique_ptr<MediaPlayer> player) : m_player(std::move(player))
{
    connect(m_player.get(), &MediaPlayer::positionChanged, this, &MixPlayer::positionChanged);
    // The flag is set before the signal goes out, so a listener that calls resume at once starts
    // the file from the beginning.
    connect(m_player.get(), &MediaPlayer::completed, this, [this] {
        m_completed = true;
        emit completed();
    });
}

MediaMixPlayer::~MediaMixPlayer() = default;

QCoro::Task<> MediaMixPlayer::setSource(QString path)
{
    // A new source has not been played yet, so the next resume must go through play.
    m_started = false;
    m_completed = false;
    co_await m_player->setSource(path);
}

QCoro::Task<> MediaMixPlayer::resume()
{
    // The media player's resume needs a voice, which only its play makes; after a completion the
    // file stands at its end, so a new start plays it from the beginning.
    if (m_started && !m_completed) {
        m_player->resume();
        co_return;
    }
    const qint64 from = m_completed ? 0 : m_player->position().value_or(0);
    // Both flags change before the await, so a second resume during it continues instead of
    // starting another play.
    m_started = true;
    m_completed = false;
    co_await m_player->play(from);
}

void MediaMixPlayer::stop() { m_player->stop(); }

void MediaMixPlayer::seek(qint64 ms)
{
    // After a seek the file no longer stands at its end, so the next resume must not go back to 0.
    m_completed = false;
    m_player->seek(ms);
}

void MediaMixPlayer::setRate(double rate) { m_player->setRate(rate); }

void MediaMixPlayer::setVolume(double volume) { m_player->setVolume(volume); }

std::optional<qint64> MediaMixPlayer::position() { return m_player->position(); }

void MediaMixPlayer::dispose() { m_player->dispose(); }

DemoMixerPlatform DemoMixerPlatform::processWide()
{
    DemoMixerPlatform p;
    p.engine = sharedAudioMixer();
    p.ensureEngine = [] { return ensurePlaybackEngine(); };
    // Each call makes a new player owned by its caller, whereas the engine above is shared.
    p.makePlayer = [] { return std::make_unique<MediaMixPlayer>(std::make_unique<MediaPlayer>()); };
    p.clock = &Clock::instance();
    p.mixdown = [](MixJob job) { return mixTracksToWavAsync(std::move(job)); };
    p.renderStem = [](StemJob job) { return renderStemToWavAsync(std::move(job)); };
    p.tempFolder = [] { return appTempFolder(); };
    p.holdWake = [](const QString& reason) { ScreenWake::hold(reason); };
    p.releaseWake = [](const QString& reason) { ScreenWake::release(reason); };
    return p;
}
