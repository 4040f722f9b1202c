#pragma once

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <memory>

class MicrophoneRecording;

// The bookkeeping that lets the recorder services and the tuner share the process's one capture
// device: a holder count, a gate that lets one open or close happen at a time, and the close that
// follows 150 ms (on the Clock) after the last holder lets go. A close that falls due while
// someone holds the device, or that finds the device held once a pending open has settled, does
// nothing. UI thread only.
class CaptureDeviceShare
{
public:
    CaptureDeviceShare() = delete;

    static constexpr qint64 kCloseDelayMs = 150;

    static int holders();
    static void hold();
    // Gives back one hold; answers whether it was the last.
    static bool letGo();

    // Resumes once no open or close of the device is under way.
    static QCoro::Task<> settled();
    // Marks an open or close under way for as long as it lives.
    class Operation
    {
    public:
        Operation();
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

        struct Gate;

    private:
        std::shared_ptr<Gate> m_gate;
    };

    // After the delay, and once an open or close under way has settled, closes the device unless
    // someone holds it. Failures are ignored. Holds the facility itself: the caller may be gone.
    static QCoro::Task<> closeWhenUnheld(std::shared_ptr<MicrophoneRecording> capture);

    // Tests: a fresh process (no holders, nothing under way).
    static void resetForTest();
};
