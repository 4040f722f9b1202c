/*
 * Runs whole recording passes in the studio, from an armed layer to the saved take. Classic passes
 * use the fake microphone, and native ones a fake take library whose answers come from a script
 * shared with the test. A test opens a demo, arms a layer, records, moves the clock and stops,
 * then checks the state, the tracks, the log and the calls the library received. The scripted lag
 * has to be set before stop(), because the take is analysed while it is being saved.
 */
#include "studio_host.h"

#include "../practice_engine/fake_take_library.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/engine/take_log_sink.h"
#include "services/audio_recorder_service.h"
#include "platform/native_library.h"
#include "support/await.h"
#include "support/fake_library_script.h"

#include "build_tree.h"

#include <QStringList>

namespace {

// Acts as the take log for as long as it lives and clears the sink in its destructor, so no
// pointer to a dead object stays behind. The "[tag] text" form lets a test search for the tag as
// well, as in "[demo] measured".
class LogLines : public TakeLogSink
{
public:
    LogLines() { TakeLogSink::setForTest(this); }
    ~LogLines() override { TakeLogSink::setForTest(nullptr); }
    void log(const QString& tag, const QString& text) override { lines << QStringLiteral("[%1] %2").arg(tag, text); }
    bool has(const QString& part) const
    {
        return std::any_of(lines.begin(), lines.end(), [&part](const QString& l) { return l.contains(part); });
    }
    QStringList lines;
};

class RecordingPassTest : public StudioHostTest
{
protected:
    // The order matters: the path has to lead to the fake before availability is asked for again,
    // and the script pointer reaches into that library. Assigning a fresh FakeTakeScript drops the
    // calls and results of the previous test.
    RecordingPassTest()
    {
        native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH));
        TakeAligner::resetAvailabilityForTest();
        script = &fakeLibraryScript<FakeTakeScript>(FAKE_TAKE_PATH, kFakeTakeScriptExport);
        *script = FakeTakeScript{};
    }
    // The path override and the aligner's availability belong to the whole process and would
    // otherwise carry over into later tests.
    ~RecordingPassTest() override
    {
        native_library::setPathOverride(QString());
        TakeAligner::resetAvailabilityForTest();
    }
    StudioPlatform nativePlatform()
    {
        StudioPlatform p = platform();
        // Only the engine loader is replaced. It runs the real tryLoad(), which finds the fake
        // library through the path override.
        p.loadNativeEngine = [] { return NativeTakeEngine::tryLoad(); };
        return p;
    }
    void open(const ProjectPtr& demo, bool native)
    {
        openStudio(demo, native ? nativePlatform() : platform());
    }
    // Arms by writing the state rather than through the chooser. The rebuild is needed to show the
    // armed bar, whose button record() clicks.
    void arm(const QString& name, qint64 punchInMs = 0)
    {
        state().m_armedName = name;
        state().m_punchInMs = punchInMs;
        state().rebuild();
        runUntil([] { return true; });
    }
    void record()
    {
        click(QStringLiteral("armedBar.record"));
        // Ends when recording starts or when preparing is over without it, so a cancelled take
        // does not hang the wait. A test therefore has to check m_recording itself.
        runUntil([this] { return state().m_recording || !state().m_preparing; });
    }
    void stop()
    {
        // Stops through the transport's own callback and then waits out the saving, after which
        // the tracks, trim and log are final.
        ASSERT_TRUE(host->transport->value() && host->transport->value()->onStop);
        host->transport->value()->onStop();
        ASSERT_TRUE(runUntil([this] { return !state().m_recording && !state().m_saving; }));
    }
    // The lag is given in frames at 44100 Hz: 5751 frames are 130.4 ms. With ok false the score
    // falls to 1.2, which the studio treats as no confident lag.
    void analysis(qint64 lagFrames, bool ok)
    {
        script->result.lagFrames = lagFrames;
        script->result.sampleRate = 44100;
        script->result.ok = ok ? 1 : 0;
        script->result.score = ok ? 9.0 : 1.2;
        script->analyzeResult = 0;
    }
    // What the take device would have written.
    void engineWritesTake()
    {
        // m_takePath is set only once a pass has begun, so call this between record() and stop().
        wavfiles::writeWav(state().m_takePath->toStdString(), wavfiles::Samples(44100, 1000));
    }
    bool called(const char* name) const
    {
        return std::find(script->calls.begin(), script->calls.end(), std::string(name)) != script->calls.end();
    }

    FakeTakeScript* script = nullptr;
    LogLines log;
};

