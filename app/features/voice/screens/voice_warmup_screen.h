#pragma once

#include "core/clock.h"
#include "features/voice/my_range.h"
#include "features/voice/warmup_exercise.h"
#include "features/voice/warmup_range.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class Button;
class Chip;
class IconButton;
class LinearProgress;
class Preferences;
class QStackedWidget;
class Slider;
class StageDisplay;
class TextLabel;
class ToolLookup;
class WarmupSound;

// The sing-along warm-ups: an exercise over a range, one beat per step on an absolute grid, with
// click, chords, guide notes and a large stage display; or one phrase as a preview.
// Parts: "warmup.guide", "warmup.click", "warmup.progress", "warmup.bpm", "warmup.bpm.minus",
// "warmup.bpm.slider", "warmup.bpm.plus", "warmup.start", "warmup.preview",
// "warmup.exercise.<id>", "warmup.range.my", "warmup.range.<low|mid|high>", "warmup.range.custom",
// "warmup.loading", and the stage display's parts.
class VoiceWarmupScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinBpm = 50;
    static constexpr int kMaxBpm = 160;

    VoiceWarmupScreen(const ToolLookup& tools, Preferences& preferences, std::unique_ptr<WarmupSound> engine,
        QWidget* parent = nullptr);
    ~VoiceWarmupScreen() override;

    bool isReady() const { return m_ready; }
    bool isPreparing() const { return m_preparing; }
    bool isPlaying() const { return m_playing; }
    bool isPreviewing() const { return m_previewing; }
    int bpm() const { return m_bpm; }
    int stepIndex() const { return m_stepIndex; }
    const std::vector<WarmupStep>& routine() const { return m_routine; }
    const WarmupExercise& exercise() const { return WarmupExercise::of(m_exercise); }
    bool usesMyRange() const { return m_useMyRange; }
    bool usesCustomRange() const { return m_useCustom; }
    std::optional<RootSpan> customRange() const { return m_customRange; }
    // The lowest and highest root a routine would run over now.
    RootSpan resolvedRange() const;
    // The beat played last, while a routine plays.
    std::optional<WarmupStep> currentStep() const;

    void setBpm(int bpm);
    void togglePlay();
    QCoro::Task<> previewPhrase();
    QCoro::Task<> pickCustomRange();

private:
    QCoro::Task<> initEngine();
    QCoro::Task<> start();
    void stop(bool completed = false);
    void startMetronome();
    void scheduleNextBeat();
    void onBeat();
    void changeRoutine(const std::function<void()>& change);
    double stopwatchMs() const;
    void refresh();
    void refreshStage();
    void holdWake(bool hold);

    const ToolLookup& m_tools;
    Preferences& m_preferences;
    std::unique_ptr<WarmupSound> m_engine;

    int m_bpm = 84;
    WarmupExercise::Id m_exercise = WarmupExercise::fiveTone;
    VoiceRange::Id m_preset = VoiceRange::mid;
    std::optional<MyRange> m_myRange;
    bool m_useMyRange = false;
    std::optional<RootSpan> m_customRange;
    bool m_useCustom = false;
    bool m_guideOn = true;
    bool m_clickOn = true;
    bool m_ready = false;
    bool m_preparing = false;
    bool m_playing = false;
    bool m_previewing = false;
    bool m_holdsWake = false;
    // A start whose notes are loading plays only while this is unchanged.
    int m_startToken = 0;
    std::vector<WarmupStep> m_routine;
    int m_stepIndex = 0;
    OneShotTimer m_beatTimer;
    qint64 m_stopwatchStartUs = 0;
    double m_nextBeatAt = 0;

    QStackedWidget* m_views;
    IconButton* m_guide;
    IconButton* m_click;
    StageDisplay* m_stage;
    LinearProgress* m_progress;
    TextLabel* m_bpmText;
    Slider* m_slider;
    Button* m_start;
    Button* m_preview;
    std::array<Chip*, 9> m_exerciseChips{};
    Chip* m_myRangeChip;
    std::array<Chip*, 3> m_presetChips{};
    Chip* m_customChip;
};
