#pragma once

// The jam pad's state and its loop: settings, chordSlots, the render of the whole loop on every change
// while it plays (the newest request wins; a stop drops them all), the looping voice and an 80 ms
// playhead on the Clock. Nothing is saved.

#include "core/clock.h"
#include "features/tools/screens/jam_pad_model.h"
#include "features/tools/screens/jam_pad_renders.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

class MetronomeEngine;

class JamPadPlayer final : public QObject
{
    Q_OBJECT
public:
    JamPadPlayer(std::unique_ptr<MetronomeEngine> engine, std::unique_ptr<JamLoopRenderer> renderer,
        QObject* parent = nullptr);
    ~JamPadPlayer() override;

    QString key = QStringLiteral("C");
    QList<JamSlot> chordSlots{{0, 0}, {1, 4}, {2, 5}, {3, 3}};
    int nextSlotId = 4;
    double bpm = 90.0;
    int beats = 4;
    int barsPerChord = 1;
    JamStrum strum = JamStrum::half;

    bool playing() const { return m_playing; }
    bool preparing() const { return m_preparing; }
    int playheadSlot() const { return m_playheadSlot; }
    int generation() const { return m_generation; }

    JamLoopPlan loopSpec() const;
    // Renders and restarts the loop for the settings, only while it plays.
    QCoro::Task<> restart();
    QCoro::Task<> toggle();

signals:
    void changed();

private:
    void startPlayhead();
    void stopPlayhead();
    void tick();

    std::unique_ptr<MetronomeEngine> m_engine;
    std::unique_ptr<JamLoopRenderer> m_renderer;
    bool m_playing = false;
    bool m_preparing = false;
    int m_playheadSlot = -1;
    int m_generation = 0;
    bool m_playheadOn = false;
    OneShotTimer m_playhead;
};
