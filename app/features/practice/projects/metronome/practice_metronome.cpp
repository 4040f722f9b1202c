/*
 * Turns start, stop and tempo changes into work for a metronome engine. The flags and the tempo
 * change at once and changed() tells the listeners, while the engine calls wait in m_steps and
 * runNextStep runs them later from the event loop. init has to finish before start has an effect,
 * and a start asked for earlier is dropped. dispose ends it for good: queued steps are thrown
 * away.
 */
#include "features/practice/projects/metronome/practice_metronome.h"

#include "core/async.h"
#include "features/metronome/click_track.h"
#include "features/metronome/metronome_engine.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <exception>

PracticeMetronome::PracticeMetronome(QObject* parent)
    : PracticeMetronome(std::make_unique<MetronomeEngine>(), parent)
{
}

PracticeMetronome::PracticeMetronome(std::unique_ptr<MetronomeEngine> engine, QObject* parent)
    : QObject(parent), m_engine(engine.release())
{
    // The QObject parent now owns the engine and deletes it after the destructor's body, so
    // dispose can still use it there.
    m_engine->setParent(this);
}

PracticeMetronome::~PracticeMetronome()
{
    if (!m_disposed)
        dispose();
}

QCoro::Task<> PracticeMetronome::init(int bpm)
{
    m_bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    // The object may be destroyed while the engine starts, so the guard is tested before a member
    // is touched again.
    QPointer<PracticeMetronome> self(this);
    MetronomeEngine* engine = m_engine;
    try {
        QCoro::Task<> starting = engine->init();
        co_await std::move(starting);
        if (!self || self->m_disposed)
            co_return;
        engine->loadSound(ClickSound::woodblock);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[practice-metronome] init failed: ")
                                  + describeException(std::current_exception());
        co_return;
    }
    m_ready = true;
    emit changed();
}

void PracticeMetronome::start()
{
    if (!m_ready || m_running || m_disposed)
        return;
    m_running = true;
    applyLoop();
    emit changed();
}

void PracticeMetronome::stop()
{
    if (!m_running || m_disposed)
        return;
    m_running = false;
    enqueue([this]() { m_engine->stopLoop(); });
    emit changed();
}

void PracticeMetronome::toggle()
{
    if (m_running)
        stop();
    else
        start();
}

void PracticeMetronome::setBpm(int bpm)
{
    if (m_disposed)
        return;
    m_bpm = std::clamp(bpm, kMinBpm, kMaxBpm);
    if (m_running)
        applyLoop();
    emit changed();
}

void PracticeMetronome::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_running = false;
    m_steps.clear();
    m_engine->dispose();
    disconnect(this, &PracticeMetronome::changed, nullptr, nullptr);
}

void PracticeMetronome::applyLoop()
{
    // The checks run when the step does: start and stop in one turn render no loop.
    enqueue([this]() {
        if (!m_running)
            return;
        m_engine->startLoop(barLoopWav(4, m_bpm, ClickSound::woodblock, 1));
    });
}

void PracticeMetronome::enqueue(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
    if (m_stepPosted)
        return;
    m_stepPosted = true;
    QMetaObject::invokeMethod(this, &PracticeMetronome::runNextStep, Qt::QueuedConnection);
}

void PracticeMetronome::runNextStep()
{
    m_stepPosted = false;
    if (m_disposed || m_steps.empty())
        return;
    std::function<void()> step = std::move(m_steps.front());
    // Taken off the queue before it runs, so a step may itself queue more or clear the queue.
    m_steps.pop_front();
    if (!m_steps.empty()) {
        m_stepPosted = true;
        QMetaObject::invokeMethod(this, &PracticeMetronome::runNextStep, Qt::QueuedConnection);
    }
    // A failed step does not hold up the ones after it; its error goes to the uncaught handler.
    try {
        step();
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
