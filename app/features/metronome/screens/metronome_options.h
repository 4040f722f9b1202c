#pragma once

#include "features/metronome/metronome_engine_types.h"
#include "features/metronome/screens/metronome_settings.h"
#include "features/metronome/screens/metronome_dial.h"

#include <QString>

#include <functional>

class QWidget;

// The row of options under the metronome's dial: time, what the BPM counts, subdivision, sound,
// visual and, as the engine offers them, swing, count-in, poly and random mute, each a drop pill.
// The row is made again only when what it shows has changed.
class MetronomeOptions final
{
public:
    struct Actions {
        std::function<void(int beats, int den)> setMeter;
        std::function<void(MetronomeVisual)> setVisual;
        std::function<void()> rebuild;
        // Hands the changed settings to a running engine.
        std::function<void()> applyStructural;
    };

    MetronomeOptions(MetronomeSettings& settings, const MetronomeCapabilities& caps, Actions actions);

    QWidget* build(QWidget* parent);
    void refresh(MetronomeVisual visual);

private:
    MetronomeSettings& m_s;
    const MetronomeCapabilities& m_caps;
    Actions m_actions;
    QWidget* m_options = nullptr;
    QString m_optionsKey;
};
