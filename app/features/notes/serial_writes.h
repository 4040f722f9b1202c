#pragma once

#include <QFuture>

#include <qcoro/qcorotask.h>

#include <functional>

// Runs asynchronous writes one at a time in call order. Each write starts only when the one
// before it has ended, whether that succeeded or failed; a failure reaches only its own caller.
// The write function is called when its turn comes, so it saves the state of that moment.
class SerialWrites
{
public:
    using Write = std::function<QCoro::Task<>()>;

    SerialWrites();

    QCoro::Task<> run(Write write);

private:
    QFuture<void> m_tail;
};
