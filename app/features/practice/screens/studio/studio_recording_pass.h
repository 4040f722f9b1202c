#pragma once

// One take over the backing of the other layers, on the native take device or the classic path
// (the mixer plays, the recorder records), aligned to song time after the stop, cleaned, levelled
// and saved as a layer at offset 0.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class DemoStudioState;

class StudioRecordingPass
{
public:
    static constexpr qint64 kClickSongMs = 480'000;
    static constexpr double kNewLayerVolume = 0.85;

    explicit StudioRecordingPass(DemoStudioState& state) : m_state(state) {}

    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();

    // The element at index n ÷ 2 of a sorted copy.
    static double median(QList<double> values);
    bool cleanBleedOn() const;

private:
    QCoro::Task<> anchorClassicTake(qint64 t0Us);
    void nativePoll();
    QCoro::Task<> stopRecordingPass();
    QCoro::Task<> alignAndClean(const QString& takePath);
    void stopTicker();
    QCoro::Task<> silenceBacking(bool keepPreparedFile);
    qint64 nowUs() const;

    DemoStudioState& m_state;
    qint64 m_playheadOffsetMs = 50;
    // The repeating poll and ticker hold themselves through these.
    std::shared_ptr<std::function<void()>> m_pollKeeper;
    std::shared_ptr<std::function<void()>> m_tickKeeper;
};
