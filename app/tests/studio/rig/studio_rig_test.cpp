// The studio on the audio rig (tools/audio-rig): a layer recorded over a noise backing through the
// real libpitchwell.so, the sink's monitor as the input, lands at song time 0. Real devices and
// real timing: a pass that fails while the rig says it was disturbed (a dropout) is repeated.

#include "studio_host.h"

#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/engine/take_log_sink.h"
#include "platform/native_library.h"
#include "features/practice/screens/studio/studio_latency_probe.h"
#include "platform/linux_microphone_recording.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/media_player.h"
#include "services/audio_recorder_service.h"
#include "platform/playback/ensure_playback_engine.h"
#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "support/rig_signal.h"
#include "support/rig_watch.h"
#include "support/await.h"

#include "build_tree.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <map>
#include <iostream>
#include <random>

namespace {

// Blocks the caller but keeps the event loop turning, so timers, signals and coroutines go on
// while real time passes.
void runFor(int ms)
{
    QEventLoop slice;
    QTimer::singleShot(ms, &slice, &QEventLoop::quit);
    slice.exec();
}

// Averages the channels of each frame and scales to -1..1: a stereo frame of 16384 and 0 gives
// 0.25. A file that can't be read or parsed gives an empty vector, for which steadyLag() finds no
// window.
std::vector<double> monoSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!wav)
        return {};
    std::vector<double> out;
    const std::size_t frames = wav->pcm.size() / std::size_t(wav->bytesPerFrame());
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < wav->channels; ++c)
            sum += wavSampleAt(wav->pcm, f * std::size_t(wav->channels) + std::size_t(c));
        out.push_back(sum / wav->channels / 32768.0);
    }
    return out;
}

// Where the backing lies in the take (frames, positive: later), over ±maxLag, and over how many
// half-second windows it lies there with a coefficient above 0.99. Under load the rig's sink can
// drop or pad a few frames, which shifts the rest of the take; a lag held by several windows is
// the take's own, a disturbed stretch is outvoted.
struct SteadyLag {
    int lag = 0;
    // Zero when no window matched; lag then means nothing.
    int windows = 0;
};

// Tries each lag for each half-second window of the reference, takes the lag with the highest
// normalised correlation, and lets the window vote for it if the match is close enough. The lag
// with the most votes wins.
SteadyLag steadyLag(const std::vector<double>& reference, const std::vector<double>& take, int maxLag)
{
    constexpr std::size_t kWindow = 22050;
    std::map<int, int> votes;
    // The first half second isn't scored. A reference of 441,000 samples gives 19 windows.
    for (std::size_t from = kWindow; from + kWindow <= reference.size(); from += kWindow) {
        int best = 0;
        double bestCoefficient = -1;
        for (int lag = -maxLag; lag <= maxLag; ++lag) {
            double cross = 0, a = 0, b = 0;
            for (std::size_t n = from; n < from + kWindow; ++n) {
                // Signed, because a negative lag can reach before the take's start. Samples
                // outside the take are left out of all three sums, so a window that overlaps in
                // part is scored on the part it has.
                const long long t = (long long)n + lag;
                if (t < 0 || std::size_t(t) >= take.size())
                    continue;
                cross += reference[n] * take[std::size_t(t)];
                a += reference[n] * reference[n];
                b += take[std::size_t(t)] * take[std::size_t(t)];
            }
            // Dividing by both energies makes the level irrelevant: the backing at half volume
            // still scores 1. Silence scores 0, so it can't reach the bar for a vote.
            const double c = a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0;
            if (c > bestCoefficient) {
                bestCoefficient = c;
                best = lag;
            }
        }
        if (bestCoefficient > 0.99)
            ++votes[best];
    }
    SteadyLag steady;
    for (const auto& [lag, count] : votes) {
        // The map runs from the lowest lag up and only a higher count replaces the leader, so on a
        // tie the lower lag stays: two votes each for -3 and 10 give -3.
        if (count > steady.windows)
            steady = {lag, count};
    }
    return steady;
}

