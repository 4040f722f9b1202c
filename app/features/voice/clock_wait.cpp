/*
 * Bridges a clock timer to a coroutine: the callback finishes a shared promise, whose future the
 * waiter awaits.
 */
#include "features/voice/clock_wait.h"

#include "core/clock.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

QCoro::Task<> waitOnClock(qint64 ms)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // A wait of 0 or less becomes 1 ms.
    Clock::instance().startTimer(std::max<qint64>(1, ms), [promise] { promise->finish(); });
    co_await done;
}
