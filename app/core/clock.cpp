/*
 * Supplies the process-wide time source and its one-shot timers, in a real and a hand-driven form.
 * Callers reach whichever clock is installed through Clock::instance; the real one wraps a QTimer
 * per request, the manual one keeps callbacks sorted by due time and runs them inside advance.
 * OneShotTimer sits on top and holds at most one pending id, with 0 meaning idle.
 */
#include "core/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>

namespace {
std::atomic<Clock*> g_clock{nullptr};
} // namespace

Clock& Clock::instance()
{
    if (Clock* c = g_clock.load(std::memory_order_acquire))
        return *c;
    // Built on the first call that finds no installed clock; the language makes this
    // initialisation thread-safe.
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setInstance(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

struct SystemClock::Impl {
    // Ids start at 1 because OneShotTimer uses 0 for "no timer".
    TimerId nextId = 1;
    QHash<TimerId, QPointer<QTimer>> timers;
};

SystemClock::SystemClock() : m_impl(new Impl) {}

SystemClock::~SystemClock()
{
    for (auto& t : m_impl->timers)
        if (t)
            t->deleteLater();
    delete m_impl;
}

LocalDateTime SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Whole microseconds, with the rest cut off: 5 s and 1999 ns give 5000001.
    return LocalDateTime::fromMicrosecondsSinceEpoch(qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
}

qint64 Clock::monotonicMicroseconds() const
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

Clock::TimerId SystemClock::startTimer(qint64 ms, std::function<void()> fn)
{
    const TimerId id = m_impl->nextId++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)]() {
        // The entry goes before fn runs, so a callback that cancels its own id finds nothing. The
        // timer is still emitting its signal, so it must be deleted later, not at once.
        m_impl->timers.remove(id);
        timer->deleteLater();
        fn();
    });
    m_impl->timers.insert(id, timer);
    timer->start(static_cast<int>(std::clamp<qint64>(ms, 0, INT_MAX)));
    return id;
}

void SystemClock::cancelTimer(TimerId id)
{
    // An id that has fired or was never issued yields a null pointer, making the call a no-op.
    if (auto t = m_impl->timers.take(id); t) {
        t->stop();
        t->deleteLater();
    }
}

ManualClock::ManualClock(LocalDateTime start) : m_now(start) {}

LocalDateTime ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

qint64 ManualClock::monotonicMicroseconds() const
{
    std::lock_guard lock(m_mutex);
    return m_advancedUs;
}

void ManualClock::setNow(LocalDateTime t)
{
    std::lock_guard lock(m_mutex);
    m_now = t;
}

Clock::TimerId ManualClock::startTimer(qint64 ms, std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextId++;
    // The due time is absolute and the id breaks ties, which gives start order. A delay of zero or
    // less is due at once but still waits for the next advance.
    m_timers.emplace(std::pair{m_now.microsecondsSinceEpoch() + std::max<qint64>(ms, 0) * 1000, id}, std::move(fn));
    return id;
}

void ManualClock::cancelTimer(TimerId id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
}

void ManualClock::advance(qint64 ms)
{
    // With timers due at 50 and 100 ms, advance(70) from 0 fires the first at 50 and stops at 70,
    // leaving the second pending.
    std::unique_lock lock(m_mutex);
    const qint64 end = m_now.microsecondsSinceEpoch() + ms * 1000;
    // A callback may call setNow; the monotonic reading moves only by the steps taken here.
    auto stepTo = [this](qint64 us) {
        m_advancedUs += std::max<qint64>(us - m_now.microsecondsSinceEpoch(), 0);
        m_now = LocalDateTime::fromMicrosecondsSinceEpoch(us);
    };
    while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
        auto node = m_timers.extract(m_timers.begin());
        stepTo(std::max(node.key().first, m_now.microsecondsSinceEpoch()));
        // The mutex is not recursive, so it is released while the callback runs; otherwise a
        // callback that starts or cancels a timer would deadlock.
        lock.unlock();
        node.mapped()();
        lock.lock();
    }
    stepTo(end);
}

int ManualClock::pendingTimers() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_timers.size());
}

void OneShotTimer::start(qint64 ms, std::function<void()> fn)
{
    cancel();
    // Remembered so that cancel goes to the clock that issued the id, even after setInstance has
    // changed the current one.
    m_clock = &Clock::instance();
    m_id = m_clock->startTimer(ms, [this, fn = std::move(fn)]() {
        // Cleared before fn, because fn may call start again and its new id must survive.
        m_id = 0;
        fn();
    });
}

void OneShotTimer::cancel()
{
    if (m_id != 0 && m_clock)
        m_clock->cancelTimer(m_id);
    m_id = 0;
}
