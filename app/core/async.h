#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Process-wide hook for errors nobody awaits (fire-and-forget tasks, event handlers).
// Default: print to stderr. setUncaughtErrorHook answers the previous hook so it can be chained.
using UncaughtErrorHook = std::function<void(std::exception_ptr)>;
UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook);
void reportUncaughtError(std::exception_ptr error);
// Short text of any exception, for hooks and log lines.
QString describeException(std::exception_ptr error);

// Runs a task that nobody awaits; its exception goes to the uncaught-error hook.
void fireAndForget(QCoro::Task<> task);

// A task that has already completed, or already failed with error: for operations that answer
// at once on some paths and write on others.
QCoro::Task<> completedTask();
QCoro::Task<> failedTask(std::exception_ptr error);
// Awaits two tasks that are already running and fails with the first failure, if any.
QCoro::Task<> awaitBoth(QCoro::Task<> first, QCoro::Task<> second);

// Runs fn on a background worker and resumes on the caller's thread with its result; an
// exception thrown by fn is rethrown here unchanged (QtConcurrent would wrap it). The outcome
// travels in a shared slot, not as a QFuture result, so no exception lives in Qt's result store.
template<class F>
auto runOnWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
    };
    auto out = std::make_shared<Outcome>();
    // GCC 12 corrupts the coroutine frame when a capturing lambda is a temporary inside a
    // co_await expression: build the future in its own statement.
    QFuture<void> done = QtConcurrent::run([fn = std::move(fn), out]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                out->value = true;
            } else {
                out->value.emplace(fn());
            }
        } catch (...) {
            out->error = std::current_exception();
        }
    });
    co_await done;
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*out->value);
}
