#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace awaitdetail {

template<class T>
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

template<class T>
QCoro::Task<> drive(QCoro::Task<T> task, Outcome<T>& out, QEventLoop& loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out.value = true;
        } else {
            out.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    out.done = true;
    loop.quit();
}

} // namespace awaitdetail

// Runs the event loop until the task completes; answers its result or rethrows its exception.
// (QCoro::waitFor never returns when the task throws.)
template<class T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    awaitdetail::Outcome<T> out;
    auto driver = awaitdetail::drive(std::move(task), out, loop);
    if (!out.done)
        loop.exec();
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out.value);
}
