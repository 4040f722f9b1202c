#pragma once

#include "features/metronome/metronome_engine_types.h"
#include "features/metronome/screens/metronome_settings.h"
#include "features/setlist/stage/frame_ticker.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BeatPip;
class FlashPanel;
class PendulumView;
class PlayButton;
class QObject;
class QStackedLayout;
class QWidget;
class RoundIcon;
class SideButton;
class Slider;
class TextLabel;

// Which beat display the dial shows.
enum class MetronomeVisual { dots, pendulum, flash };

// The dial of the metronome page: the beat displays (dots, pendulum, flash) with the status line,
// the tempo and its name, the tempo row and the transport. It reads the page's settings; its
// controls call the page back.
class MetronomeDial final
{
public:
    struct Actions {
        std::function<void(double)> setBpm;
        std::function<void()> tapTempo;
        std::function<void()> togglePlay;
        std::function<void()> savePreset;
        std::function<void(int)> cycleLevel;
    };
    // What the dial shows besides the settings.
    struct State {
        bool running = false;
        bool countingIn = false;
        bool muted = false;
        int beatIndex = -1;
        int beatCount = 0;
        double liveBpm = 100.0;
        MetronomeVisual visual = MetronomeVisual::dots;
        QString bpmText;
        bool isPreset = false;
        std::function<double()> beatClock;
    };

    // owner: the page, which the controls' connections live by and which filters the taps on the
    // tempo.
    MetronomeDial(const MetronomeSettings& settings, const MetronomeCapabilities& caps, QObject* owner, Actions actions);

    // Makes the dial under parent; the pendulum runs on ticker.
    void build(QWidget* parent, std::unique_ptr<FrameTicker> ticker);
    void refresh(const State& state);

    QWidget* panel() const { return m_dial; }
    TextLabel* tempoLabel() const { return m_tempo; }
    PendulumView* pendulum() const { return m_pendulum; }

private:
    void rebuildPips();

    const MetronomeSettings& m_s;
    const MetronomeCapabilities& m_caps;
    QObject* m_owner;
    Actions m_actions;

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
};
