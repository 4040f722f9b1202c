#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Orders the writes of one file: writes happen one at a time in call order, so the last
// requested state is what ends on disk. A queued write that a newer one overtakes before it
// started is skipped; its caller completes when the newer write lands (and fails with it).
// Calls are made on one thread (the UI thread); producing and writing run on a worker.
class WriteChain
{
public:
    // Runs on the worker right before the write and answers the bytes to write.
    using Produce = std::function<QByteArray()>;

    WriteChain();
    ~WriteChain();
    WriteChain(const WriteChain&) = delete;
    WriteChain& operator=(const WriteChain&) = delete;

    QCoro::Task<> write(QString path, Produce produce);
    // Completes when no write is running or queued. A write asked for while the caller waits to
    // resume starts the chain again: check isIdle() after the await.
    QCoro::Task<> idle();
    bool isIdle() const;

    // Test seam: runs on the worker before each job is produced (a latch holds it back).
    void setBeforeProduceForTest(std::function<void()> hook);

private:
    struct State;
    static QCoro::Task<> pump(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
