#pragma once

#include "features/metronome/screens/metronome_settings.h"

#include <functional>

class QObject;
class QWidget;
class RoundIcon;
class Slider;
class SwitchRow;
class TextLabel;

// The tempo and gap trainers of the metronome page: each a switch over the body of its steppers,
// which shows while the trainer is on. They change the page's settings and ask it to show and
// play the change.
class MetronomeTrainers final
{
public:
    struct Actions {
        std::function<void()> rebuild;
        // Hands the changed settings to a running engine.
        std::function<void()> applyStructural;
    };

    // owner: the page, which the controls' connections live by.
    MetronomeTrainers(MetronomeSettings& settings, QObject* owner, Actions actions);

    // Makes both under parent: answers the tempo trainer's, and the gap trainer's in gap.
    QWidget* build(QWidget* parent, QWidget*& gap);
    void refresh();

private:
    MetronomeSettings& m_s;
    QObject* m_owner;
    Actions m_actions;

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