TEST_F(RecordingPassTest, AFirstLayerRecordsAloneAndIsSavedAtTheSongsStart)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Alone"));
    open(demo, false);
    arm(QStringLiteral("Guitar"));
    record();
    ASSERT_TRUE(state().m_recording);
    // With no other layer there is no backing mix, so there is no delay against it to trim away.
    EXPECT_EQ(state().m_trimHeadMs, 0);
    EXPECT_FALSE(state().m_passMixPath.has_value());
    EXPECT_FALSE(state().armed());
    EXPECT_TRUE(state().m_takePath->endsWith(QStringLiteral(".wav")));
    EXPECT_TRUE(QFileInfo(*state().m_takePath).fileName().startsWith(QStringLiteral("demo_")));
    advance(1000);
    stop();
    ASSERT_EQ(demo->tracks.size(), 1);
    const DemoTrack& layer = *demo->tracks[0];
    EXPECT_EQ(layer.name, QStringLiteral("Guitar"));
    EXPECT_EQ(layer.offsetMs, 0);
    EXPECT_DOUBLE_EQ(layer.volume, 0.85);
    EXPECT_GT(layer.durationMs, 0);
    EXPECT_TRUE(QFile::exists(recordingsDir() + QLatin1Char('/') + layer.fileName));
    EXPECT_FALSE(called("ta_analyze")) << "no backing: nothing to align against";
    EXPECT_EQ(snackText(), QStringLiteral("“Guitar” saved — record the next layer or play the mix."));
    await(scope.performanceController->settleWrites());
    EXPECT_TRUE(readStore(QStringLiteral("performances.json")).contains(layer.fileName.toUtf8()));
}

// With its only other layer muted and no click there is nothing to play along to, and the take is
// cancelled before the microphone is asked to start.
TEST_F(RecordingPassTest, EveryOtherLayerMutedWithoutAClickCancelsTheTake)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Muted"), {3000});
    demo->tracks[0]->muted = true;
    open(demo, false);
    arm(QStringLiteral("Vocals"));
    record();
    EXPECT_FALSE(state().m_recording);
    EXPECT_FALSE(state().m_preparing);
    EXPECT_EQ(snackText(),
        QStringLiteral("Couldn’t build the backing mix — take cancelled. Check the layers’ audio and try again."));
    EXPECT_EQ(state().m_armedName, QStringLiteral("Vocals")) << "still armed";
    EXPECT_TRUE(microphone->calls().filter(QStringLiteral("startRecording")).isEmpty());
}

TEST_F(RecordingPassTest, AMicrophoneThatCannotStartLeavesTheLayerArmed)
{
    loadAll();
    open(addDemo(QStringLiteral("NoMic")), false);
    arm(QStringLiteral("Vocals"));
    // Five refusals rather than one, so that a second attempt to start would be refused as well.
    microphone->refuseNextRecordings(5, QStringLiteral("device busy"));
    record();
    EXPECT_FALSE(state().m_recording);
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(state().m_armedName, QStringLiteral("Vocals"));
}

TEST_F(RecordingPassTest, ANativeLagMeasuredWithConfidenceTrimsTheTakeAndCalibratesTheRoute)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Native"), {5000});
    open(demo, true);
    ASSERT_NE(state().m_nativeEngine, nullptr);
    // 5751 / 44.1 = 130.4 ms, which is rounded to 130 for the trim and for the stored compensation
    // of the route.
    analysis(5751, true);
    // No take file is written in this test, so the length has to come from the engine's answer to
    // stop.
    script->stopResult = 3000;
    arm(QStringLiteral("Vocals"));
    record();
    ASSERT_TRUE(state().m_recording);
    EXPECT_TRUE(state().m_passNative);
    // 90 + 0 − 0 = 90, from the default compensation. The confident measurement replaces it after
    // the stop.
    EXPECT_EQ(state().m_trimHeadMs, 90) << "compensation + lead-in − punch-in until measured";
    // The expected text ends at "backend=" so that the test does not depend on which backend is
    // reported.
    EXPECT_TRUE(log.has(QStringLiteral("native take: trimHead=90ms (route=default, comp=90, calibrated=false, lead=0, punch=0, "
                                       "backing=true, backend=")));
    advance(200);
    stop();
    EXPECT_TRUE(log.has(QStringLiteral("[demo] measured lag=130.4ms")));
    EXPECT_TRUE(log.has(QStringLiteral("trim by measured 130ms")));
    EXPECT_EQ(state().m_trimHeadMs, 130);
    EXPECT_EQ(state().m_syncCompMs, 130);
    EXPECT_TRUE(state().m_syncCalibrated);
    EXPECT_EQ(scope.prefs->getInt(QStringLiteral("demo.syncCompMs.v2.default")), 130);
    // A native pass looks for the lag between 0 and 400 ms; a classic one has a wider window, from
    // -100 to 2000 ms.
    EXPECT_EQ(script->lastMinLagMs, 0);
    EXPECT_EQ(script->lastMaxLagMs, 400);
    ASSERT_EQ(demo->tracks.size(), 2);
    EXPECT_EQ(demo->tracks[1]->durationMs, 3000) << "the engine's length when the take cannot be aligned";
}

