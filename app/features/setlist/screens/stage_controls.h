#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class StageSettings;
class TextLabel;

// The stage's small round buttons, usable mid-song with one tap. A disabled one is drawn muted
// and does nothing.
// FontButton: 46 px across, a 22-px icon, for the side panel's size steps.
class FontButton final : public QAbstractButton
{
    Q_OBJECT
public:
    FontButton(const QString& icon, const QString& toolTip, QWidget* parent = nullptr);
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
};

// 44 px across with a 22-px icon and its label as tool tip; selected draws it in the primary
// colours. A press ticks (selection haptic), then runs the action.
class RoundStageButton final : public QAbstractButton
{
    Q_OBJECT
public:
    RoundStageButton(const QString& icon, const QString& toolTip, std::function<void()> onPress,
        QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    bool m_selected = false;
};

// The side panel's size steps for the lyric text ("Aa") or the chord chips (a music note): larger
// over the label over smaller, each ±2 with a selection tick, offered only while the size can
// still move; redrawn on every settings change.
// Parts: "<name>.up", "<name>.down" under the name given.
class SizeStepControls final : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { text, chords };
    SizeStepControls(StageSettings& settings, Kind kind, const QString& name, QWidget* parent = nullptr);

    FontButton* larger() const { return m_up; }
    FontButton* smaller() const { return m_down; }

private:
    double size() const;
    void step(double delta);
    void sync();

    StageSettings& m_settings;
    Kind m_kind;
    FontButton* m_up;
    FontButton* m_down;
};

// "Transpose down", the value, "Transpose up"; the owner applies the step (and its limits). The
// value reads "♭♯" at 0, "+3" above, "-2" below, in the primary colour when not 0.
// Parts: "<name>.down", "<name>.value", "<name>.up".
class TransposeControl final : public QWidget
{
    Q_OBJECT
public:
    TransposeControl(int value, std::function<void(int step)> onStep, const QString& name, QWidget* parent = nullptr);

    void setValue(int value);
    static QString label(int value);

private:
    TextLabel* m_value;
};
