#pragma once
// The interface every metronome engine offers the metronome screen, on the UI thread. `snapshots`
// is a broadcast stream without replay (a late listener gets only later positions) that ends with
// `snapshotsClosed` when dispose() releases the engine for good.

#include "features/metronome/metronome_engine_types.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>

class MetronomeAudioEngine : public QObject
{
    Q_OBJECT

public:
    explicit MetronomeAudioEngine(QObject* parent = nullptr);
    ~MetronomeAudioEngine() override;

    // Constant for the engine's life.
    virtual MetronomeCapabilities capabilities() const = 0;

    // Starts from the count-in or bar 0; the output id is an AudioOutputDevice id, none for the
    // stored or default output.
    virtual QCoro::Task<void> start(MetronomeEngineConfig config, std::optional<QString> outputId = std::nullopt) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> setTempo(double bpm) = 0;
    virtual QCoro::Task<void> updateConfig(MetronomeEngineConfig config) = 0;
    virtual QCoro::Task<void> selectOutputDevice(std::optional<QString> outputId) = 0;
    // Empty when the engine cannot choose; never throws.
    virtual QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() = 0;
    virtual QCoro::Task<void> dispose() = 0;

    bool snapshotsEnded() const { return m_closed; }

signals:
    void snapshots(const MetronomeSnapshotData& snapshot);
    void snapshotsClosed();

protected:
    // Ignored once the stream is closed.
    void emitSnapshot(const MetronomeSnapshotData& snapshot);
    void closeSnapshots();

private:
    bool m_closed = false;
};
