/*
 * Keeps one process-wide record of how many parties hold the capture device and which open or
 * close is under way. An Operation publishes its gate while it lives, and settled() waits on that
 * gate's future. closeWhenUnheld() checks the holders after both of its waits, then closes under
 * an Operation of its own.
 */
#include "services/capture_device_share.h"

#include "core/clock_wait.h"
#include "platform/microphone_recording.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <algorithm>

struct CaptureDeviceShare::Operation::Gate {
    QPromise<void> promise;
};

namespace {

struct ShareState {
    int holders = 0;
    std::shared_ptr<CaptureDeviceShare::Operation::Gate> underWay;
};

ShareState& share()
{
    static ShareState s;
    return s;
}

} // namespace

int CaptureDeviceShare::holders() { return share().holders; }

void CaptureDeviceShare::hold() { ++share().holders; }

bool CaptureDeviceShare::letGo()
{
    // A surplus call stays at 0 and still answers true.
    share().holders = std::max(0, share().holders - 1);
    return share().holders == 0;
}

QCoro::Task<> CaptureDeviceShare::settled()
{
    // Another operation may begin as soon as one ends; wait until none is left.
    while (share().underWay) {
        QFuture<void> done = share().underWay->promise.future();
        co_await done;
    }
}

CaptureDeviceShare::Operation::Operation() : m_gate(std::make_shared<Gate>())
{
    m_gate->promise.start();
    share().underWay = m_gate;
}

CaptureDeviceShare::Operation::~Operation()
{
    // Removes the gate only if it is still this operation's, and before finishing the promise, so
    // a resumed waiter doesn't find the old gate again.
    if (share().underWay == m_gate)
        share().underWay.reset();
    m_gate->promise.finish();
}

QCoro::Task<> CaptureDeviceShare::closeWhenUnheld(std::shared_ptr<MicrophoneRecording> capture)
{
    co_await ClockWait(kCloseDelayMs);
    co_await settled();
    if (share().holders > 0 || !capture->isOpen())
        co_return;
    const Operation closing;
    try {
        co_await capture->close();
    } catch (...) {
    }
}

void CaptureDeviceShare::resetForTest()
{
    if (share().underWay)
        share().underWay->promise.finish();
    share() = ShareState{};
}
