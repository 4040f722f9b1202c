/*
 * Chains writes through futures: run() makes itself the new tail and step() waits for the old one,
 * so after calls A, B and C, C waits for B and B for A.
 */
#include "features/notes/serial_writes.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <memory>

namespace {

QCoro::Task<> step(QFuture<void> previous, std::shared_ptr<QPromise<void>> done, SerialWrites::Write write)
{
    // previous only ever finishes, it never carries the failure of its write.
    co_await previous;
    std::exception_ptr error;
    try {
        QCoro::Task<> writing = write();
        co_await std::move(writing);
    } catch (...) {
        error = std::current_exception();
    }
    // Must come before the rethrow; otherwise a failed write would block its successors.
    done->finish();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

SerialWrites::SerialWrites() : m_tail(QtFuture::makeReadyFuture()) {}

QCoro::Task<> SerialWrites::run(Write write)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = std::exchange(m_tail, done->future());
    return step(std::move(previous), std::move(done), std::move(write));
}
