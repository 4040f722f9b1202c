#pragma once

#include <qcoro/qcorotask.h>

// Runs the event loop until the task completes and answers its result (or rethrows).
template<class T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
