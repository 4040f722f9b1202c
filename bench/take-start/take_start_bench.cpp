// How soon a take-device pass flows after sd_start, beside a bare duplex stream opened through the
// audio layer with its defaults, on the audio rig (started here when none runs). Passes alternate
// between the two with the same pause before each, so both meet the rig's null sink in the same
// state. Per kind: the time from the start call to steady flow (the played-frame counter rising at
// the sample rate) and to the first backing sample heard on the sink's monitor; first with the sink
// as the passes leave it, then with a capture held open on the monitor, which keeps the sink from
// rendering its two-second idle block (see native/tests/support/monitor_hold.h). The last line is
// "take-start: ratio R (goal 1.0)", R = our median time to steady flow over the bare stream's, in
// the first round.

#include "support/audio_rig.h"
#include "support/flow_timeline.h"
#include "support/monitor_hold.h"
#include "support/wav_bytes.h"

#include "pitchwell.h"

#include "audio_io/context.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using flow_timeline::Clock;
using flow_timeline::FlowTimeline;

namespace {

constexpr int kRate = 44100;
constexpr int kPasses = 20;
constexpr int kWarmPasses = 10;
constexpr auto kPause = 500ms;
constexpr auto kWindow = 200ms;
constexpr auto kPassLimit = 4000ms;
constexpr float kHeard = 0.05f;
constexpr std::size_t kSamples = 8000;

struct PassTimes {
    std::optional<double> flowMs;
    std::optional<double> heardMs;
};

// Three seconds of the same seeded noise on both channels, a quarter of full scale.
std::vector<float> noiseFrames()
{
    std::mt19937 rng(38);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    std::vector<float> out(2 * 3 * kRate);
    for (std::size_t f = 0; f < out.size() / 2; ++f)
        out[2 * f] = out[2 * f + 1] = dist(rng);
    return out;
}

void writeWav(const std::string& path, const std::vector<float>& frames)
{
    using namespace wav_bytes;
    const Bytes fmt = fmtBody(1, 2, kRate, 16);
    Bytes chunks{'f', 'm', 't', ' '};
    put32(chunks, static_cast<std::uint32_t>(fmt.size()));
    chunks.insert(chunks.end(), fmt.begin(), fmt.end());
    chunks.insert(chunks.end(), {'d', 'a', 't', 'a'});
    put32(chunks, static_cast<std::uint32_t>(frames.size() * 2));
    for (float s : frames)
        put16(chunks, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f))));
    const Bytes b = riff(chunks);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

PassTimes takeDevicePass(const std::string& backing, const std::string& take)
{
    FlowTimeline played(kSamples);
    std::optional<double> heardMs;
    const Clock::time_point origin = Clock::now();
    if (sd_start(backing.c_str(), take.c_str(), nullptr, 0) != 0)
        return {};
    std::optional<Clock::time_point> heardAt;
    for (Clock::time_point now = Clock::now(); now - origin < kPassLimit; now = Clock::now()) {
        SdState state{};
        sd_get_state(&state);
        played.add(now, state.playedFrames);
        if (!heardAt && state.inputPeak > kHeard)
            heardAt = now;
        if (heardAt && now - *heardAt > 2 * kWindow)
            break;
        std::this_thread::sleep_for(1ms);
    }
    sd_stop();
    return {played.steadyFrom(origin, kRate, kWindow),
            heardAt ? std::optional(flow_timeline::msBetween(origin, *heardAt)) : std::nullopt};
}

// The bare stream's callback plays the same noise and notes, in memory reserved up front, its
// frame count over time and when the monitor first brings the noise back.
struct BareDuplex {
    const std::vector<float>& noise;
    FlowTimeline played{kSamples};
    std::int64_t frames = 0;
    std::atomic<bool> heard{false};
    Clock::time_point heardAt{};

    static void onData(void* user, float* out, const float* in, std::uint32_t n)
    {
        auto* b = static_cast<BareDuplex*>(user);
        const std::size_t length = b->noise.size() / 2;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::size_t f = static_cast<std::size_t>(b->frames) + k;
            out[2 * k] = f < length ? b->noise[2 * f] : 0.0f;
            out[2 * k + 1] = f < length ? b->noise[2 * f + 1] : 0.0f;
        }
        b->frames += n;
        const Clock::time_point now = Clock::now();
        b->played.add(now, b->frames);
        if (!b->heard.load(std::memory_order_relaxed)) {
            for (std::uint32_t k = 0; k < n; ++k) {
                if (std::fabs(in[k]) > kHeard) {
                    b->heardAt = now;
                    b->heard.store(true, std::memory_order_release);
                    break;
                }
            }
        }
    }
};

