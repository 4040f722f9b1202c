#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class IconButton;
class SegmentedControl;
class StageSettings;
class SwitchRow;

// The stage's display options: text and chord size steps, placement, dark stage and Nashville
// numbers. Every change goes straight to StageSettings, so the stage behind the sheet follows at
// once; the sheet redraws from the settings after each change, wherever it came from.
// Parts: stageDisplay.{title, fontSize.down, fontSize.up, chordSize.down, chordSize.up, placement,
// dark, nashville}.
class StageDisplaySheet final : public QWidget
{
    Q_OBJECT
public:
    explicit StageDisplaySheet(StageSettings& settings, QWidget* parent = nullptr);

private:
    void sync();

    StageSettings& m_settings;
    IconButton* m_fontDown;
    IconButton* m_fontUp;
    IconButton* m_chordDown;
    IconButton* m_chordUp;
    SegmentedControl* m_placement;
    SwitchRow* m_dark;
    SwitchRow* m_nashville;
};

// Shows the display options as a bottom sheet with a drag handle (route "stageDisplay") over
// context's navigator; completes when it closes.
QCoro::Task<> showStageDisplaySheet(QWidget* context, StageSettings& settings);
