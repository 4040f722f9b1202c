#pragma once

// The Loop Lab's drum chain and bass line editors: bar cards, the miniature bar drawing, the
// per-step velocity grid, the bass lane grid, the layer rows, and the sheets that swap, draw and
// remove bars and draw a bass line.

#include "features/practice/dsp/drum_patterns.h"
#include "features/practice/dsp/instrument_synth.h"
#include "features/tools/screens/loop_lab_editing.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class Slider;
class Switch;
class TextLabel;

namespace loopcolours {
inline const QColor openHat{0xBC, 0x93, 0x4E};
inline const QColor hiHat{0x4E, 0xBC, 0xB0};
inline const QColor snare{0xBC, 0x4E, 0x84};
inline const QColor kick{0x4E, 0x50, 0xBC};
} // namespace loopcolours

// A tap on a step: off → full → soft → off; an accent or a flam becomes full.
int drumTapLevel(int level);
// A hold: accent → flam → full; anything else becomes an accent.
int drumHoldLevel(int level);
// A tap on a lane of a step: the lane again empties the step, another lane replaces it.
void toggleBassLane(BassLanes& lanes, int step, int lane);
// The line a new custom bass line starts from.
BassLanes offeredBassLine();

// A bar drawn in three rows of 16 cells: hats, snare, kick.
class BarStripPainter final : public QWidget
{
    Q_OBJECT
public:
    explicit BarStripPainter(const DrumBar& bar, QWidget* parent = nullptr);
    // Repaints only when the bar differs from the one shown.
    void setBar(const DrumBar& bar);
    int paintCount() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrumBar m_bar;
    int m_paints = 0;
};

// 16 pads per instrument row; a tap or a hold on a cell reports the row and the step.
class VelocityGrid final : public QWidget
{
    Q_OBJECT
public:
    struct Row {
        QString label;
        DrumRow* steps;
        QColor colour;
    };
    VelocityGrid(QList<Row> rows, std::function<void(DrumRow&, int)> onTap, std::function<void(DrumRow&, int)> onHold,
        QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The cell of row r and step s, in the grid's coordinates.
    QRect cellRect(int row, int step) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<std::pair<int, int>> cellAt(QPoint point) const;

    QList<Row> m_rows;
    std::function<void(DrumRow&, int)> m_onTap;
    std::function<void(DrumRow&, int)> m_onHold;
    std::optional<std::pair<int, int>> m_pressed;
    bool m_held = false;
    class PressAndHold* m_hold = nullptr;
};

// Six lanes (octave on top, root at the bottom) by eight eighth-note steps.
class LaneGrid final : public QWidget
{
    Q_OBJECT
public:
    LaneGrid(BassLanes* lanes, std::function<void(int step, int lane)> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {420, 18 + 6 * 40}; }
    QRect cellRect(int step, int lane) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BassLanes* m_lanes;
    std::function<void(int, int)> m_onTap;
};

// One layer of the groove: icon, label and switch; while on, its volume and its own controls.
class Ingredient final : public QWidget
{
    Q_OBJECT
public:
    Ingredient(const QString& name, const QString& icon, const QString& label, QWidget* body, QWidget* parent = nullptr);
    void setOn(bool on);
    void setVolume(double volume);
    Switch* toggle() const { return m_switch; }
    Slider* volume() const { return m_volume; }

signals:
    void toggled(bool on);
    void volumeChanged(double volume);
    void volumeEnded(double volume);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class IconLabel* m_icon;
    Switch* m_switch;
    QWidget* m_volumeRow;
    Slider* m_volume;
    QWidget* m_body;
};

// A card of the drum strip: "BAR n", the bar's name and its drawing.
QWidget* makeBarCard(int index, const QString& name, const DrumBar& bar, std::function<void()> onTap);
QWidget* makeAddBarCard(std::function<void()> onTap);

// The bar sheet for bar index, or for a new bar at the end when adding.
QCoro::Task<> editDrumSlot(LoopLabEditing edit, int index, bool adding);
// The drawing grid for bar index; fresh marks a bar appended only to be drawn.
QCoro::Task<> editDrumBar(LoopLabEditing edit, int index, bool fresh);
QCoro::Task<> editBassLanes(LoopLabEditing edit);
