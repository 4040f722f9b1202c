#pragma once

#include "features/metronome/metronome_audio_engine.h"
#include "features/metronome/metronome_preset.h"
#include "features/metronome/screens/metronome_settings.h"
#include "features/setlist/stage/frame_ticker.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class BeatPip;
class FlashPanel;
class IconButton;
class PageScope;
class PendulumView;
class PlayButton;
class QStackedLayout;
class RoundIcon;
class SideButton;
class Slider;
class SwitchRow;
class TextLabel;
class ToolHeaderPill;
class ToolScaffold;

// What the metronome page is made with besides the scope: its engine (createMetronomeEngine in
// the app) and the pendulum's frame ticker.
struct MetronomeScreenParts {
    std::unique_ptr<MetronomeAudioEngine> engine;
    std::function<std::unique_ptr<FrameTicker>()> pendulumTicker; // default: the Qt frame ticker
};

// The metronome tool page: the dial with its beat display, tempo, buttons and transport; the
// options under it; practice presets; the tempo and gap trainers. Keys: Space plays or stops, T
// taps, the arrows step by 1 (0.1 with Shift), the Page keys by 10.
class MetronomeScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Visual { dots, pendulum, flash };

    MetronomeScreen(PageScope& scope, MetronomeScreenParts parts, QWidget* parent = nullptr);
    // Disposes the engine, releases the audio session and stores the rounded tempo.
    ~MetronomeScreen() override;

    const MetronomeSettings& settings() const { return m_s; }
    bool isRunning() const { return m_running; }
    bool isCountingIn() const { return m_countingIn; }
    bool isMuted() const { return m_muted; }
    int beatIndex() const { return m_beatIndex; }
    double liveBpm() const { return m_liveBpm; }
    int beatCount() const { return m_beatCount; }
    Visual visual() const { return m_visual; }
    std::optional<QString> outputId() const { return m_outputId; }
    const QList<MetronomePreset>& presets() const { return m_presets; }
    bool currentIsPreset() const;
    // How often the page has been rebuilt (the snapshots rebuild only on a change).
    int rebuildCount() const { return m_rebuilds; }
    QString displayBpm() const;
    // The continuous beat position the pendulum follows.
    double beatClock() const;
    QWidget* dial() const { return m_dial; }
    PendulumView* pendulum() const { return m_pendulum; }

    // The tempo, as every tempo control sets it: tenths, within 10..400.
    void setBpm(double bpm);
    QCoro::Task<> enterBpm();
    QCoro::Task<> savePreset();
    void tapTempo();
    // The beat display; the engine is not touched.
    void setVisual(Visual visual);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> start();
    void stop();
    void togglePlay();
    void applyStructural();
    void onSnapshot(const MetronomeSnapshotData& snapshot);
    QCoro::Task<> openOutputMenu();
    QCoro::Task<> listOutputs();
    void setMeter(int beats, int den);
    void cycleLevel(int i);
    void applyPreset(const MetronomePreset& preset);
    void removePreset(int index);
    void persistPresets();
    void setEngineTempo();

    void buildDial(QWidget* parent, std::unique_ptr<FrameTicker> ticker);
    QWidget* buildTrainers(QWidget* parent, QWidget*& gap);
    void rebuild();
    void refreshDial();
    void rebuildPips();
    void rebuildOptions();
    void rebuildPresets();
    void refreshTrainers();

    PageScope& m_scope;
    std::unique_ptr<MetronomeAudioEngine> m_engine;
    MetronomeCapabilities m_caps;
    MetronomeSettings m_s;
    Visual m_visual = Visual::dots;
    bool m_running = false;
    bool m_countingIn = false;
    bool m_muted = false;
    int m_beatIndex = -1;
    double m_liveBpm = 100.0;
    int m_beatCount = 0;
    std::optional<MetronomeSnapshotData> m_snapshot;
    qint64 m_snapshotMicros = 0;
    QList<AudioOutputDevice> m_outputs;
    std::optional<QString> m_outputId;
    QList<MetronomePreset> m_presets;
    TapTempo m_taps;
    int m_rebuilds = 0;
    bool m_focusTaken = false;
    QMetaObject::Connection m_snapshotSub;

    ToolScaffold* m_scaffold = nullptr;
    ToolHeaderPill* m_headerPill = nullptr;
    IconButton* m_outputButton = nullptr;
    QWidget* m_dial = nullptr;
    QStackedLayout* m_displays = nullptr;
    QWidget* m_pipRow = nullptr;
    QList<BeatPip*> m_pips;
    PendulumView* m_pendulum = nullptr;
    FlashPanel* m_flash = nullptr;
    TextLabel* m_status = nullptr;
    TextLabel* m_tempo = nullptr;
    TextLabel* m_tempoName = nullptr;
    RoundIcon* m_minus = nullptr;
    RoundIcon* m_plus = nullptr;
    Slider* m_slider = nullptr;
    PlayButton* m_play = nullptr;
    SideButton* m_save = nullptr;
    QWidget* m_options = nullptr;
    QString m_optionsKey;
    QWidget* m_presetBox = nullptr;
    QString m_presetsKey;
    SwitchRow* m_tempoTrainer = nullptr;
    QWidget* m_tempoTrainerBody = nullptr;
    Slider* m_target = nullptr;
    TextLabel* m_targetValue = nullptr;
    TextLabel* m_stepValue = nullptr;
    TextLabel* m_everyValue = nullptr;
    RoundIcon* m_stepMinus = nullptr;
    RoundIcon* m_stepPlus = nullptr;
    RoundIcon* m_everyMinus = nullptr;
    RoundIcon* m_everyPlus = nullptr;
    SwitchRow* m_gapTrainer = nullptr;
    QWidget* m_gapTrainerBody = nullptr;
    TextLabel* m_playValue = nullptr;
    TextLabel* m_muteValue = nullptr;
    RoundIcon* m_playMinus = nullptr;
    RoundIcon* m_playPlus = nullptr;
    RoundIcon* m_muteMinus = nullptr;
    RoundIcon* m_mutePlus = nullptr;
};
