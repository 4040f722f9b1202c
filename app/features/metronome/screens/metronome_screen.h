#pragma once

#include "features/metronome/metronome_audio_engine.h"
#include "features/metronome/metronome_preset.h"
#include "features/metronome/screens/metronome_settings.h"
#include "features/metronome/screens/metronome_dial.h"
#include "features/setlist/stage/frame_ticker.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class IconButton;
class MetronomeOptions;
class MetronomePresetList;
class MetronomeTrainers;
class PageScope;
class PendulumView;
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
    using Visual = MetronomeVisual;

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
    QWidget* dial() const;
    PendulumView* pendulum() const;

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

    void rebuild();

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
    std::unique_ptr<MetronomeDial> m_dial;
    std::unique_ptr<MetronomeOptions> m_options;
    std::unique_ptr<MetronomePresetList> m_presetList;
    std::unique_ptr<MetronomeTrainers> m_trainers;
};
