/*
 * Joins three start-up loads into one point that continuations can wait for, and reports the
 * setlists load separately. Each load is awaited by its own watch() coroutine, which passes the
 * outcome to loadEnded(). The shared State lets those coroutines finish even after the point is
 * destroyed.
 */
#include "app/library_loaded_point.h"

#include "core/async.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace {
constexpr int kSetlists = 1;
constexpr int kLoads = 3;
} // namespace

struct LibraryLoadedPoint::State {
    int ended = 0;
    bool anyFailed = false;
    bool reached = false;
    QList<Continuation> continuations;
    bool setlistsEnded = false;
    std::exception_ptr setlistsError;
    QList<std::shared_ptr<QPromise<void>>> setlistWaiters;
};

LibraryLoadedPoint::LibraryLoadedPoint(QCoro::Task<> notesLoad, QCoro::Task<> setlistsLoad,
    QCoro::Task<> performancesLoad)
    : m_state(std::make_shared<State>())
{
    fireAndForget(watch(m_state, std::move(notesLoad), 0));
    fireAndForget(watch(m_state, std::move(setlistsLoad), kSetlists));
    fireAndForget(watch(m_state, std::move(performancesLoad), 2));
}

LibraryLoadedPoint::~LibraryLoadedPoint()
{
    // Nothing registered may start once the point's owner is gone.
    m_state->continuations.clear();
    // Makes loadEnded() stop short of the point when the remaining loads finish.
    m_state->anyFailed = true;
}

QCoro::Task<> LibraryLoadedPoint::watch(std::shared_ptr<State> state, QCoro::Task<> load, int which)
{
    std::exception_ptr error;
    try {
        co_await std::move(load);
    } catch (...) {
        error = std::current_exception();
    }
    loadEnded(state, which, error);
}

void LibraryLoadedPoint::loadEnded(const std::shared_ptr<State>& state, int which, std::exception_ptr error)
{
    if (which == kSetlists) {
        // The outcome is stored before the waiters are finished, because they read setlistsError
        // when they resume. They are finished on failure too, or they would wait forever.
        state->setlistsEnded = true;
        state->setlistsError = error;
        for (const auto& waiter : std::exchange(state->setlistWaiters, {}))
            waiter->finish();
    }
    if (error) {
        state->anyFailed = true;
        state->continuations.clear();
        reportUncaughtError(error);
    }
    // Failed loads count as well. Two successes give 2 < 3 and return; the third gives 3 and goes
    // on, unless any load failed.
    if (++state->ended < kLoads || state->anyFailed)
        return;
    // Set before the continuations run, so one that calls then() has its new continuation started
    // at once instead of queued in a list no longer read.
    state->reached = true;
    for (const Continuation& continuation : std::exchange(state->continuations, {}))
        fireAndForget(continuation());
}

void LibraryLoadedPoint::then(Continuation continuation)
{
    // A continuation given after a failure is dropped without being run.
    if (m_state->reached)
        fireAndForget(continuation());
    else if (!m_state->anyFailed)
        m_state->continuations.append(std::move(continuation));
}

bool LibraryLoadedPoint::reached() const { return m_state->reached; }

bool LibraryLoadedPoint::failed() const { return m_state->anyFailed; }

QCoro::Task<> LibraryLoadedPoint::whenSetlistsLoaded()
{
    // This copy keeps the state alive across the wait, even if the point is destroyed meanwhile.
    std::shared_ptr<State> state = m_state;
    if (!state->setlistsEnded) {
        auto waiter = std::make_shared<QPromise<void>>();
        waiter->start();
        QFuture<void> ended = waiter->future();
        state->setlistWaiters.append(std::move(waiter));
        co_await ended;
    }
    if (state->setlistsError)
        std::rethrow_exception(state->setlistsError);
}