// Runs the studio tests against the real library and audio server. The library path and the
// aligner's availability belong to the process, not to the fixture, so the destructor undoes what
// the constructor set.
class StudioRigTest : public StudioHostTest
{
protected:
    // The error is only kept here; each test asserts that it is empty before it touches a device.
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }
    StudioRigTest()
    {
        // The path is set before the availability is reset, so that the next check is made with
        // the path already in place.
        native_library::setPathOverride(test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH));
        TakeAligner::resetAvailabilityForTest();
    }
    ~StudioRigTest() override
    {
        native_library::setPathOverride(QString());
        TakeAligner::resetAvailabilityForTest();
    }
    // A 10-s mono noise layer as the backing.
    ProjectPtr noiseDemo()
    {
        // Noise matches itself at a single lag, while a steady tone would match again at each
        // period and leave the lag ambiguous.
        ProjectPtr demo = addDemo(QStringLiteral("Rig"), {10'000}, false);
        demo->tracks[0]->name = QStringLiteral("Backing");
        // The fixed seed gives the same backing on each run.
        std::mt19937 rng(2024);
        std::normal_distribution<double> noise(0.0, 0.25);
        wavfiles::Samples samples(10 * 44100);
        // The limits lie four standard deviations out, so few samples are touched, and a rare
        // larger value can't overflow 16 bits.
        for (auto& s : samples)
            s = std::int16_t(std::lround(std::clamp(noise(rng), -1.0, 1.0) * 32767));
        // Written under the track's own file name, which recordOverBacking() later reads as its
        // reference.
        wavfiles::writeWav((recordingsDir() + QLatin1Char('/') + demo->tracks[0]->fileName).toStdString(), samples);
        return demo;
    }
    // The process-wide mixer platform on the rig's playback engine and the studio's clock.
    DemoMixerPlatform rigMixer()
    {
        // The mixer is shared by the process, so an earlier test may have started it already; it
        // is started only when it isn't running.
        std::shared_ptr<AudioMixer> rigEngine = sharedAudioMixer();
        if (!rigEngine->isRunning())
            rigEngine->start(PlaybackConfig{.bufferFrames = 4'096});
        DemoMixerPlatform m = DemoMixerPlatform::processWide();
        m.engine = rigEngine;
        // The engine is captured by value, so the callback keeps it alive.
        m.ensureEngine = [rigEngine]() { return ensurePlaybackEngine(*rigEngine); };
        m.clock = &clock;
        m.tempFolder = [this] { return tempFolder; };
        return m;
    }
    // Real time passes with the studio's clock moved along in step.
    void liveFor(int ms)
    {
        // Real elapsed time decides when to stop, while the studio's clock gets 10 ms a turn.
        // Without those steps, code waiting on the studio's clock would stand still while the
        // audio runs.
        QElapsedTimer lived;
        lived.start();
        while (lived.elapsed() < ms) {
            clock.advance(10);
            runFor(10);
        }
    }
public:
    // The values index the name tables in recordOverBacking() and pathName(), so a change in the
    // order has to be made there too. Public, because the parameterised suite names it from
    // outside the class.
    enum class Path { native, nativeCountIn, classic };

protected:
    struct Pass {
        // At least three half-second windows agreed on one lag. The size of that lag is checked
        // separately.
        bool faithful = false;
        bool starved = false; // every attempt failed with the rig disturbed
        int compBefore = 0; // the route's compensation when the checked pass began
        rigtest::Disturbance disturbance; // what disturbed the rig during the checked pass
    };
    // Records "Guitar" over the open demo's backing (again, up to five times, when the rig
    // disturbs it) and checks that the saved layer holds the backing at song time 0.
    Pass recordOverBacking(const ProjectPtr& demo, Path path, const QStringList& log);
    static inline std::string s_rigError;
};

// The studio's "demo" log lines, kept for the test.
class KeptLines : public TakeLogSink
{
public:
    // Registers itself for as long as it lives, so it must exist before the pass whose lines a
    // test wants to read, and there can be only one at a time.
    KeptLines() { TakeLogSink::setForTest(this); }
    ~KeptLines() override { TakeLogSink::setForTest(nullptr); }
    void log(const QString&, const QString& text) override { lines << text; }
    QStringList lines;
};

// Arms a layer, presses record, lets real time pass, stops, waits for the save and compares the
// saved file with the backing. log refers to the list that KeptLines appends to, so lines written
// during the pass are visible here.
StudioRigTest::Pass StudioRigTest::recordOverBacking(const ProjectPtr& demo, Path path, const QStringList& log)
{
    const bool countIn = path == Path::nativeCountIn;
    const std::vector<double> reference = monoSamples(recordingsDir() + QLatin1Char('/') + demo->tracks[0]->fileName);
    Pass pass;
    // The loop has no condition of its own: again() decides on a repeat, and the other ways out
    // are the break and the returns.
    for (rigtest::RigAttempts attempts(5);;) {
        // Read afresh for each attempt and before recording, because a finished pass can refine
        // the compensation.
        pass.compBefore = state().m_syncCompMs;
        state().m_armedName = QStringLiteral("Guitar");
        state().m_countIn = countIn;
        state().rebuild();
        runUntil([] { return true; });
        click(QStringLiteral("armedBar.record"));
        // The second condition ends the wait when preparing stops without a recording; the snack
        // bar text then goes into the failure.
        EXPECT_TRUE(runUntil([this] { return state().m_recording || !state().m_preparing; }));
        if (!state().m_recording) {
            ADD_FAILURE() << "the pass did not start: " << snackText().toStdString();
            return pass;
        }
        EXPECT_EQ(state().m_passNative, path != Path::classic);
        // Four beats at 120 bpm, 500 ms each, make the 2,000 ms.
        EXPECT_EQ(state().m_passLeadInMs, countIn ? 2000 : 0);
        // Watching begins once the recording runs and is read before the stop, so trouble while
        // preparing or saving doesn't excuse a bad take.
        const rigtest::RigWatch watch;
        // The count-in takes 2,000 ms of the 8,000, so each path records about six seconds of the
        // song.
        liveFor(countIn ? 8000 : 6000);
        const rigtest::Disturbance disturbance = watch.seen();
        pass.disturbance = disturbance;
        host->transport->value()->onStop();
        // The stop pass waits on workers and on the studio's clock.
        EXPECT_TRUE(runUntil([this] { return !state().m_recording && !state().m_saving; }));
        if (countIn) {
            EXPECT_FALSE(log.filter(QStringLiteral("metronome clean ok=")).isEmpty()) << "the click is cleaned off";
        }
        if (path == Path::classic) {
            EXPECT_FALSE(log.filter(QStringLiteral("classic measured lag=")).isEmpty()) << "the aligner measured the take";
        }
        // A new layer is appended, so if the last track has another name, nothing was saved.
        const TrackPtr layer = demo->tracks.last();
        if (layer->name != QStringLiteral("Guitar")) {
            ADD_FAILURE() << "no layer saved: " << snackText().toStdString();
            return pass;
        }
        // With an offset of 0 the alignment must lie in the file itself, which is why the file can
        // be compared with the backing from its first sample.
        EXPECT_EQ(layer->offsetMs, 0);
        EXPECT_DOUBLE_EQ(layer->volume, 0.85);
        EXPECT_EQ(snackText(), QStringLiteral("“Guitar” saved — record the next layer or play the mix."));
        // The search covers 400 frames each way, about 9 ms. A copy further off gets no vote and
        // counts as not faithful, not as late.
        const SteadyLag copy = steadyLag(reference, monoSamples(recordingsDir() + QLatin1Char('/') + layer->fileName), 400);
        const char* names[] = {"native", "native count-in", "classic"};
        std::cout << "[rig] " << names[int(path)] << " attempt " << attempts.attempt() << ": backing copy at "
                  << copy.lag << " frames in " << copy.windows << " half-second windows" << std::endl;
        pass.faithful = copy.windows >= 3;
        // A dropped or padded stretch under load moves the take by a few tens of frames.
        if (attempts.again(pass.faithful && std::abs(copy.lag) <= 64, disturbance, names[int(path)] + std::string(" pass"))) {
            // Also keeps tracks.last() meaning the layer of the current attempt.
            demo->tracks.removeLast(); // the next attempt records afresh
            continue;
        }
        // Comes before the checks on the lag, so that a disturbed rig leads to a skipped test and
        // not to a failed one.
        if (attempts.starved()) {
            pass.starved = true;
            return pass;
        }
        // Without a faithful copy the lag says nothing; that case is reported once, after the
        // loop.
        if (pass.faithful) {
            EXPECT_LE(std::abs(copy.lag), 64);
        }
        break;
    }
    EXPECT_TRUE(pass.faithful) << "no pass gave a faithful copy of the backing";
    return pass;
}

// A suite of its own, so that the plain StudioRigTest cases don't run once for each path.
class StudioRigPassTest : public StudioRigTest, public ::testing::WithParamInterface<StudioRigTest::Path>
{
};

// On the take device (with and without a count-in, whose click is cleaned off the take) and on
// the classic path (the library offers no take device; its aligner measures the take).
TEST_P(StudioRigPassTest, APassOverTheBackingLandsAtSongTimeZero)
{
    ASSERT_EQ(s_rigError, "");
    const Path path = GetParam();
    KeptLines log;
    loadAll();
    // The monitor returns what the sink plays, so the recorded take contains the backing itself.
    // The device is chosen before the studio opens.
    await(scope.prefs->setString(QStringLiteral("audio.inputDeviceName"), QStringLiteral("Monitor of Null Output")));
    ProjectPtr demo = noiseDemo();
    // The tempo behind the 2,000 ms lead-in that recordOverBacking() expects.
    demo->bpm = 120;
    StudioPlatform p = platform();
    if (path == Path::classic) {
        p.makeRecorder = [](Preferences& prefs) {
            return std::make_unique<AudioRecorderService>(std::make_shared<LinuxMicrophoneRecording>(), prefs);
        };
        // rigMixer() runs once, here, and each mixer is made from the captured copy of its result.
        p.makeMixer = [m = rigMixer()] { return new DemoMixer(m); };
    } else {
        p.loadNativeEngine = [] { return NativeTakeEngine::tryLoad(); };
    }
    openStudio(demo, p);
    // Makes sure the wanted path is under test: if the library failed to load, a native case could
    // otherwise end up on the classic one.
    ASSERT_EQ(state().m_nativeEngine != nullptr, path != Path::classic) << "the real library did not load";
    ASSERT_TRUE(TakeAligner::isAvailable());
    if (recordOverBacking(demo, path, log.lines).starved)
        GTEST_SKIP() << "the rig was disturbed in every attempt";
}

// GoogleTest accepts only letters, digits and underscores in these names, hence no spaces or
// hyphens as in the printed ones.
std::string pathName(const ::testing::TestParamInfo<StudioRigTest::Path>& info)
{
    const char* names[] = {"Native", "NativeCountIn", "Classic"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, StudioRigPassTest,
    ::testing::Values(StudioRigTest::Path::native, StudioRigTest::Path::nativeCountIn, StudioRigTest::Path::classic), pathName);

// The probe measures the rig through the take device; Done keeps the result as the calibrated
// compensation, and the next pass's measured lag agrees with it and refines it.
TEST_F(StudioRigTest, MeasureThenAPassUsesTheMeasuredSync)
{
    ASSERT_EQ(s_rigError, "");
    KeptLines log;
    loadAll();
    await(scope.prefs->setString(QStringLiteral("audio.inputDeviceName"), QStringLiteral("Monitor of Null Output")));
    ProjectPtr demo = noiseDemo();
    StudioPlatform p = platform();
    p.loadNativeEngine = [] { return NativeTakeEngine::tryLoad(); };
    openStudio(demo, p);
    ASSERT_NE(state().m_nativeEngine, nullptr);

    // Asks for all six pings with a spread shown as 0 ms. A message with any other result doesn't
    // match and leaves n at -1.
    const QRegularExpression measured(QStringLiteral("^Measured (\\d+) ms \\(±0 ms over 6 pings\\)\\. Saved on Done\\.$"));
    // A starved server shifts what it plays: a probe and a pass that disagree while the rig was
    // disturbed in either are both made again.
    for (rigtest::RigAttempts rounds(3);;) {
        click(QStringLiteral("studio.more"));
        choose(QStringLiteral("sync"));
        runUntil([] { return true; });
        ASSERT_NE(find(QStringLiteral("syncDialog")), nullptr);
        int n = -1;
        rigtest::Disturbance disturbance;
        for (rigtest::RigAttempts attempts(3);;) {
            // A new watch for each attempt, so that trouble in an earlier one can't excuse this
            // one.
            const rigtest::RigWatch watch;
            click(QStringLiteral("syncDialog.measure"));
            EXPECT_EQ(text(QStringLiteral("syncDialog.message")), QStringLiteral("Listening… keep quiet for 6 seconds."));
            QElapsedTimer waited;
            waited.start();
            // Done becomes enabled when there is a result to keep. The 30 s limit leaves a
            // measurement without one to the check on n.
            while (!find(QStringLiteral("syncDialog.done"))->isEnabled() && waited.elapsed() < 30000)
                liveFor(50);
            const QString message = text(QStringLiteral("syncDialog.message"));
            std::cout << "[rig] measure attempt " << attempts.attempt() << ": " << message.toStdString() << std::endl;
            const QRegularExpressionMatch match = measured.match(message);
            if (match.hasMatch())
                n = match.captured(1).toInt();
            // Overwritten by each attempt, so after the loop it describes the measurement that is
            // used, and is later joined with the pass's own.
            disturbance = watch.seen();
            if (!attempts.again(n >= 0, disturbance, "the probe")) {
                RIG_SKIP_IF_STARVED(attempts);
                break;
            }
        }
        ASSERT_GE(n, 0) << "the probe never measured the rig";
        EXPECT_LE(n, 400);
        click(QStringLiteral("syncDialog.done"));
        runUntil([] { return true; });
        EXPECT_EQ(scope.prefs->getInt(QStringLiteral("demo.syncCompMs.v2.default")), n);
        EXPECT_EQ(scope.prefs->getBool(QStringLiteral("demo.syncCompCalibrated.v2.default")), true);
        // Fatal, because the pass below is meant to start from the measured value.
        ASSERT_EQ(state().m_syncCompMs, n);

        const Pass pass = recordOverBacking(demo, Path::native, log.lines);
        if (pass.starved)
            GTEST_SKIP() << "the rig was disturbed in every attempt";
        ASSERT_TRUE(pass.faithful);
        // The list still holds the lines of earlier rounds, so the last match is the one that
        // belongs to this pass.
        const QStringList trims = log.lines.filter(QStringLiteral("→ trim by measured "));
        ASSERT_FALSE(trims.isEmpty()) << "the pass measured no lag";
        const int l = QRegularExpression(QStringLiteral("→ trim by measured (\\d+)ms")).match(trims.last()).captured(1).toInt();
        std::cout << "[rig] probe " << n << " ms, pass lag " << l << " ms" << std::endl;
        const std::optional<qint64> refined = scope.prefs->getInt(QStringLiteral("demo.syncCompMs.v2.default"));
        // The old compensation weighs 60 percent and the new lag 40: 100 ms before and a lag of
        // 120 ms give 108 ms.
        const qint64 expected = std::lround(0.6 * pass.compBefore + 0.4 * l);
        // Both records are merged, so a disturbance in either the probe or the pass allows another
        // round.
        disturbance.underruns.insert(disturbance.underruns.end(), pass.disturbance.underruns.begin(),
                                     pass.disturbance.underruns.end());
        disturbance.captureLateMs = std::max(disturbance.captureLateMs, pass.disturbance.captureLateMs);
        // refined is an optional, so a preference that isn't set compares unequal and fails the
        // round.
        if (rounds.again(std::abs(l - n) <= 45 && refined == expected, disturbance, "the probe and the pass")) {
            demo->tracks.removeLast(); // the next round records afresh
            continue;
        }
        RIG_SKIP_IF_STARVED(rounds);
        // The conditions are checked again one by one, so that a last round that failed shows
        // which value was off.
        EXPECT_LE(std::abs(l - n), 45);
        EXPECT_EQ(refined, expected);
        EXPECT_EQ(scope.prefs->getBool(QStringLiteral("demo.syncCompCalibrated.v2.default")), true);
        return;
    }
}

// Plays two layers of different pitch with one soloed, records the sink's monitor and compares how
// strong each pitch is in the recording.
TEST_F(StudioRigTest, WithOneLayerSoloedOnlyItsToneIsHeard)
{
    ASSERT_EQ(s_rigError, "");
    // Only PulseAudio is allowed, because the monitor of a sink is recorded through that server.
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);
    std::shared_ptr<AudioMixer> rigEngine = sharedAudioMixer();
    if (!rigEngine->isRunning())
        rigEngine->start(PlaybackConfig{.bufferFrames = 4'096});
    ASSERT_TRUE(rigEngine->isRunning());

    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Tones"), {3000, 3000}, false);
    // Both tones fit whole cycles into a 100 ms window, 50 and 130 of them, so measuring one picks
    // up next to nothing of the other.
    const double freqs[] = {500.0, 1300.0};
    for (int i = 0; i < 2; ++i) {
        wavfiles::Samples samples(3 * 44100);
        for (std::size_t n = 0; n < samples.size(); ++n)
            samples[n] = std::int16_t(std::lround(0.25 * 32767 * std::sin(2 * M_PI * freqs[i] * double(n) / 44100.0)));
        wavfiles::writeWav((recordingsDir() + QLatin1Char('/') + demo->tracks[i]->fileName).toStdString(), samples);
    }
    StudioPlatform p = platform();
    DemoMixerPlatform m = DemoMixerPlatform::processWide();
    m.engine = rigEngine;
    m.ensureEngine = [rigEngine]() { return ensurePlaybackEngine(*rigEngine); };
    m.clock = &clock;
    m.tempFolder = [this] { return tempFolder; };
    p.makeMixer = [m] { return new DemoMixer(m); };
    openStudio(demo, p);
    // Index 1 is the second layer, the 1300 Hz one.
    click(QStringLiteral("layerCard.1.solo"));
    runUntil([] { return true; });

    rigtest::Tape tape(6.0, 44100);
    auto capture = rigtest::recordMonitor(*context, tape, 44100);
    ASSERT_TRUE(capture) << "the monitor does not record";
    // Recording runs before play is pressed, so the start of the sound isn't lost; the analysis
    // begins at this mark.
    const std::size_t start = tape.recorded();
    click(QStringLiteral("studio.play"));
    // Real audio with the studio's clock moved along in step.
    while (tape.recorded() < start + std::size_t(2.5 * 44100)) {
        clock.advance(10);
        runFor(10);
    }
    // Ends the capture, so the tape no longer grows while it is analysed.
    capture.reset();
    ASSERT_TRUE(mixer()->playing());
    // Where the tones play: the loudest 100 ms window of the soloed tone.
    double soloed = 0, muted = 0;
    // Windows of 4,410 frames advance by half their length. Taking the maximum ignores the silence
    // before the sound begins, and for the muted tone it means that even a short leak counts.
    for (std::size_t at = start; at + 4410 < tape.recorded(); at += 2205) {
        soloed = std::max(soloed, rigtest::amplitude(tape.data, 2, 0, at, 4410, 1300.0));
        muted = std::max(muted, rigtest::amplitude(tape.data, 2, 0, at, 4410, 500.0));
    }
    std::cout << "[rig] soloed 1300 Hz " << soloed << ", muted 500 Hz " << muted << std::endl;
    EXPECT_GT(soloed, 0.05);
    EXPECT_LT(muted, soloed / 100) << "the other layer is 40 dB down";
    // The same button stops playback; the wait keeps the test from ending while the mixer still
    // plays.
    click(QStringLiteral("studio.play"));
    runUntil([this] { return !mixer()->playing(); });
}

// Runs the probe without the take device: the pings go out through a media player on the shared
// mixer and come back through the microphone recorder.
TEST_F(StudioRigTest, TheFallbackProbeHearsItsPingsThroughTheMonitor)
{
    ASSERT_EQ(s_rigError, "");
    std::shared_ptr<AudioMixer> rigEngine = sharedAudioMixer();
    if (!rigEngine->isRunning())
        rigEngine->start(PlaybackConfig{.bufferFrames = 4'096});
    ASSERT_TRUE(rigEngine->isRunning());
    loadAll();
    StudioPlatform p = platform();
    // A real recorder and, below it, a real player are supplied, so the pings make the full trip
    // through the audio server.
    p.makeRecorder = [](Preferences& prefs) {
        return std::make_unique<AudioRecorderService>(std::make_shared<LinuxMicrophoneRecording>(), prefs);
    };
    p.makeMediaPlayer = [this, rigEngine] {
        return std::make_unique<MediaPlayer>(rigEngine, clock, MediaPlayer::EngineStart::OnPlay);
    };
    openStudio(addWavDemo(QStringLiteral("Probe"), {2000}), p);
    bool found = false;
    for (rigtest::RigAttempts attempts(3);;) {
        const rigtest::RigWatch watch;
        std::optional<ProbeResult> result;
        bool done = false;
        // The coroutine takes what it needs as parameters instead of captures, because captures
        // live in the lambda object and not in the coroutine's frame. finished is set after out,
        // so once done is seen the result is complete.
        auto probe = [](DemoStudioState& s, std::optional<ProbeResult>& out, bool& finished) -> QCoro::Task<> {
            QCoro::Task<std::optional<ProbeResult>> running = StudioLatencyProbe::run(s);
            out = co_await std::move(running);
            finished = true;
        };
        fireAndForget(probe(state(), result, done));
        QElapsedTimer waited;
        waited.start();
        // The probe only moves on while the event loop turns, and its waits on the studio's clock
        // need that clock advanced too.
        while (!done && waited.elapsed() < 30000) {
            clock.advance(10);
            runFor(10);
        }
        ASSERT_TRUE(done);
        std::cout << "[rig] probe attempt " << attempts.attempt() << ": "
                  << (result ? QStringLiteral("%1 ms over %2 pings").arg(result->compMs).arg(result->matched)
                             : QStringLiteral("nothing"))
                         .toStdString()
                  << std::endl;
        // Three matched pings are the least accepted; an empty result counts as not found.
        found = result && result->matched >= 3;
        if (attempts.again(found, watch.seen(), "the fallback probe"))
            continue;
        RIG_SKIP_IF_STARVED(attempts);
        // result may be empty when nothing was found, so it is read only in this case.
        if (found) {
            EXPECT_GE(result->compMs, 0);
            EXPECT_LE(result->compMs, 400);
        }
        break;
    }
    EXPECT_TRUE(found) << "the fallback probe never heard three pings";
    // The probe has to remove its temporary sound file by the time it finishes.
    EXPECT_FALSE(QFile::exists(QDir(tempFolder).filePath(QStringLiteral("latency_probe.wav"))));
}

} // namespace
