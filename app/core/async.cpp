/*
 * Routes the failure of a task nobody awaits to one process-wide hook. fireAndForget wraps the
 * task in a coroutine that catches what it throws. The hook is copied under a mutex and called
 * after its release, so it may itself install another.
 */
#include "core/async.h"

#include <QString>

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_hookMutex;

void printToStderr(std::exception_ptr error)
{
    std::fprintf(stderr, "melvarra: uncaught error: %s\n", qPrintable(describeException(error)));
}

UncaughtErrorHook& hookSlot()
{
    static UncaughtErrorHook hook = printToStderr;
    return hook;
}

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace

UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook)
{
    std::lock_guard lock(g_hookMutex);
    UncaughtErrorHook previous = std::move(hookSlot());
    // An empty hook brings back the stderr one, so reportUncaughtError finds something to call.
    hookSlot() = hook ? std::move(hook) : UncaughtErrorHook(printToStderr);
    return previous;
}

void reportUncaughtError(std::exception_ptr error)
{
    UncaughtErrorHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = hookSlot();
    }
    try {
        hook(error);
    } catch (...) {
        // A failing hook must not take the process down with it.
        std::fprintf(stderr, "melvarra: the uncaught-error hook failed\n");
    }
}

QString describeException(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// The returned task is dropped, yet its coroutine, started at once, runs on to its end.
void fireAndForget(QCoro::Task<> task) { guarded(std::move(task)); }

QCoro::Task<> completedTask() { co_return; }

QCoro::Task<> failedTask(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Never reached, but it makes this a coroutine, so the error lands in the task instead of the
    // caller.
    co_return;
}

QCoro::Task<> awaitBoth(QCoro::Task<> first, QCoro::Task<> second)
{
    std::exception_ptr error;
    try {
        co_await std::move(first);
    } catch (...) {
        error = std::current_exception();
    }
    // Awaited even after the first has failed; a second error is then dropped.
    try {
        co_await std::move(second);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
}
