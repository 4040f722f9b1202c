#pragma once

// The click that plays while a song is rehearsed: one bar of four woodblock beats, the first
// accented, looped at the tempo. Each screen owns one, inits it with its tempo and disposes it.
// UI thread.

#include <QObject>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

class MetronomeEngine;

class PracticeMetronome : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMinBpm = 30;
    static constexpr int kMaxBpm = 300;

    // On the process's shared playback engine.
    explicit PracticeMetronome(QObject* parent = nullptr);
    explicit PracticeMetronome(std::unique_ptr<MetronomeEngine> engine, QObject* parent = nullptr);
    ~PracticeMetronome() override;

    int bpm() const { return m_bpm; }
    bool isReady() const { return m_ready; }
    bool isRunning() const { return m_running; }

    // Sets the tempo (clamped, silently) and loads the woodblock; a failure is logged and leaves
    // the metronome not ready for good. Callers start it without waiting.
    QCoro::Task<> init(int bpm);
    void start();
    void stop();
    void toggle();
    // Clamped; re-renders the loop when running; notifies even when unchanged.
    void setBpm(int bpm);
    // Silences and frees the engine without waiting and drops the listeners; nothing plays after.
    void dispose();

signals:
    void changed();

private:
    void enqueue(std::function<void()> step);
    void runNextStep();
    void applyLoop();

    MetronomeEngine* m_engine;
    // Engine steps run one per event-loop turn in the order asked, so two never overlap and each
    // reads the tempo and running state of its own moment.
    std::deque<std::function<void()>> m_steps;
    bool m_stepPosted = false;
    int m_bpm = 100;
    bool m_ready = false;
    bool m_running = false;
    bool m_disposed = false;
};
