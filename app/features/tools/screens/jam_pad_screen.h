#pragma once

#include "features/tools/screens/jam_pad_player.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class Button;
class Chip;
class ReorderableList;
class SegmentedControl;
class Slider;
class TextLabel;
class ToolLookup;
struct AppRoutes;

// The jam pad: a key, one to eight diatonic chord slots in a reorderable row, meter, bars per
// chord, feel and tempo, a looping play button and the hand-off to the Loop Lab. Parts:
// "jamPad.key.<key>", "jamPad.preset.<i>", "jamPad.summary", "jamPad.slot.<id>",
// "jamPad.slot.<id>.remove", "jamPad.addSlot", "jamPad.beats.<n>", "jamPad.barsPerChord",
// "jamPad.feel", "jamPad.bpm", "jamPad.tempo", "jamPad.play", "jamPad.toLoopLab".
class JamPadScreen final : public QWidget
{
    Q_OBJECT
public:
    JamPadScreen(const ToolLookup& tools, const AppRoutes& routes, std::unique_ptr<JamPadPlayer> player,
        QWidget* parent = nullptr);
    ~JamPadScreen() override;

    JamPadPlayer& player() const { return *m_player; }

    void setKey(const QString& key);
    void usePreset(int index);
    void addSlot();
    void removeSlot(int id);
    void reorder(int from, int to);
    void setBeats(int beats);
    void setBarsPerChord(int bars);
    void setStrum(JamStrum strum);
    QCoro::Task<> pickChord(int id);
    QCoro::Task<> toLoopLab();

private:
    void refresh();
    void rebuildSlots();
    void changed();

    const AppRoutes& m_routes;
    std::unique_ptr<JamPadPlayer> m_player;
    QList<Chip*> m_keyChips;
    QList<Chip*> m_beatChips;
    TextLabel* m_summary = nullptr;
    ReorderableList* m_row = nullptr;
    QWidget* m_addTile = nullptr;
    SegmentedControl* m_bars = nullptr;
    SegmentedControl* m_feel = nullptr;
    TextLabel* m_bpm = nullptr;
    Slider* m_tempo = nullptr;
    Button* m_play = nullptr;
    QList<QWidget*> m_cards;
};
