// The take device on the private PulseAudio server of tools/audio-rig: a noise backing played
// into the null sink comes back through its monitor in the take; the alignment finds that round
// trip (checked against a plain full-rate cross-correlation made with FFTW) and the bleed cleaning
// removes it.

#include "support/audio_rig.h"
#include "support/flow_timeline.h"
#include "support/monitor_hold.h"
#include "support/rig_signal.h"
#include "support/rig_watch.h"

#include "pitchwell.h"
#include "take_wav.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
constexpr int kMaxLagMs = 2000;

template <typename Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit)
{
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    const auto deadline = SteadyClock::now() + limit;
    while (!done()) {
        if (SteadyClock::now() >= deadline)
            return false;
        never.wait_for(lock, 5ms);
    }
    return true;
}

// 16-bit stereo seeded noise at 44.1 kHz, a quarter of full scale.
void writeNoiseBacking(const std::string& path, int seconds)
{
    ASSERT_TRUE(rigtest::writeWav16(path, rigtest::seededNoise(20261214, std::size_t(2 * kRate * seconds)), 2));
}

// The lag in 0 … maxLag where Σ take[n + lag] × reference[n] peaks, by FFTW.
std::int64_t plainCorrelationPeak(const std::vector<float>& reference, const std::vector<float>& take, std::int64_t maxLag)
{
    std::size_t n = 1;
    while (n < reference.size() + take.size())
        n <<= 1;
    const std::size_t bins = n / 2 + 1;
    std::vector<double> a(n, 0.0), b(n, 0.0);
    std::copy(reference.begin(), reference.end(), a.begin());
    std::copy(take.begin(), take.end(), b.begin());
    std::vector<std::complex<double>> fa(bins), fb(bins);
    auto* ca = reinterpret_cast<fftw_complex*>(fa.data());
    auto* cb = reinterpret_cast<fftw_complex*>(fb.data());
    fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(n), a.data(), ca, FFTW_ESTIMATE);
    fftw_plan pb = fftw_plan_dft_r2c_1d(static_cast<int>(n), b.data(), cb, FFTW_ESTIMATE);
    fftw_execute(pa);
    fftw_execute(pb);
    for (std::size_t k = 0; k < bins; ++k)
        fb[k] *= std::conj(fa[k]);
    std::vector<double> corr(n);
    fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(n), cb, corr.data(), FFTW_ESTIMATE);
    fftw_execute(back);
    fftw_destroy_plan(pa);
    fftw_destroy_plan(pb);
    fftw_destroy_plan(back);
    std::int64_t best = 0;
    for (std::int64_t lag = 1; lag <= maxLag; ++lag)
        if (corr[static_cast<std::size_t>(lag)] > corr[static_cast<std::size_t>(best)])
            best = lag;
    return best;
}

class TakeRigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        char pattern[] = "/tmp/take-rig-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_EQ(sd_create(), 0);
    }

    void TearDown() override
    {
        sd_destroy();
        std::filesystem::remove_all(m_dir);
    }

    static inline std::string s_rigError;
    std::string m_dir;
};

// A loaded machine can make the rig's server drop audio; a take so disturbed is no longer one
// delayed copy of its backing, which the checks below rely on. A pass that fails them is repeated
// when the rig says it was disturbed; a faithful pass must then be found and cleaned.
constexpr int kAttempts = 5;
constexpr double kFaithful = 0.995;

double correlationCoefficient(const std::vector<float>& reference, const std::vector<float>& take, std::int64_t lag,
                              std::size_t from = 0)
{
    return rigtest::coefficientAt<float>(reference, take, lag, from);
}

