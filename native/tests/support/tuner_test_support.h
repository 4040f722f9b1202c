#pragma once
// Shared by the native tests: test signals, and a fixture that runs the tuner exports on the
// scripted test backend with the worker rounds in the test's hand.

#include "pitchwell.h"
#include "tn_engine.h"
#include "tn_exports.h"

#include "audio_io/context.h"
#include "audio_io/test_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace native_test {

// `frames` frames of a sine, the same value on every channel.
inline std::vector<float> sine(double hz, double amplitude, double rate, std::size_t frames, int channels = 1)
{
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        const float v = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(f) / rate));
        for (int c = 0; c < channels; ++c)
            out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return out;
}

inline audio_io::testing::TestBackend& testBackend() { return audio_io::testing::TestBackend::instance(); }

inline TnStatus tunerStatus()
{
    TnStatus s{};
    EXPECT_EQ(tn_engine_get_status(&s), 0);
    return s;
}

// The tuner exports over the test backend. `manualWorker` keeps the worker thread away, so that
// the test runs every worker round itself.
class TunerOnTestBackend : public ::testing::Test {
protected:
    explicit TunerOnTestBackend(bool manualWorker = true)
        : m_manualWorker(manualWorker)
    {
    }

    void SetUp() override
    {
        testBackend().reset();
        audio_io::setDefaultBackendOrderOverride({audio_io::Backend::Custom});
        pitchwell::setManualTunerWorkerForTesting(m_manualWorker);
        testBackend().setDevices(audio_io::Direction::Capture,
                                 {{"USB Mic", 1, 48000, false}, {"Line In", 2, 44100, true}});
    }

    void TearDown() override
    {
        tn_engine_destroy();
        pitchwell::setManualTunerWorkerForTesting(false);
        audio_io::setDefaultBackendOrderOverride({});
        testBackend().reset();
    }

    pitchwell::TnEngine& engine() { return *pitchwell::tunerEngineForTesting(); }

    // Listed id text of device `index` (refreshes the list).
    std::string listedId(int index)
    {
        EXPECT_GT(tn_engine_refresh_devices(), index);
        TnDevice d{};
        EXPECT_EQ(tn_engine_get_device(index, &d), 1);
        return d.idHex;
    }

    // Plays `samples` (frames × the device's native channels) through the open test stream and
    // lets the worker take them, in blocks the ring holds.
    void play(const std::vector<float>& samples)
    {
        audio_io::testing::TestStream stream = testBackend().lastStream();
        const std::size_t channels = static_cast<std::size_t>(stream.nativeCaptureChannels());
        const std::size_t frames = samples.size() / channels;
        constexpr std::size_t kBlock = 8192;
        for (std::size_t done = 0; done < frames; done += kBlock) {
            const std::size_t n = std::min(kBlock, frames - done);
            stream.run(n, std::span<const float>(samples).subspan(done * channels, n * channels));
            engine().workerRound();
        }
    }

    const bool m_manualWorker;
};

} // namespace native_test
