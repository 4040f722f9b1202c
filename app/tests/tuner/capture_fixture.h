#pragma once
// A fresh process for tests over the shared float capture: a fake capture with two inputs, a
// manual clock, in-memory preferences, no holders and nothing delivered yet; and generated blocks
// of little-endian float samples.

#include "core/clock.h"
#include "core/preferences.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "services/capture_device_share.h"
#include "services/native_stream_scar.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

inline QByteArray floats(const std::vector<float>& samples)
{
    QByteArray bytes(qsizetype(samples.size() * sizeof(float)), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<float>(samples[i], bytes.data() + i * sizeof(float));
    return bytes;
}

// count samples of a sine starting at sample offset of the tone.
inline std::vector<float> sineBlock(double hz, double amplitude, int count, int offset)
{
    std::vector<float> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * (i + offset) / 44'100.0));
    return out;
}

// The capture side of a fresh process: no holders of the shared capture, no scar of a native stream.
inline void resetCaptureProcess()
{
    AudioRecorderService::resetProcessStateForTest();
    NativeStreamScar::resetForTest();
}

// The fake capture with its two inputs, the second the default.
inline void offerTwoInputs(FakeMicrophoneRecording& capture)
{
    capture.setDevices({{QStringLiteral("Mic A"), false, 0}, {QStringLiteral("Mic B"), true, 1}});
}

class CaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setInstance(&clock);
        resetCaptureProcess();
        offerTwoInputs(*capture);
    }
    void TearDown() override
    {
        clock.advance(1000);
        Clock::setInstance(nullptr);
        resetCaptureProcess();
    }

    // Completes a task that ends in a teardown (150 ms on the clock).
    void settle(QCoro::Task<> task)
    {
        clock.advance(CaptureDeviceShare::kCloseDelayMs);
        await(std::move(task));
    }

    ManualClock clock{LocalDateTime::fromFields({2026, 3, 10, 12, 0, 0}).value()};
    std::shared_ptr<FakeMicrophoneRecording> capture = std::make_shared<FakeMicrophoneRecording>();
    InMemoryPreferences prefs;
};