TEST_F(TakeRigTest, BackingComesBackInTheTakeAndIsFoundAndCleaned)
{
    EXPECT_EQ(sd_backend(), 7);
    char id[300];
    ASSERT_EQ(sd_find_input_by_name("Monitor of Null Output", id, sizeof id), 1);
    EXPECT_STREQ(id, "4d6f6e69746f72206f66204e756c6c204f7574707574");

    const std::string backing = m_dir + "/backing.wav";
    const std::string take = m_dir + "/take.wav";
    writeNoiseBacking(backing, 3);
    pitchwell::MonoSignal reference, recorded;
    ASSERT_TRUE(pitchwell::readMonoWav(pitchwell::TakeFileOps::posix(), backing, 0, reference));
    const std::int64_t maxLag = std::int64_t{kMaxLagMs} * kRate / 1000;

    std::int64_t roundTrip = -1;
    for (rigtest::RigAttempts attempts(kAttempts);;) {
        // The default capture of the rig is the sink's monitor.
        const rigtest::RigWatch watch;
        ASSERT_EQ(sd_start(backing.c_str(), take.c_str(), nullptr, 0), 0);
        SdState state{};
        const bool played = waitFor(
            [&] { return sd_get_state(&state) == 0 && state.backingFinished == 1 && state.playedFrames >= 4 * kRate; },
            30s);
        ASSERT_TRUE(played) << "played " << state.playedFrames << " frames";
        EXPECT_EQ(state.recording, 1);
        EXPECT_GT(state.inputPeak, 0.0) << "the monitor delivered silence";
        const rigtest::Disturbance disturbance = watch.seen();
        const std::int64_t ms = sd_stop();
        EXPECT_GE(ms, 3500);
        ASSERT_TRUE(pitchwell::readMonoWav(pitchwell::TakeFileOps::posix(), take, 0, recorded));

        // How faithfully the rig carried the backing: the correlation coefficient at the peak. 0.995
        // leaves under 1 % of the take's energy unexplained by one delayed copy.
        const std::int64_t peak = plainCorrelationPeak(reference.samples, recorded.samples, maxLag);
        const double fidelity = correlationCoefficient(reference.samples, recorded.samples, peak);
        std::cout << "[rig] attempt " << attempts.attempt() << ": coefficient " << fidelity << " at " << peak
                  << " frames" << std::endl;
        if (fidelity >= kFaithful)
            roundTrip = peak;
        if (!attempts.again(fidelity >= kFaithful, disturbance, "the take pass")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }
    ASSERT_GE(roundTrip, 0) << "the take is no faithful copy of its backing";

    TaResult analysis{};
    ASSERT_EQ(ta_analyze(backing.c_str(), take.c_str(), 0, 0, kMaxLagMs, &analysis), 0);
    std::cout << "[rig] measured round trip " << roundTrip << " frames (" << roundTrip * 1000.0 / kRate
              << " ms); ta_analyze lag " << analysis.lagFrames << " frames, score " << analysis.score << std::endl;
    EXPECT_EQ(analysis.ok, 1) << "score " << analysis.score;
    EXPECT_EQ(analysis.sampleRate, kRate);
    EXPECT_LE(std::llabs(analysis.lagFrames - roundTrip), 1);

    TaResult cleaning{};
    ASSERT_EQ(ta_clean(backing.c_str(), take.c_str(), 0, analysis.lagFrames, &cleaning), 0);
    std::cout << "[rig] ta_clean reductionDb " << cleaning.reductionDb << std::endl;
    EXPECT_EQ(cleaning.ok, 1);
    EXPECT_GT(cleaning.reductionDb, 20.0);
}

// A pass starts at once: the backing flows, is heard on the monitor and the recording runs within
// a ceiling far above what the rig needs (a few tens of milliseconds), yet far below the two seconds
// of a start-up stall. The sink is held at a short latency (support/monitor_hold.h) so that its idle
// block, which any new stream waits out, is not what is timed. The take's first second then holds
// the backing as the monitor carried it.
TEST_F(TakeRigTest, PassFlowsAtOnceAndRecordsWhatItPlays)
{
    using flow_timeline::Clock;
    constexpr double kCeilingMs = 600.0;
    constexpr float kHeard = 0.05f;
    constexpr auto kWindow = 200ms;
    // The head of the backing that the sink's rewind at the end of the start underrun may drop.
    constexpr std::size_t kHead = 2048;

    monitor_hold::MonitorHold hold;
    ASSERT_TRUE(hold.held()) << "the rig's monitor delivers nothing";
    const std::string backing = m_dir + "/backing.wav";
    const std::string take = m_dir + "/take.wav";
    writeNoiseBacking(backing, 3);
    pitchwell::MonoSignal reference, recorded;
    ASSERT_TRUE(pitchwell::readMonoWav(pitchwell::TakeFileOps::posix(), backing, 0, reference));

    for (rigtest::RigAttempts attempts(kAttempts);;) {
        flow_timeline::FlowTimeline played(4000), captured(4000);
        std::optional<double> heardMs;
        const rigtest::RigWatch watch;
        const Clock::time_point origin = Clock::now();
        ASSERT_EQ(sd_start(backing.c_str(), take.c_str(), nullptr, 0), 0);
        for (Clock::time_point now = Clock::now(); now - origin < 1500ms; now = Clock::now()) {
            SdState state{};
            ASSERT_EQ(sd_get_state(&state), 0);
            played.add(now, state.playedFrames);
            captured.add(now, state.recordedFrames);
            if (!heardMs && state.inputPeak > kHeard)
                heardMs = flow_timeline::msBetween(origin, now);
            std::this_thread::sleep_for(1ms);
        }
        const rigtest::Disturbance disturbance = watch.seen();
        const std::int64_t recordedMs = sd_stop();

        const std::optional<double> playMs = played.steadyFrom(origin, kRate, kWindow);
        const std::optional<double> recordMs = captured.steadyFrom(origin, kRate, kWindow);
        const std::optional<double> firstRecordedMs = captured.firstAbove(origin, 0);
        auto text = [](const std::optional<double>& ms) { return ms ? std::to_string(*ms) + " ms" : std::string("never"); };
        std::cout << "[rig] attempt " << attempts.attempt() << ": playback flows after " << text(playMs)
                  << ", backing heard after " << text(heardMs) << ", first frame recorded after "
                  << text(firstRecordedMs) << ", recording flows after " << text(recordMs) << std::endl;
        const auto moments = {std::pair{"playback flow", playMs}, std::pair{"backing heard", heardMs},
                              std::pair{"first recorded frame", firstRecordedMs}, std::pair{"recording flow", recordMs}};

        ASSERT_TRUE(pitchwell::readMonoWav(pitchwell::TakeFileOps::posix(), take, 0, recorded));
        recorded.samples.resize(std::min<std::size_t>(recorded.samples.size(), kRate));
        const std::int64_t lag = plainCorrelationPeak(reference.samples, recorded.samples, kRate / 2);
        const double fidelity = correlationCoefficient(reference.samples, recorded.samples, lag, kHead);
        std::cout << "[rig] the take's first second holds the backing " << lag << " frames late, coefficient "
                  << fidelity << std::endl;
        const bool held = recordedMs > 1000 && fidelity >= kFaithful
            && std::ranges::all_of(moments, [&](const auto& m) { return m.second && *m.second <= kCeilingMs; });
        if (attempts.again(held, disturbance, "the take pass"))
            continue;
        RIG_SKIP_IF_STARVED(attempts);
        ASSERT_GT(recordedMs, 1000);
        for (const auto& [what, ms] : moments) {
            ASSERT_TRUE(ms) << what << " never came";
            EXPECT_LE(*ms, kCeilingMs) << what;
        }
        EXPECT_GE(fidelity, kFaithful) << "the pass did not record its backing faithfully in its first second";
        break;
    }
}

} // namespace
