/*
 * Runs queued writes one after another on a worker, holding at most one job that has not started.
 * write() files its job in the shared state and starts pump() if none is running; pump() takes
 * jobs until none is left, then releases the callers of idle(). Each caller waits on its own
 * promise, and errors travel back through its Waiter.
 */
#include "core/write_chain.h"

#include "core/async.h"
#include "core/atomic_file.h"

#include <QFuture>
#include <QPromise>

#include <utility>
#include <vector>

namespace {

struct Waiter {
    QPromise<void> promise;
    std::exception_ptr error;
};

struct Job {
    QString path;
    WriteChain::Produce produce;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

} // namespace

struct WriteChain::State {
    bool running = false;
    std::optional<Job> pending;
    std::function<void()> beforeProduce;
    std::vector<std::shared_ptr<QPromise<void>>> idleWaiters;
};

// Holds its own reference to the state, so the loop can finish queued jobs after the WriteChain is
// gone.
QCoro::Task<> WriteChain::pump(std::shared_ptr<State> state)
{
    state->running = true;
    while (state->pending) {
        Job job = std::move(*state->pending);
        // Emptied before the await: a write() arriving meanwhile must queue a new job, not join
        // the one already running.
        state->pending.reset();
        std::exception_ptr error;
        try {
            // Named first: GCC 12 destroys a capturing lambda written inside co_await twice.
            auto write = runOnWorker([path = job.path, produce = std::move(job.produce), hook = state->beforeProduce]() {
                if (hook)
                    hook();
                writeFileAtomicSync(path, produce());
            });
            co_await std::move(write);
        } catch (...) {
            error = std::current_exception();
        }
        for (auto& w : job.waiters) {
            // Stored before finish(), because write() reads the error as soon as its future
            // completes.
            w->error = error;
            w->promise.finish();
        }
    }
    state->running = false;
    for (auto& p : std::exchange(state->idleWaiters, {}))
        p->finish();
}

WriteChain::WriteChain() : m_state(std::make_shared<State>()) {}

WriteChain::~WriteChain() = default;

void WriteChain::setBeforeProduceForTest(std::function<void()> hook) { m_state->beforeProduce = std::move(hook); }

QCoro::Task<> WriteChain::write(QString path, Produce produce)
{
    auto waiter = std::make_shared<Waiter>();
    waiter->promise.start();
    QFuture<void> done = waiter->promise.future();

    // With A running, B then C: C takes over B's job, B's produce never runs, and both callers
    // wait for C's write.
    if (m_state->pending) {
        // Not started yet: the newer state replaces it and its callers wait for the newer write.
        m_state->pending->path = std::move(path);
        m_state->pending->produce = std::move(produce);
        m_state->pending->waiters.push_back(waiter);
    } else {
        m_state->pending = Job{std::move(path), std::move(produce), {waiter}};
    }
    // A running pump finds the new job on its next turn; a second one would write in parallel.
    if (!m_state->running)
        fireAndForget(pump(m_state));

    co_await done;
    if (waiter->error)
        std::rethrow_exception(waiter->error);
}

bool WriteChain::isIdle() const { return !m_state->running; }

QCoro::Task<> WriteChain::idle()
{
    if (!m_state->running)
        co_return;
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    QFuture<void> f = p->future();
    m_state->idleWaiters.push_back(std::move(p));
    co_await f;
}
