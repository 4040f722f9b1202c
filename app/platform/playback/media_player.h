#pragma once

// A single-file media player: one file at a time as a streaming voice of the playback engine,
// with play, pause, resume, stop (the file stays loaded), seek, a rate of 0.5..2 that keeps the
// pitch, volume, and signals for position (about every 50 ms while playing, on the Clock), the
// duration, completion and the playing state. UI thread.

#include "platform/playback/playback_engine.h"

#include "core/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class MediaStream;

class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    // Whether play() makes sure the engine runs (ensurePlaybackEngine) or the caller runs it, e.g.
    // a test that drives the engine's mix itself.
    enum class EngineStart { OnPlay, ByCaller };

    // The process's shared engine and clock.
    explicit MediaPlayer(QObject* parent = nullptr);
    MediaPlayer(std::shared_ptr<PlaybackEngine> engine, Clock& clock, EngineStart start, QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Opens the file on a worker, replacing the current one. Throws MediaError with the reason
    // (a missing file, a format FFmpeg cannot read); the player then has no source.
    QCoro::Task<> setSource(QString path);
    // Plays the loaded file from `fromMs`. Nothing without a source; an engine that cannot start
    // reaches the caller as PlaybackError.
    QCoro::Task<> play(qint64 fromMs = 0);
    void pause();
    void resume();
    // Pauses and goes back to the start; the file stays loaded.
    void stop();
    void seek(qint64 ms);
    // 0.5..2; kept for the next file too.
    void setRate(double rate);
    double rate() const { return m_rate; }
    // 0..1.
    void setVolume(double volume);

    // File time in ms; none without a source.
    std::optional<qint64> position() const;
    // The container's duration; none without a source or while unknown.
    std::optional<qint64> duration() const;
    bool isPlaying() const { return m_playing; }

    // Stops, lets the file go and sends nothing more.
    void dispose();

    // For callers that drive the engine's mix themselves: see MediaStream::waitBuffered.
    bool waitBuffered(std::size_t frames, std::chrono::milliseconds limit);

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void completed();
    void playingChanged(bool playing);

private:
    void closeSource();
    void setPlaying(bool playing);
    void scheduleTick();
    void tick();
    void reportDuration();

    std::shared_ptr<PlaybackEngine> m_engine;
    Clock& m_clock;
    EngineStart m_start;
    std::shared_ptr<MediaStream> m_stream;
    VoiceHandle m_voice = 0;
    quint64 m_sourceGeneration = 0;
    Clock::TimerId m_tick = 0;
    double m_rate = 1.0;
    float m_volume = 1.0f;
    bool m_playing = false;
    bool m_completedSent = false;
    bool m_durationSent = false;
    bool m_disposed = false;
};
