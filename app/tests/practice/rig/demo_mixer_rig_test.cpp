// The demo mixer on the audio rig: three layers played on the real engine (stems) and through the
// media player (a mixdown with a count-in click), recorded from the null sink's monitor in stereo.
// Each layer must be heard at its offset, its pan and its volume.

#include "core/clock.h"
#include "core/audio/wav_format.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/mixer/demo_mixer.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/media_player.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/await.h"

#include "build_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/monitor_tape.h"
#include "support/rig_watch.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

using rigtest::waitFor;

using rigtest::Tape;

// Amplitude of freq in one channel over frames [from, from + n) (Goertzel).
double amplitude(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t n, double freq)
{
    return rigtest::amplitude(stereo, 2, channel, from, n, freq);
}

// The tone's onset in frames: 10-ms windows in 1-ms hops; the first window at half the steady level
// (taken 300 ms later) holds the tone for half its length, so the onset is 5 ms into it.
std::optional<double> onsetOf(const std::vector<float>& stereo, std::size_t frames, int channel, double freq,
                              std::size_t from)
{
    const std::size_t window = 441;
    double steady = 0.0;
    for (double ms = static_cast<double>(from) * 1000.0 / kRate;; ms += 1.0) {
        const auto at = static_cast<std::size_t>(std::llround(ms * 44.1));
        if (at + window + 13'230 + window > frames)
            return std::nullopt;
        const double level = amplitude(stereo, channel, at, window, freq);
        if (steady == 0.0 && level > 0.02) {
            // A click's leak is not the tone: the tone is still there 300 ms later.
            const double later = amplitude(stereo, channel, at + 13'230, window, freq);
            if (later > 0.03)
                steady = later;
        }
        if (steady > 0.0 && level >= steady / 2)
            return static_cast<double>(at) + window / 2.0;
    }
}

struct Layer {
    double freq;
    qint64 offsetMs;
    double pan;
    double volume;
    int loudSide; // the channel the onset is read on
};

const Layer kLayers[] = {
    {500.0, 0, -1.0, 1.0, 0},
    {1300.0, 700, 0.0, 0.5, 0},
    {3100.0, 1500, 0.5, 0.8, 1},
};

class DemoMixerRigTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        ASSERT_TRUE(m_dir.isValid());
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        ASSERT_EQ(audio_io::Context::create(m_context, pulse), audio_io::Result::Success);
        // The rig shares the machine with the rest of a parallel test run: a device buffer of 4,096
        // frames rides out scheduling delays that a 1,024-frame one turns into gaps in the
        // recording. Where the mixer places each layer does not depend on it.
        if (!m_engine->isRunning())
            m_engine->start(PlaybackConfig{.bufferFrames = 4'096});
        ASSERT_TRUE(m_engine->isRunning());
        QDir().mkpath(m_dir.filePath(QStringLiteral("tmp")));
        for (const Layer& layer : kLayers) {
            std::vector<std::int16_t> samples(2 * kRate);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(std::lround(
                    0.25 * 32767.0 * std::sin(2.0 * std::numbers::pi * layer.freq * static_cast<double>(i) / kRate)));
            const QString path = m_dir.filePath(QStringLiteral("tone_%1.wav").arg(layer.freq));
            const std::vector<std::uint8_t> wav = buildWav(kRate, 1, std::span<const std::int16_t>(samples));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
            MixEntry e;
            e.id = QStringLiteral("tone-%1").arg(layer.freq);
            e.path = path;
            e.offsetMs = layer.offsetMs;
            e.pan = layer.pan;
            e.volume = layer.volume;
            m_entries.push_back(e);
        }
    }

    DemoMixerPlatform platform()
    {
        DemoMixerPlatform p = DemoMixerPlatform::processWide();
        const std::shared_ptr<AudioMixer> engine = m_engine;
        p.engine = engine;
        p.ensureEngine = [engine]() { return ensurePlaybackEngine(*engine); };
        p.makePlayer = [engine]() -> std::unique_ptr<MixPlayer> {
            return std::make_unique<MediaMixPlayer>(
                std::make_unique<MediaPlayer>(engine, Clock::instance(), MediaPlayer::EngineStart::OnPlay));
        };
        const QString folder = m_dir.filePath(QStringLiteral("tmp"));
        p.tempFolder = [folder] { return folder; };
        return p;
    }

    std::unique_ptr<audio_io::Stream> record(Tape& tape)
    {
        std::unique_ptr<audio_io::Stream> stream = rigtest::recordMonitor(*m_context, tape, kRate);
        EXPECT_TRUE(stream) << "the monitor does not record";
        return stream;
    }

    // Plays the entries with a mixer over the rig's engine and answers the tape; expectStems says
    // which path the prepare must take.
    void playAndRecord(Tape& tape, bool expectStems, std::optional<int> clickBpm, double seconds)
    {
        auto* mixer = new DemoMixer(platform());
        if (clickBpm)
            mixer->setGuideClick(*clickBpm, {.leadInBar = true});
        ASSERT_TRUE(await(mixer->prepare(m_entries)));
        ASSERT_EQ(mixer->stemMode(), expectStems);
        auto capture = record(tape);
        ASSERT_TRUE(capture);
        tape.clock.restart(); // the monitor's first periods come in a burst, which is no lateness
        m_startFrame = tape.recorded();
        await(mixer->start());
        ASSERT_TRUE(mixer->playing());
        const auto until = m_startFrame + static_cast<std::size_t>(seconds * kRate);
        ASSERT_TRUE(waitFor([&] { return tape.recorded() >= until; }, 30s));
        capture.reset();
        await(mixer->stop());
        mixer->dispose();
        waitFor([] { return false; }, 100ms);
    }

    // What is off in the three layers' onsets relative to zeroFrame (+ leadMs) and in their levels
    // per side; empty when all hold. The onsets are read in hops from gridFrame on: a reference that
    // lies on the same grid adds no error of its own, where one between two hops would add up to a
    // whole hop.
    std::vector<std::string> layerFaults(const Tape& tape, double zeroFrame, double leadMs, std::size_t gridFrame)
    {
        std::vector<std::string> faults;
        const auto say = [&](auto&&... parts) {
            std::ostringstream text;
            (text << ... << parts);
            faults.push_back(text.str());
        };
        const std::size_t frames = tape.recorded();
        std::optional<double> onsets[3];
        for (int i = 0; i < 3; ++i) {
            onsets[i] = onsetOf(tape.data, frames, kLayers[i].loudSide, kLayers[i].freq, gridFrame);
            if (!onsets[i])
                say(kLayers[i].freq, " Hz never heard");
        }
        if (!faults.empty())
            return faults;
        // The layers overlap from the first onset to the end of the last one: silence in between
        // means playback broke off (a starved voice or device), which moves everything after it.
        const auto toneEnd = std::min(frames, static_cast<std::size_t>(*onsets[2]) + 2 * kRate - 2'205);
        std::size_t silent = 0;
        for (auto f = static_cast<std::size_t>(*onsets[0]); f < toneEnd; ++f) {
            silent = tape.data[2 * f] == 0.0f && tape.data[2 * f + 1] == 0.0f ? silent + 1 : 0;
            if (silent == 44) {
                say("silence inside the layers from ", (static_cast<double>(f + 1 - silent) - zeroFrame) * 1000.0 / kRate,
                    " ms after the reference");
                break;
            }
        }
        for (int i = 0; i < 3; ++i) {
            const double ms = (*onsets[i] - zeroFrame) * 1000.0 / kRate;
            const double expected = leadMs + static_cast<double>(kLayers[i].offsetMs);
            if (std::abs(ms - expected) > 2.0)
                say(kLayers[i].freq, " Hz begins ", ms, " ms after the reference, not ", expected, " ms (2 ms allowed)");
            std::cout << kLayers[i].freq << " Hz onset " << ms << " ms after the reference\n";
        }
        for (int i = 0; i < 3; ++i) {
            const Layer& layer = kLayers[i];
            const double theta = (layer.pan + 1.0) * std::numbers::pi / 4.0;
            const double expected[2] = {0.25 * layer.volume * std::cos(theta), 0.25 * layer.volume * std::sin(theta)};
            // 100 ms (a whole number of cycles of every tone) well inside the tone.
            const auto at = static_cast<std::size_t>(*onsets[i]) + 22'050;
            for (int side : {0, 1}) {
                const double level = amplitude(tape.data, side, at, 4'410, layer.freq);
                if (expected[side] < 1e-6) {
                    if (level >= 0.25 * layer.volume / 100.0)
                        say(layer.freq, " Hz, side ", side, ": ", level, " where it should be 40 dB down");
                } else if (std::abs(20.0 * std::log10(level / expected[side])) > 0.5) {
                    say(layer.freq, " Hz, side ", side, ": ", level, " where ", expected[side], " was due (0.5 dB allowed)");
                }
                std::cout << layer.freq << " Hz side " << side << ": " << level << " (expected " << expected[side]
                          << ")\n";
            }
        }
        return faults;
    }

    // Plays and checks until a run holds or the rig watch clears the rig of a failed one; a starved
    // server plays silence where the layers were due and moves everything after it. `reference`
    // reads the run's zero frame from the tape; the onsets are read on its grid, or on the start's.
    void playUntilSettled(bool expectStems, std::optional<int> clickBpm, double seconds, double leadMs,
                          const std::function<std::optional<double>(const Tape&)>& reference, bool gridAtReference)
    {
        for (rigtest::RigAttempts attempts(3);;) {
            Tape tape(30);
            const rigtest::RigWatch watch(&tape.clock);
            playAndRecord(tape, expectStems, clickBpm, seconds);
            if (HasFatalFailure())
                return;
            const rigtest::Disturbance disturbance = watch.seen();
            const std::optional<double> zero = reference(tape);
            const std::vector<std::string> faults = zero
                ? layerFaults(tape, *zero, leadMs, gridAtReference ? static_cast<std::size_t>(*zero) : m_startFrame)
                : std::vector<std::string>{"the reference was not heard"};
            if (attempts.again(faults.empty(), disturbance, "the demo mixer's layers"))
                continue;
            RIG_SKIP_IF_STARVED(attempts);
            for (const std::string& fault : faults)
                ADD_FAILURE() << fault;
            return;
        }
    }

    static inline std::string s_rigError;
    QTemporaryDir m_dir;
    std::unique_ptr<audio_io::Context> m_context;
    std::shared_ptr<AudioMixer> m_engine = sharedAudioMixer();
    QList<MixEntry> m_entries;
    std::size_t m_startFrame = 0;
};

TEST_F(DemoMixerRigTest, StemsAreHeardAtTheirOffsetsPansAndVolumes)
{
    // The reference is the first layer (offset 0) itself.
    playUntilSettled(true, std::nullopt, 4.5, 0.0,
                     [&](const Tape& tape) { return onsetOf(tape.data, tape.recorded(), 0, 500.0, m_startFrame); }, false);
}

TEST_F(DemoMixerRigTest, AMixdownWithACountInIsHeardAfterTheClick)
{
    // The click's first beat: the first frame loud on either side (sample-exact, as the file, the
    // engine and the sink share one rate).
    playUntilSettled(false, 120, 6.5, 2000.0, [&](const Tape& tape) -> std::optional<double> {
        for (std::size_t f = m_startFrame; f < tape.recorded(); ++f)
            if (std::abs(tape.data[2 * f]) > 0.05f || std::abs(tape.data[2 * f + 1]) > 0.05f)
                return static_cast<double>(f);
        return std::nullopt;
    }, true);
}

} // namespace

namespace {

// demo_tool in a fresh home: its output, failing the test when it does not exit with 0.
QString runDemoTool(const QString& home, const QStringList& args)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    tool.setProcessEnvironment(env);
    tool.start(test_build_tree::qtPath(DEMO_TOOL), args);
    EXPECT_TRUE(tool.waitForFinished(120'000)) << args.join(' ').toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << args.join(' ').toStdString() << "\n"
                                  << out.toStdString() << tool.readAllStandardError().toStdString();
    return out;
}

} // namespace

TEST(DemoToolPlayRig, TheSampleGroovePlaysAsStemsWithARisingPlayhead)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    runDemoTool(home.path(), {QStringLiteral("seed-sample")});
    const QString listed = runDemoTool(home.path(), {QStringLiteral("list")});
    const QString id = listed.section(QLatin1Char('\t'), 0, 0).trimmed();
    ASSERT_EQ(id.size(), 36) << listed.toStdString();
    const QString played = runDemoTool(home.path(), {QStringLiteral("play"), id, QStringLiteral("--seconds"), QStringLiteral("4")});
    const QStringList lines = played.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4) << played.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("stems"));
    EXPECT_EQ(lines[1], QStringLiteral("unplayable: 0"));
    qint64 last = -1;
    int heads = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("playhead: ")))
            continue;
        const qint64 ms = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        // It may wait at 0 while the output starts, but never goes back.
        EXPECT_GE(ms, last) << played.toStdString();
        last = ms;
        ++heads;
    }
    EXPECT_GE(heads, 3);
    EXPECT_GT(last, 500) << played.toStdString();
}
