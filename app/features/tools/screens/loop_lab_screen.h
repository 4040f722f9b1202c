#pragma once

#include "features/tools/screens/loop_lab_editing.h"
#include "features/tools/screens/loop_lab_state.h"
#include "features/tools/screens/loop_renderer.h"
#include "kit/furniture/app_routes.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <random>

class AudioStorage;
class Button;
class Chip;
class Ingredient;
class LoopPreview;
class PageScope;
class PerformanceController;
class PlaybackEngine;
class Slider;
class TextField;
class TextLabel;
class ToolHeaderPill;
class QHBoxLayout;
class QLayout;

// What the Loop Lab works with beyond the page scope.
struct LoopLabParts {
    PerformanceController* performances = nullptr;
    AudioStorage* storage = nullptr;
    std::shared_ptr<PlaybackEngine> engine{};
    std::unique_ptr<LoopRenderer> renderer{};
    std::mt19937 random{};
    // Asks the SoundFont engine to start; not awaited.
    std::function<void()> startSoundFont{};
};

// The backing-track builder: song sections and their chords, a chain of drum bars, bass and pad
// layers with their sounds, vibes, a looping preview and the send to the Studio. Rebuilt from
// its state after every change. Parts: "loopLab.play", "loopLab.toStudio", "loopLab.chordLine",
// "loopLab.section.<i>", "loopLab.bar.<i>", "loopLab.vibe", "loopLab.surprise", "loopLab.key",
// "loopLab.progression", "loopLab.tempo", "loopLab.swing", "loopLab.swingValue", "loopLab.song",
// "loopLab.drums", "loopLab.bass", "loopLab.pad", "loopLab.style.<i>", "loopLab.myLine",
// "loopLab.kit.<program>", "loopLab.bassSound.<program>", "loopLab.padSound.<program>".
class LoopLabScreen final : public QWidget
{
    Q_OBJECT
public:
    LoopLabScreen(PageScope& scope, LoopLabParts parts, LoopLabInputs inputs = {}, QWidget* parent = nullptr);
    ~LoopLabScreen() override;

    const LoopLabState& state() const { return m_state; }
    LoopLabState& state() { return m_state; }
    LoopPreview& preview() const { return *m_preview; }
    bool sending() const { return m_sending; }
    ToolHeaderPill* pill() const { return m_pill; }

    // Rebuilds from the state.
    void rebuild();
    // Rebuilds and renders the loop again while it plays.
    void tweaked();
    // Saves, then as tweaked.
    void saveAndTweak();
    QCoro::Task<> persist();

    QCoro::Task<> playOrRefresh();
    QCoro::Task<> sendToStudio();
    QCoro::Task<> pickVibe();
    void surpriseMe();
    void applyVibe(int index);
    void chooseProgression(int index);
    void chooseKey(int key);
    void selectSection(int index);
    LoopLabEditing editing();

private:
    void buildPage();
    void rebuildStrips();
    void rebuildPickers();
    QCoro::Task<> restartLoop();
    QCoro::Task<> showKeyMenu();
    QCoro::Task<> showProgressionMenu();

    PageScope& m_scope;
    LoopLabParts m_parts;
    LoopLabInputs m_inputs;
    LoopLabState m_state;
    std::unique_ptr<LoopPreview> m_preview;
    bool m_sending = false;

    ToolHeaderPill* m_pill = nullptr;
    Button* m_vibe = nullptr;
    TextLabel* m_songLabel = nullptr;
    QHBoxLayout* m_sectionStrip = nullptr;
    TextField* m_chordLine = nullptr;
    Button* m_key = nullptr;
    TextLabel* m_bpm = nullptr;
    Slider* m_tempo = nullptr;
    Ingredient* m_drums = nullptr;
    Ingredient* m_bass = nullptr;
    Ingredient* m_pad = nullptr;
    QLayout* m_kitPicker = nullptr;
    QLayout* m_bassPicker = nullptr;
    QLayout* m_padPicker = nullptr;
    QLayout* m_styles = nullptr;
    QHBoxLayout* m_barStrip = nullptr;
    Slider* m_swing = nullptr;
    TextLabel* m_swingValue = nullptr;
    Button* m_play = nullptr;
    Button* m_send = nullptr;
    QWidget* m_playProgress = nullptr;
    QWidget* m_sendProgress = nullptr;
};
