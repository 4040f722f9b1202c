#pragma once

// Plays a demo's layers for the studio and the hub's quick play. A prepare makes either cached
// mono stems played as engine voices that start together (live volume, pan and mute, rate 1.0) or
// one temporary mixdown, with an optional guide click, played by a media player (rates 0.75 and
// 0.5, the recording pass). UI thread only; renders run on workers. Times are microseconds.
//
// Lifetime: make it with new and end it with dispose(), which stops the audio and deletes the
// object once its last running operation has finished.

#include "features/practice/jobs/mix_entry.h"
#include "features/practice/mixer/mixer_platform.h"
#include "platform/playback/playback_engine.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Options of DemoMixer's members (outside the class so that they can be default arguments).
struct DemoMixerPrepareOptions {
    bool forRecording = false;
};
struct DemoMixerGuideClick {
    bool clickThrough = false;
    double clickVolume = 0.7;
    bool leadInBar = false;
    qint64 songMs = 0;
};
struct DemoMixerStopOptions {
    bool keepLoop = false;
    bool keepPreparedFile = false;
};

class DemoMixer : public QObject
{
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    using PrepareOptions = DemoMixerPrepareOptions;
    using GuideClick = DemoMixerGuideClick;
    using StopOptions = DemoMixerStopOptions;

    // The stem path's output latency before any calibration: 2,048 frames plus 12 ms.
    static constexpr qint64 kDefaultStemLatencyUs = 58'440;
    static constexpr qint64 kDefaultMixLatencyUs = 140'000;

    // The process-wide engine, media player, clock, workers and temporary folder.
    explicit DemoMixer(QObject* parent = nullptr);
    explicit DemoMixer(DemoMixerPlatform platform, QObject* parent = nullptr);
    ~DemoMixer() override;

    // Preparation.
    QCoro::Task<bool> prepare(QList<MixEntry> entries, PrepareOptions options = {});
    void setGuideClick(std::optional<int> bpm, GuideClick options = {});
    void setOutputLatency(bool bluetooth, bool calibrated, double compMs);
    qint64 guideLeadInMs() const;
    const QSet<QString>& unplayableIds() const { return m_unplayable; }

    // Playback.
    QCoro::Task<> start();
    QCoro::Task<> stop(StopOptions options = {});
    QCoro::Task<> play(QList<MixEntry> entries);
    void seekTo(Duration position);
    std::optional<Duration> position() const;
    void externalTick(Duration position);
    bool isTransportActive() const;
    // False (and nothing changes) when the two are less than 400 ms apart.
    bool setLoop(Duration a, Duration b);
    void clearLoop();
    QCoro::Task<> cycleRate();
    QCoro::Task<> updateVolume(QString id, double volume);
    QCoro::Task<> updatePan(QString id, double pan);
    QCoro::Task<> updateMutes(std::map<QString, bool> mutes);
    void dispose();

    // Public state.
    const std::optional<QString>& mixPath() const { return m_mixPath; }
    const std::optional<QString>& clickPath() const { return m_clickPath; }
    bool playing() const { return m_playing; }
    bool preparing() const { return m_preparing; }
    std::optional<Duration> loopStart() const { return asDuration(m_loopStartUs); }
    std::optional<Duration> loopEnd() const { return asDuration(m_loopEndUs); }
    Duration playhead() const { return Duration(m_playheadUs); }
    double rate() const { return m_rate; }
    const QList<MixEntry>& entries() const { return m_entries; }
    // Whether the stem path is prepared (else the mixdown path, or nothing).
    bool stemMode() const { return m_stemMode; }
    qint64 mixLatencyUs() const { return m_mixLatencyUs; }
    qint64 stemLatencyUs() const { return m_stemLatencyUs; }
    // "playback:mix" and this mixer's number.
    const QString& wakeReason() const { return m_wakeReason; }

signals:
    void changed();

private:
    struct CachedStem {
        QString path;
        qint64 lengthMs = 0;
    };
    struct StemVoice {
        QString id;
        SourceId source = 0;
        qint64 lengthMs = 0;
        VoiceHandle handle = 0;
    };
    struct ReadyLink;
    class Busy;
    friend class Busy;

    static std::optional<Duration> asDuration(std::optional<qint64> us)
    {
        return us ? std::optional<Duration>(Duration(*us)) : std::nullopt;
    }

    QCoro::Task<bool> prepareInner(QList<MixEntry> entries, bool forRecording);
    QCoro::Task<bool> prepareStems();
    QCoro::Task<bool> prepareMixdown(bool clickWanted);
    QCoro::Task<> teardownStems();
    QCoro::Task<> updateEntries(QList<MixEntry> next);
    // Applies change to the entry of id; nothing happens when there is none.
    QCoro::Task<> updateEntry(QString id, MixEntry::Changes change);
    QCoro::Task<> delay(qint64 ms);

    void notifyListeners();
    qint64 elapsedUs() const;
    void setAnchor(qint64 positionUs);
    void startSmooth();
    void cancelSmooth();
    void onSmoothTick();
    void tickStems();
    void finishStems();
    void launchStemVoices();
    void applyStemLevels();
    StemVoice* refStem();
    const MixEntry* entryFor(const QString& id) const;
    void holdWake();
    void releaseWake();
    void onPlayerPosition(qint64 ms);
    void onPlayerCompleted();
    void forgetBusy();
    bool clickWanted() const;

    DemoMixerPlatform m_platform;
    QString m_wakeReason;

    std::unique_ptr<MixPlayer> m_player;
    QMetaObject::Connection m_completeSub;
    QMetaObject::Connection m_positionSub;
    QList<MixEntry> m_entries;
    std::optional<QString> m_mixPath;
    std::optional<QString> m_clickPath;
    bool m_playing = false;
    bool m_preparing = false;
    bool m_stemMode = false;
    std::vector<StemVoice> m_voices;
    qint64 m_stemSongMs = 0;
    qint64 m_stemStartUs = 0;
    std::optional<qint64> m_lastEnginePosUs;
    // The engine has reported the voices moving since the last launch (until then nothing is heard).
    bool m_stemsMoving = false;
    std::map<QString, CachedStem> m_stemCache;
    qint64 m_stemLatencyUs = kDefaultStemLatencyUs;
    std::optional<qint64> m_loopStartUs;
    std::optional<qint64> m_loopEndUs;
    std::optional<int> m_guideBpm;
    bool m_leadInBar = false;
    bool m_clickThrough = false;
    qint64 m_songMs = 0;
    double m_clickVolume = 0.7;
    qint64 m_playheadUs = 0;
    qint64 m_mixLatencyUs = kDefaultMixLatencyUs;
    qint64 m_clockStartUs = 0;
    qint64 m_anchorPosUs = 0;
    qint64 m_anchorUs = 0;
    quint64 m_smoothTimer = 0;
    qint64 m_lastTickUs = -(qint64(1) << 62);
    double m_rate = 1.0;
    std::shared_ptr<ReadyLink> m_ready;
    QSet<QString> m_unplayable;
    bool m_wakeHeld = false;
    bool m_disposed = false;
    int m_busy = 0;
};
