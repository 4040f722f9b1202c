#pragma once

#include "core/local_date_time.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>

// "Now" and one-shot timers, injectable so that autosaves, deferred deletes and purges are
// tested exactly without sleeping. Timers fire on the thread that owns the clock (the UI thread).
class Clock
{
public:
    using TimerId = quint64;

    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
    // Calls fn once after ms milliseconds unless cancelled first. Never 0.
    virtual TimerId startTimer(qint64 ms, std::function<void()> fn) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    // A reading in microseconds that never goes backwards, for stopwatches (its zero means nothing):
    // the steady clock unless a clock says otherwise.
    virtual qint64 monotonicMicroseconds() const;

    // The process-wide clock: the system clock unless a test installed another.
    static Clock& instance();
    static void setInstance(Clock* clock); // nullptr restores the system clock
};

class SystemClock final : public Clock
{
public:
    SystemClock();
    ~SystemClock() override;
    LocalDateTime now() const override;
    TimerId startTimer(qint64 ms, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;

private:
    struct Impl;
    Impl* m_impl;
};

class ManualClock final : public Clock
{
public:
    explicit ManualClock(LocalDateTime start = LocalDateTime::fromMicrosecondsSinceEpoch(0));
    LocalDateTime now() const override;
    void setNow(LocalDateTime t);
    TimerId startTimer(qint64 ms, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    // The time advanced so far (setNow does not move it); within advance it follows each due timer.
    qint64 monotonicMicroseconds() const override;
    // Moves time forward, firing every due timer in due order (ties in start order); a timer
    // started by a callback fires within the same advance when it falls due inside it.
    void advance(qint64 ms);
    int pendingTimers() const;

private:
    mutable std::mutex m_mutex;
    LocalDateTime m_now;
    qint64 m_advancedUs = 0;
    TimerId m_nextId = 1;
    // (due µs, id) → callback
    std::map<std::pair<qint64, TimerId>, std::function<void()>> m_timers;
};

// A restartable one-shot timer on the process clock; cancels itself when destroyed.
class OneShotTimer
{
public:
    OneShotTimer() = default;
    ~OneShotTimer() { cancel(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void start(qint64 ms, std::function<void()> fn);
    void cancel();
    bool isActive() const { return m_id != 0; }

private:
    Clock* m_clock = nullptr;
    Clock::TimerId m_id = 0;
};
