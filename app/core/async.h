#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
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

// Runs fn on a background worker and resumes on the caller's thread with its result; an
// exception thrown by fn is rethrown here unchanged (QtConcurrent would wrap it).
template<class F>
auto runOnWorker(F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        std::exception_ptr error = co_await QtConcurrent::run([fn = std::move(fn)]() mutable -> std::exception_ptr {
            try {
                fn();
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    } else {
        struct Outcome {
            std::optional<R> value;
            std::exception_ptr error;
        };
        Outcome out = co_await QtConcurrent::run([fn = std::move(fn)]() mutable -> Outcome {
            try {
                return Outcome{fn(), nullptr};
            } catch (...) {
                return Outcome{std::nullopt, std::current_exception()};
            }
        });
        if (out.error)
            std::rethrow_exception(out.error);
        co_return std::move(*out.value);
    }
}
