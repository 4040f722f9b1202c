#pragma once

#include "features/metronome/metronome_preset.h"
#include "features/metronome/screens/metronome_settings.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QWidget;

// The practice presets of the metronome page: a chip for each, selected while the settings match
// it (tap loads it, hold removes it), or a hint while there are none. Made again only when the
// names or the match have changed.
class MetronomePresetList final
{
public:
    struct Actions {
        std::function<void(const MetronomePreset&)> apply;
        std::function<void(int index)> remove;
    };

    // owner: the page, which the chips' connections live by.
    MetronomePresetList(const MetronomeSettings& settings, const QList<MetronomePreset>& presets, QObject* owner,
        Actions actions);

    QWidget* build(QWidget* parent);
    void refresh();

private:
    const MetronomeSettings& m_s;
    const QList<MetronomePreset>& m_presets;
    QObject* m_owner;
    Actions m_actions;
    QWidget* m_presetBox = nullptr;
    QString m_presetsKey;
};
