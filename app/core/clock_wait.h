#pragma once

#include "core/clock.h"

#include <QtGlobal>

#include <algorithm>
#include <coroutine>

// A pause on the process clock for coroutines: `co_await ClockWait(150);`. The coroutine resumes
// inside the clock's timer callback, so a ManualClock's advance() runs it (and any pause it
// starts that falls due within the same advance) before returning.
class ClockWait
{
public:
    explicit ClockWait(qint64 ms) : m_ms(std::max<qint64>(ms, 0)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        Clock::instance().startTimer(m_ms, [waiting]() { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    qint64 m_ms;
};