TEST_F(RecordingPassTest, TheNativePollMovesTheTimelineAndTheMeterWithTheDevice)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Poll"), {8000});
    open(demo, true);
    arm(QStringLiteral("Vocals"));
    record();
    ASSERT_TRUE(state().m_passNative);
    std::vector<double> levels;
    QObject::connect(state().m_recorder.get(), &AudioRecorderService::levels, [&levels](double v) { levels.push_back(v); });
    // The playhead is worked out from frames, so the rate has to be scripted along with them: 2 ×
    // 44100 frames at 44100 Hz are 2000 ms.
    script->state.sampleRate = 44100;
    script->state.recording = 1;
    script->state.playedFrames = 2 * 44100;
    script->state.inputPeak = 0.42;
    advance(60);
    // Two seconds played, less the uncalibrated 50-ms playhead offset.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(mixer()->playhead()).count(), 1950);
    // Guards levels.back(), which must not be called on an empty vector.
    ASSERT_FALSE(levels.empty());
    EXPECT_DOUBLE_EQ(levels.back(), 0.42);
    advance(400);
    EXPECT_EQ(host->transport->value()->elapsed, std::chrono::milliseconds(400));
    stop();
}

TEST_F(RecordingPassTest, ANativePunchInWithoutAConfidentLagTrimsByTheStoredCompensation)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Punch"), {20'000});
    open(demo, true);
    // An unsure analysis: its lag of 0 must not be used, and the stored compensation takes its
    // place.
    analysis(0, false);
    state().m_cleanBleed = true;
    arm(QStringLiteral("Vocals"), 10'000);
    record();
    ASSERT_TRUE(state().m_recording);
    EXPECT_EQ(script->lastOffsetMs, 10'000);
    // The fake engine writes no file of its own, and cleaning needs a take to work on.
    engineWritesTake();
    stop();
    // 90 + 0 − 10000 = -9910. A negative head means that the take starts that much later than the
    // song.
    EXPECT_EQ(state().m_trimHeadMs, -9'910);
    EXPECT_TRUE(log.has(QStringLiteral("no confident lag (conf 1.2) — trimming by stored comp=90 (route=default)")))
        << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(called("ta_clean")) << "a native pass is cleaned even without a measurement";
    EXPECT_EQ(script->lastLagFrames, 3969) << "round(90 × 44.1)";
    EXPECT_EQ(script->lastSkipMs, 10'000);
    // The punch-in is used up by the pass, so the next layer starts from zero again.
    EXPECT_EQ(state().m_punchInMs, 0);
}

TEST_F(RecordingPassTest, AClassicPassWithoutAConfidentLagIsNotCleaned)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Classic"), {4000});
    open(demo, false);
    analysis(0, false);
    state().m_cleanBleed = true;
    arm(QStringLiteral("Vocals"));
    record();
    ASSERT_TRUE(state().m_recording);
    EXPECT_FALSE(state().m_passNative);
    EXPECT_TRUE(state().m_passCleanBleed);
    EXPECT_EQ(snackText(), QStringLiteral("Recording on speakers — the backing is cleaned off your take afterwards. "
                                          "Headphones are still cleanest."));
    advance(1000);
    stop();
    // A classic pass has no fallback here: without a measured lag the cleaning is skipped, whereas
    // a native pass goes by the stored compensation.
    EXPECT_TRUE(log.has(QStringLiteral("clean skipped — no lag (classic, low conf)")));
    EXPECT_FALSE(called("ta_clean"));
    EXPECT_EQ(script->lastMinLagMs, -100);
    EXPECT_EQ(script->lastMaxLagMs, 2000);
}

TEST_F(RecordingPassTest, ReRecordingReplacesTheAudioKeepsTheOldTakeAndPutsTheLayerAtZero)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Again"), {3000});
    const TrackPtr layer = demo->tracks[0];
    layer->offsetMs = 250;
    // Copied now, because re-recording changes the file name on this same track object.
    const QString before = layer->fileName;
    open(demo, false);
    // Set before arm(), whose rebuild then shows the layer as the one being re-recorded.
    state().m_armedTarget = layer;
    arm(layer->name);
    record();
    ASSERT_TRUE(state().m_recording);
    EXPECT_TRUE(host->transport->value()->reRecording);
    stop();
    ASSERT_EQ(demo->tracks.size(), 1);
    EXPECT_NE(layer->fileName, before);
    EXPECT_EQ(layer->previousTakes, QStringList{before});
    EXPECT_EQ(layer->offsetMs, 0);
}

TEST_F(RecordingPassTest, AClickWithNoOtherLayerRecordsOverALongGuide)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Click"));
    open(demo, false);
    state().m_clickTrack = true;
    arm(QStringLiteral("Vocals"));
    record();
    ASSERT_TRUE(state().m_recording);
    ASSERT_TRUE(state().m_passClickPath.has_value());
    // 480,000 ms × 44.1 frames × 2 bytes = 42,336,000 bytes, the least size of 480 s of 16-bit
    // mono sound.
    EXPECT_GE(QFileInfo(*state().m_passClickPath).size(), qint64(480'000) * 441 / 10 * 2) << "the click covers 480 s";
    stop();
}

} // namespace
