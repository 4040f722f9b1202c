#pragma once

#include "models/audio_attachment.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AudioRecorderService;
class AudioStorage;
class Clock;
class MicrophoneRecording;
class Preferences;
class QStackedLayout;
class RecordButton;
class TextLabel;

// Records one voice memo into a new "rec_<epoch ms>.wav" of the recordings folder and closes its
// sheet with the AudioAttachment, or with nothing. Its length is the stopwatch's time between
// start and stop. While it records, a back request stops the take and returns it instead.
class RecorderSheet : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { checking, denied, ready, recording, failed };

    RecorderSheet(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, AudioStorage& storage,
        Clock& clock, QWidget* parent = nullptr);
    ~RecorderSheet() override;

    Stage stage() const { return m_stage; }
    qint64 elapsedMs() const { return m_elapsedUs / 1000; }
    double level() const { return m_level; }
    QString errorText() const { return m_error; }
    QString path() const { return m_path; }

    QCoro::Task<> checkPermission();
    QCoro::Task<> start();
    QCoro::Task<> stopAndReturn();

    // The pop guard of the sheet's route: false (refused) while recording, after starting the stop.
    bool allowPop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setStage(Stage stage);
    void refresh();
    void tick();
    void close(const QVariant& result);

    std::unique_ptr<AudioRecorderService> m_service;
    AudioStorage& m_storage;
    Clock& m_clock;
    Stage m_stage = Stage::checking;
    qint64 m_startUs = 0;
    qint64 m_elapsedUs = 0;
    quint64 m_tick = 0;
    QString m_path;
    QString m_error;
    double m_level = 0.0;
    bool m_stopping = false;
    bool m_closed = false;

    TextLabel* m_title;
    QWidget* m_close;
    QStackedLayout* m_stack;
    TextLabel* m_elapsed;
    RecordButton* m_record;
    QWidget* m_levelBar;
    TextLabel* m_hint;
    TextLabel* m_failedText;
};

// The sheet over context's page: full height, no scrim dismissal, no drag; completes with the new
// recording, or nothing.
QCoro::Task<std::optional<AudioAttachment>> showRecorderSheet(QWidget* context,
    std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences, AudioStorage& storage, Clock& clock);
