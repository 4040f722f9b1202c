#pragma once

// The state of the trim page: the recording loaded and parsed, its peaks, the selection with its
// nudges and minimum length, the preview through its own media player, and saving the selection as
// a new "trim_…" WAV beside the original (which is never changed). The page draws it and rebuilds
// on changed(). UI thread.

#include "core/audio/wav_format.h"
#include "models/audio_attachment.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class AudioStorage;
class MediaPlayer;

// The snack bar text of a failed save.
inline constexpr char16_t kTrimFailedText[] = u"Couldn\u2019t trim that.";

class TrimRecordingState : public QObject
{
    Q_OBJECT
public:
    // The player plays the preview and goes with the state.
    TrimRecordingState(AudioAttachment attachment, AudioStorage& storage, std::unique_ptr<MediaPlayer> player,
                       QObject* parent = nullptr);
    ~TrimRecordingState() override;

    const AudioAttachment& attachment() const { return m_attachment; }
    const QString& path() const { return m_path; }
    bool hasWav() const { return m_wav.has_value(); }
    const std::vector<double>& peaks() const { return m_peaks; }
    double duration() const { return m_duration; }
    double rangeStart() const { return m_start; }
    double rangeEnd() const { return m_end; }
    bool isLoading() const { return m_loading; }
    bool isFailed() const { return m_failed; }
    bool isSaving() const { return m_saving; }
    bool isPreviewing() const { return m_previewing; }
    // The smaller of the duration and 0.25 s.
    double minimumLength() const;

    // Resolves, reads and parses the recording; a file that is not a usable 16-bit PCM WAV, has no
    // samples, or cannot be read or named leaves the failed state.
    QCoro::Task<> load();
    // Moves the start (start true) or the end by delta seconds, keeping the minimum length.
    void nudge(bool start, double delta);
    // The range slider: takes the pair only when it is at least the minimum length long.
    bool setRange(double start, double end);
    // Starts the preview from the selection's start, or stops a running one.
    QCoro::Task<> preview();
    // Writes the selection as a new recording and sends finished; a failure clears saving and
    // sends saveFailed(kTrimFailedText).
    QCoro::Task<> save();
    // Stops listening to the player and disposes it.
    void dispose();

signals:
    void changed();
    void finished(qint64 durationMs, QString fileName);
    void saveFailed(QString message);

private:
    void onPosition(qint64 ms);
    void onCompleted();

    AudioAttachment m_attachment;
    AudioStorage& m_storage;
    std::unique_ptr<MediaPlayer> m_player;
    QMetaObject::Connection m_positionSub;
    QMetaObject::Connection m_completedSub;
    QString m_path;
    std::vector<std::uint8_t> m_bytes;
    std::optional<WavData> m_wav; // views m_bytes
    std::vector<double> m_peaks;
    double m_duration = 0.0;
    double m_start = 0.0;
    double m_end = 1.0;
    bool m_loading = true;
    bool m_failed = false;
    bool m_saving = false;
    bool m_previewing = false;
    bool m_sourceSet = false;
    bool m_disposed = false;
};
