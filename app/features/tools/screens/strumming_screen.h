#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>

class Button;
class MetronomeEngine;
class QVBoxLayout;
class Slider;
class TextLabel;
class ToolLookup;

// One strumming pattern: eight eighth-note slots, "D" down, "U" up, "-" none.
struct StrumPattern
{
    QString name;
    QString description;
    QString strokes;
};

// The strumming trainer: a pattern's eight slots with a playhead that walks them in time with a
// looping woodblock click, five patterns and a tempo of 40 … 200 BPM. The playhead follows the
// screen's own stopwatch on the Clock, re-read every 16 ms.
// Parts: "strumming.slots", "strumming.pattern.<i>", "strumming.bpm", "strumming.tempo",
// "strumming.toggle".
class StrummingScreen final : public QWidget
{
    Q_OBJECT
public:
    // loop plays the click bar; the page stops and disposes of it.
    StrummingScreen(const ToolLookup& tools, std::unique_ptr<MetronomeEngine> loop, QWidget* parent = nullptr);
    ~StrummingScreen() override;

    static const QList<StrumPattern>& patterns();
    // The looping bar: four woodblock clicks, one a beat.
    static QByteArray clickBar(int bpm);
    // The slot under the playhead elapsedMs into the bar loop at bpm.
    static int slotAt(double elapsedMs, double bpm);

    int bpm() const { return m_bpm; }
    bool isPlaying() const { return m_playing; }
    int currentSlot() const { return m_slot; }
    int pattern() const { return m_pattern; }
    void selectPattern(int index);
    QCoro::Task<> toggle();
    void setBpm(int bpm);
    // The scale each slot is drawn at now (1.35 under the playhead, animated).
    double slotScale(int slot) const;

signals:
    // After the playhead moved to another slot (the frame benchmark waits on the paint after it).
    void slotChanged(int slot);

private:
    void tick();
    void armTick();
    void refresh();
    void restartLoop();

    std::unique_ptr<MetronomeEngine> m_loop;
    int m_bpm = 80;
    double m_pace = 80; // the tempo the playhead walks at, following a drag at once
    bool m_playing = false;
    bool m_busy = false;
    qint64 m_startUs = 0;
    int m_slot = -1;
    int m_previousSlot = -1;
    double m_grow = 1.0; // 0 … 1 of the 90 ms change between the two slots
    int m_pattern = 2;
    OneShotTimer m_tick;
    QWidget* m_slots;
    QList<QWidget*> m_patternRows;
    TextLabel* m_bpmLabel;
    Slider* m_tempo;
    Button* m_toggle;
};
