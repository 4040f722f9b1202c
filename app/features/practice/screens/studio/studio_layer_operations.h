#pragma once

// What a layer's menu and the import button do to a layer's file and existence: import, attach,
// share, rename, delete with undo, previous takes, duplicate and re-record, with the WAV length
// probe that decides whether a file can join the mix.

#include "features/practice/projects/performance_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class DemoStudioState;

class StudioLayerOperations
{
public:
    explicit StudioLayerOperations(DemoStudioState& state) : m_state(state) {}

    // The length of a plain 16-bit PCM WAV file from its headers, counting only the data bytes the
    // file really holds; none for anything else.
    static std::optional<qint64> wavDurationMs(const QString& path);
    // "a_b_.wav" from a layer name; "layer.wav" for a blank one.
    static QString shareName(const QString& layerName);

    QCoro::Task<> importTrack();
    QCoro::Task<> attachAudioToTrack(TrackPtr track);
    QCoro::Task<> shareTrackAudio(TrackPtr track);
    QCoro::Task<> rename(TrackPtr track);
    QCoro::Task<> deleteLayer(TrackPtr track);
    QCoro::Task<> showTakes(TrackPtr track);
    QCoro::Task<> duplicateLayer(TrackPtr track);
    QCoro::Task<> confirmReRecord(TrackPtr track);

private:
    // The chosen WAV copied in and probed: its bare name and length; none (with the message shown)
    // when the dialog was cancelled, the copy failed or the probe refused it.
    QCoro::Task<std::optional<std::pair<QString, qint64>>> pickAndCopy(bool forImport, QString refusal,
        QString* chosenPath);
    QCoro::Task<> stopMixer();
    void showFailure(std::exception_ptr error) const;

    DemoStudioState& m_state;
};
