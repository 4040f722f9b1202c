#pragma once

// Everything the demo mixer reaches outside itself, handed to its constructor in one record so that
// tests can give it an engine that is never opened on a device, a scripted media player, a render
// runner that holds jobs and the manual clock.

#include "features/practice/dsp/demo_mix_engine.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class MediaPlayer;
class PlaybackEngine;

// The single-file player of a mixdown as the mixer uses it. Every member may throw; the mixer
// decides which errors it ignores.
class MixPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MixPlayer() override = default;

    virtual QCoro::Task<> setSource(QString path) = 0;
    // Plays from where the player stands (from the start again after a completion).
    virtual QCoro::Task<> resume() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setVolume(double volume) = 0;
    // File time in ms; none when unknown.
    virtual std::optional<qint64> position() = 0;
    virtual void dispose() = 0;

signals:
    void positionChanged(qint64 ms);
    void completed();
};

// MixPlayer over the app's media player.
class MediaMixPlayer final : public MixPlayer
{
    Q_OBJECT
public:
    explicit MediaMixPlayer(std::unique_ptr<MediaPlayer> player);
    ~MediaMixPlayer() override;

    QCoro::Task<> setSource(QString path) override;
    QCoro::Task<> resume() override;
    void stop() override;
    void seek(qint64 ms) override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    std::optional<qint64> position() override;
    void dispose() override;

private:
    std::unique_ptr<MediaPlayer> m_player;
    bool m_started = false;
    bool m_completed = false;
};

struct DemoMixerPlatform {
    std::shared_ptr<PlaybackEngine> engine;
    // Makes sure the engine runs; fails when it cannot start.
    std::function<QCoro::Task<>()> ensureEngine;
    std::function<std::unique_ptr<MixPlayer>()> makePlayer;
    Clock* clock = nullptr;
    // The offline renders started on workers: the written path, the stem's length in ms (0: none).
    std::function<QFuture<QString>(MixJob)> mixdown;
    std::function<QFuture<qint64>(StemJob)> renderStem;
    // The private temporary folder; throws TempFolderError when it is refused.
    std::function<QString()> tempFolder;
    // Keep-awake holds (ScreenWake by default).
    std::function<void(const QString&)> holdWake;
    std::function<void(const QString&)> releaseWake;

    // The process-wide engine, media player, clock, workers and appTempFolder().
    static DemoMixerPlatform processWide();
};
