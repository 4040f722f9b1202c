#pragma once

#include "core/clock.h"
#include "features/metronome/metronome_engine.h"
#include "features/setlist/stage/frame_ticker.h"
#include "platform/microphone_recording.h"
#include "platform/playback/media_player.h"
#include "models/audio_attachment.h"
#include "models/performance_project.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AudioRecorderService;
class AutoScroller;
class ElidedLabel;
class FrameTicker;
class IconButton;
class LiveInputMeter;
class LiveRecordButton;
class MediaPlayer;
class MetronomeEngine;
class MicrophoneRecording;
class PracticeMetronome;
class PracticeScope;
class QScrollArea;
class QtScrollPosition;
class SectionedSheet;
class TextLabel;

// What the page makes its devices from; empty members take the app's own.
struct LivePracticeParts {
    std::shared_ptr<MicrophoneRecording> capture;
    std::unique_ptr<MetronomeEngine> metronomeEngine;
    std::unique_ptr<MediaPlayer> player;
    std::function<std::unique_ptr<FrameTicker>()> ticker;
};

// Rehearsing one demo: its lyrics large and scrolling, a click, and live takes recorded from the
// microphone (optionally over an earlier take heard in the ears). The time the page is open is
// logged as practice; the scroll speed the user settles on is kept in the demo.
class LivePracticeScreen final : public QWidget
{
    Q_OBJECT
public:
    LivePracticeScreen(PracticeScope& scope, QString projectId, LivePracticeParts parts = {},
        QWidget* parent = nullptr);
    ~LivePracticeScreen() override;

    AutoScroller& scroller() const { return *m_scroller; }
    PracticeMetronome& metronome() const { return *m_metronome; }
    bool isRecording() const { return m_recording; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    const std::optional<AudioAttachment>& overdubTake() const { return m_overdub; }
    // A take is being stopped, or waits for its save prompt to be answered and acted on.
    bool isBusyWithTake() const { return m_stopping || m_takePath.has_value(); }
    // The record button's action.
    QCoro::Task<> toggleRecord();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAppBar();
    QWidget* buildLyrics();
    QWidget* buildDock();
    void applyLook();
    void refresh();
    void onProjectsChanged();
    QCoro::Task<> startMonitor();
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    QCoro::Task<> promptSaveTake(qint64 durationMs);
    QCoro::Task<> pickOverdub();
    QCoro::Task<> showTips();
    void tick();
    void persistSpeed();
    void showMessage(const QString& text, qint64 ms);

    PracticeScope& m_scope;
    QString m_projectId;
    std::shared_ptr<PerformanceProject> m_project;
    std::unique_ptr<AudioRecorderService> m_recorder;
    std::unique_ptr<MediaPlayer> m_player;
    QtScrollPosition* m_position = nullptr;
    std::unique_ptr<AutoScroller> m_scroller;
    PracticeMetronome* m_metronome = nullptr;
    std::optional<AudioAttachment> m_overdub;
    qint64 m_watchStartUs = 0;
    bool m_recording = false;
    bool m_starting = false;
    bool m_stopping = false;
    bool m_micAvailable = true;
    bool m_gone = false;
    bool m_guarded = false;
    bool m_darkStage = false;
    qint64 m_elapsedMs = 0;
    OneShotTimer m_tick;
    std::optional<QString> m_takePath;
    QPoint m_pressAt;

    ElidedLabel* m_title = nullptr;
    TextLabel* m_kicker = nullptr;
    IconButton* m_overdubButton = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    SectionedSheet* m_sheet = nullptr;
    QWidget* m_sheetBox = nullptr;
    QWidget* m_recPill = nullptr;
    QWidget* m_hint = nullptr;
    QWidget* m_banner = nullptr;
    LiveInputMeter* m_meter = nullptr;
    LiveRecordButton* m_recordButton = nullptr;
};