PassTimes barePass(audio_io::Context& context, const std::vector<float>& noise)
{
    BareDuplex bare{noise};
    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Duplex;
    config.periodMs = 10; // the layer has no default period; the take device's
    config.onData = &BareDuplex::onData;
    config.user = &bare;
    const Clock::time_point origin = Clock::now();
    std::unique_ptr<audio_io::Stream> stream;
    if (context.open(config, stream) != audio_io::Result::Success || stream->start() != audio_io::Result::Success)
        return {};
    for (Clock::time_point now = origin; now - origin < kPassLimit; now = Clock::now()) {
        if (bare.heard.load(std::memory_order_acquire) && now - bare.heardAt > 2 * kWindow)
            break;
        std::this_thread::sleep_for(5ms);
    }
    stream.reset(); // joins the device thread: what it noted is ours to read
    return {bare.played.steadyFrom(origin, kRate, kWindow),
            bare.heard.load() ? std::optional(flow_timeline::msBetween(origin, bare.heardAt)) : std::nullopt};
}

struct Spread {
    double min = 0, median = 0, max = 0;
    int missing = 0;
};

Spread spread(const std::vector<PassTimes>& passes, std::optional<double> PassTimes::*field)
{
    std::vector<double> v;
    Spread s;
    for (const PassTimes& p : passes) {
        if (p.*field)
            v.push_back(*(p.*field));
        else
            ++s.missing;
    }
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    s.max = v.back();
    return s;
}

void report(const char* what, const std::vector<PassTimes>& passes)
{
    for (const auto& [label, field] : {std::pair{"steady flow", &PassTimes::flowMs},
                                       std::pair{"first backing heard", &PassTimes::heardMs}}) {
        const Spread s = spread(passes, field);
        std::printf("  %-13s %-20s min %7.1f  median %7.1f  max %7.1f ms", what, label, s.min, s.median, s.max);
        if (s.missing)
            std::printf("  (%d of %zu passes never got there)", s.missing, passes.size());
        std::printf("\n");
    }
}

// Runs `passes` of each kind, alternating, and reports them; answers both medians to steady flow.
std::pair<double, double> passRound(const char* title, int passes, audio_io::Context& context,
                                const std::vector<float>& noise, const std::string& backing, const std::string& take)
{
    std::vector<PassTimes> ours, bare;
    for (int i = 0; i < passes; ++i) {
        std::this_thread::sleep_for(kPause);
        ours.push_back(takeDevicePass(backing, take));
        std::this_thread::sleep_for(kPause);
        bare.push_back(barePass(context, noise));
    }
    std::printf("%s, %d passes each (%lld ms pause before each):\n", title, passes,
                static_cast<long long>(kPause.count()));
    report("take device", ours);
    report("bare duplex", bare);
    std::fflush(stdout);
    return {spread(ours, &PassTimes::flowMs).median, spread(bare, &PassTimes::flowMs).median};
}

int run(const std::string& dir)
{
    if (const std::string rig = audio_io_test::useAudioRig(); !rig.empty()) {
        std::fprintf(stderr, "take-start: %s\n", rig.c_str());
        return 2;
    }
    const std::vector<float> noise = noiseFrames();
    const std::string backing = dir + "/backing.wav";
    const std::string take = dir + "/take.wav";
    writeWav(backing, noise);
    std::unique_ptr<audio_io::Context> context;
    if (audio_io::Context::create(context) != audio_io::Result::Success || sd_create() != 0) {
        std::fprintf(stderr, "take-start: no audio context\n");
        return 2;
    }
    const auto [ours, bare] = passRound("sink as the passes leave it", kPasses, *context, noise, backing, take);
    {
        monitor_hold::MonitorHold hold;
        if (hold.held())
            passRound("sink held at a short latency by a capture on its monitor", kWarmPasses, *context, noise, backing, take);
    }
    sd_destroy();
    std::printf("take device median to steady flow: %.1f ms; bare duplex: %.1f ms\n", ours, bare);
    std::printf("take-start: ratio %.2f (goal 1.0)\n", bare > 0 ? ours / bare : 0.0);
    return 0;
}

} // namespace

int main()
{
    // The rig of the benchmark tree; started here when none runs, and then stopped again.
    setenv("AUDIO_RIG_RECORD", TAKE_START_RIG_RECORD, 1);
    const std::string rig = std::string("'") + TAKE_START_RIG_SCRIPT + "'";
    const bool running = std::system((rig + " env >/dev/null 2>&1").c_str()) == 0;
    if (!running && std::system((rig + " start >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "take-start: the audio rig did not start\n");
        return 2;
    }
    char pattern[] = "/tmp/take-start-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    const int rc = dir ? run(dir) : 2;
    if (dir)
        std::filesystem::remove_all(dir);
    if (!running)
        std::system((rig + " stop").c_str());
    return rc;
}
