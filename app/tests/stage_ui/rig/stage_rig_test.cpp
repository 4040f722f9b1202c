// The stage's sound on the private PulseAudio server of tools/audio-rig, over the real playback
// engine: the stage metronome is heard in the sink's monitor, and a WAV recorded from the rig's
// source, added to a gig row in the live performance sheet, plays through its tile at its length.

#include "../../gigs_ui/gigs_fixture.h"
#include "../../setlist/stage_fakes.h"

#include "core/audio/wav_format.h"
#include "core/screen_wake.h"
#include "features/metronome/click_track.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/setlist/screens/live_performance_sheet.h"
#include "features/setlist/screens/performance_screen.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/heard_clicks.h"
#include "support/temp_home.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace std::chrono_literals;

namespace {

// Both recording and playback are counted in frames at this rate, so a duration in milliseconds is
// frames * 1000 / 44100.
constexpr int kRate = 44'100;
// Two beats a second put 22050 frames between clicks.
constexpr std::int64_t kBeat = kRate / 2;  // 120 BPM
constexpr std::int64_t kTolerance = 220;   // 5 ms

// The first and one-past-the-last frame of mono[from, to) louder than 0.05, in windows of 5 ms.
std::pair<std::size_t, std::size_t> loudSpan(const std::vector<float>& mono, std::size_t from, std::size_t to)
{
    // Integer division gives 220 frames. A remainder shorter than a window at the end of the range
    // is left unmeasured.
    constexpr std::size_t window = kRate / 200;
    // The span starts inside out, so with no loud window the result is {to, from}. Callers check
    // start < end to tell silence from sound.
    std::size_t first = to, last = from;
    for (std::size_t w = from; w + window <= to; w += window) {
        double sum = 0;
        for (std::size_t f = w; f < w + window; ++f)
            sum += double(mono[f]) * mono[f];
        // This is the RMS of the window. A sine at half of full scale has an RMS of about 0.35,
        // well above the limit, while a single stray sample hardly moves it.
        if (std::sqrt(sum / window) > 0.05) {
            // Windows come in rising order, so the first loud one settles the start and each later
            // one pushes the end on. A quiet gap between two loud windows counts as part of the
            // span.
            first = std::min(first, w);
            last = w + window;
        }
    }
    return {first, last};
}

class StageRig : public ::testing::Test
{
protected:
    // The rig is set up once for the suite. Its error text is kept so that SetUp can stop each
    // test with it.
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        ScreenWake::resetForTest();
        setReducedMotion(true);
        QDir().mkpath(home.dataDir());
        scope.plugins.add<PlaybackEngine>(QStringLiteral("audio playback"), mixer);
        await(ensurePlaybackEngine(*mixer));
        await(scope.setlistController->load());
        // The factory is static and outlives the test, so TearDown takes it away again.
        PerformanceScreen::setTickerFactory([] { return std::make_unique<stagetest::FakeTicker>(); });
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        new SnackBarHost(&window);
        first = new QWidget;
        navigator->pushRoute(new Route(RouteKind::page, first, QStringLiteral("first")));
        window.show();
        // The backend list holds PulseAudio alone, so the context cannot fall back to another
        // sound system that the rig does not listen to.
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);
    }

    void TearDown() override
    {
        navigator->popUntilFirst();
        // The condition is never true, which makes waitFor a plain pause of 300 ms after the pages
        // are popped. The same idiom serves as a pause in the tests below.
        rigtest::waitFor([] { return false; }, 300ms);
        PerformanceScreen::setTickerFactory(nullptr);
        // Awaited here because the scope and the temporary home are destroyed only after TearDown
        // returns.
        await(scope.setlistController->settleWrites());
    }

    // Saves the song and returns the one the controller holds under its id, not the local object.
    // An empty bpm leaves the song without a tempo.
    std::shared_ptr<Song> addSong(const QString& title, std::optional<qint64> bpm)
    {
        auto song = std::make_shared<Song>(Song{.title = title, .lyrics = QStringLiteral("[G]Harbour lights are [C]burning")});
        song->bpm = bpm;
        await(scope.setlistController->saveSong(song));
        return scope.setlistController->songById(song->id);
    }
    // A missing button ends only this helper, not the calling test, so a caller that depends on
    // the press has to look at HasFatalFailure or at the effect.
    void click(QWidget* in, const QString& name)
    {
        auto* button = in->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    static inline std::string s_rigError;
    // Declaration order matters: scope is built from home's path, and destruction runs backwards,
    // so the window and its child widgets go before the context, the mixer, the scope and the
    // home.
    TempHome home;
    GigsTestScope scope{home.dataDir(), Clock::instance()};
    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    std::unique_ptr<audio_io::Context> context;
    QWidget window;
    Navigator* navigator = nullptr;
    QWidget* first = nullptr;
};

} // namespace

TEST_F(StageRig, TheStageMetronomeAt120BpmIsHeardEveryHalfSecondUntilPressedAgain)
{
    const auto song = addSong(QStringLiteral("Harbour Lights"), 120);
    auto* stage = new PerformanceScreen(scope, song, nullptr, false, {});
    navigator->pushRoute(new Route(RouteKind::page, stage, QStringLiteral("stageView")));
    // The press comes only after the click has loaded, so loading time does not eat into the
    // clicks counted below.
    ASSERT_TRUE(rigtest::waitFor([&] { return stage->metronome().isReady(); }, 20s)) << "the click never loaded";

    rigtest::HeardClicks heard;
    // Sound timing can be upset by a busy machine, so a bad measurement may be repeated. The loop
    // itself only decides whether to listen again; the expectations after it judge the last
    // attempt.
    for (rigtest::RigAttempts attempts(5);;) {
        heard = {};
        // The first callback presses the button to start the metronome and the second presses the
        // same button to stop it, after checking that it was running in between.
        rigtest::hearClicks(heard, *context, 5.0, kBeat, kTolerance, [&] { click(stage, QStringLiteral("stage.metronome")); },
                            [&] {
                                EXPECT_TRUE(stage->metronome().isRunning());
                                click(stage, QStringLiteral("stage.metronome"));
                            });
        // A fatal failure inside the callbacks returns only from them, so the test has to leave
        // here itself.
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(stage->metronome().isRunning());
        // Ten clicks fit into five seconds at 120 BPM, and 8 to 11 leaves room at both edges. The
        // result is kept in a bool so that a poor attempt does not yet fail the test.
        const bool held = heard.onsets.size() >= 8 && heard.onsets.size() <= 11 && heard.grid.gapsHold()
            && heard.afterStop <= 1 && heard.tailSilent();
        if (!attempts.again(held, heard.disturbance, "the stage metronome's clicks")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }

    const auto& onsets = heard.onsets;
    ASSERT_GE(onsets.size(), 8u) << "clicks heard: " << onsets.size();
    EXPECT_LE(onsets.size(), 11u);
    for (std::size_t k = 1; k < onsets.size(); ++k) {
        // Gap k lies between clicks k - 1 and k. A gap without an error value is passed over. The
        // message adds kBeat back to show the gap itself: an error of 300 prints as 22350 frames.
        if (const std::optional<std::int64_t> error = heard.grid.gapError(k)) {
            EXPECT_LE(std::abs(*error), kTolerance) << "clicks " << k - 1 << " and " << k << " are " << *error + kBeat
                                                    << " apart";
        }
    }
    std::cout << "stage metronome at 120 BPM: " << onsets.size() << " clicks, worst gap error "
              << heard.grid.worstGapError() << " frames\n";
    // After the second press at most the click on its way, then silence.
    rigtest::expectSilenceAfterStop(heard);
}

TEST_F(StageRig, AWavRecordedFromTheRigAddedToAGigRowPlaysThroughItsTileAtItsLength)
{
    // A 2 s tone between pauses, played into the sink and recorded from its monitor.
    const QString tone = home.path() + QStringLiteral("/tone.wav");
    QProcess sox;
    // The padding puts half a second of silence on both sides, making a file of 3 s, so both edges
    // of the tone lie inside the recording and loudSpan can find them.
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                         QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                                         QStringLiteral("16"), tone, QStringLiteral("synth"), QStringLiteral("2.0"),
                                         QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                                         QStringLiteral("0.5"), QStringLiteral("pad"), QStringLiteral("0.5"),
                                         QStringLiteral("0.5")});
    ASSERT_TRUE(sox.waitForFinished(30'000) && sox.exitCode() == 0) << "sox failed";
    // The tape has to hold the 3 s file, the player's start and the pause after it.
    rigtest::Tape source(12.0, kRate);
    auto monitor = rigtest::recordMonitor(*context, source, kRate);
    ASSERT_TRUE(monitor) << "the monitor does not record";
    // Marked once the monitor is running and before the player starts, so the whole tone falls
    // between from and to.
    const std::size_t from = source.recorded();
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(player.waitForStarted(10'000));
    ASSERT_TRUE(rigtest::waitFor([&] { return player.state() == QProcess::NotRunning; }, 30s));
    ASSERT_EQ(player.exitCode(), 0) << "paplay failed";
    // The last of the sound may reach the monitor after the player has exited, so the end is
    // marked half a second later.
    rigtest::waitFor([] { return false; }, 500ms);
    const std::size_t to = source.recorded();
    monitor.reset();
    std::vector<std::int16_t> samples;
    // The tape interleaves two channels, so frame n sits at 2n and 2n + 1, and both are copied.
    // Clamping keeps a sample beyond full scale from overflowing 16 bits; 0.5 becomes 16384.
    for (std::size_t i = 2 * from; i < 2 * to; ++i)
        samples.push_back(std::int16_t(std::lround(std::clamp(source.data[i], -1.0f, 1.0f) * 32767.0f)));
    const std::vector<std::uint8_t> wav = buildWav(kRate, 2, std::span<const std::int16_t>(samples));
    const QString recorded = home.path() + QStringLiteral("/desk.wav");
    {
        // The inner block closes the file, and so flushes it, before the app opens it.
        QFile file(recorded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(wav.data()), qint64(wav.size()));
    }
    // The file's length includes the silence around the tone: 154350 frames would be 3500 ms. The
    // tile's duration is compared with this, and the heard sound with toneMs.
    const qint64 fileMs = qint64(to - from) * 1000 / kRate;
    const auto [toneStart, toneEnd] = loudSpan(source.left(to), from, to);
    ASSERT_LT(toneStart, toneEnd) << "the tone was not recorded";
    const double toneMs = double(toneEnd - toneStart) * 1000.0 / kRate;

    // Added to the row in the live sheet, as a user adds the night's recording.
    const auto song = addSong(QStringLiteral("Harbour Lights"), std::nullopt);
    auto gig = await(scope.setlistController->createSetlist(QStringLiteral("Friday")));
    await(scope.setlistController->insertItem(gig, 0, SetlistItem{.songId = song->id}));
    // Not awaited, since the test has to go on while the sheet is open.
    fireAndForget(showLivePerformanceSheet(first, scope, gig->id, 0, song->title));
    rigtest::waitFor([] { return false; }, 200ms);
    // The path is queued before the press that makes the sheet ask for a file.
    scope.files->queueOpen({recorded});
    click(&window, QStringLiteral("liveSheet.add"));
    AudioPlayerTile* tile = nullptr;
    // The tile is looked up again on each poll, because it appears only after the file has been
    // added and may not be resolved at first.
    ASSERT_TRUE(rigtest::waitFor([&] {
        tile = window.findChild<AudioPlayerTile*>();
        return tile && tile->isResolved();
    }, 20s)) << "the recording never reached its row";
    ASSERT_EQ(scope.setlistController->setlistById(gig->id)->items.first().liveRecordings.size(), 1);

    // The tile's playback heard from the sink's monitor: its loud span is the recorded tone's.
    double heardMs = 0;
    for (rigtest::RigAttempts attempts(5);;) {
        // Each attempt gets a fresh tape. It is declared before the recorder and the watch that
        // use it, so it outlives them even when an assertion returns early.
        auto heard = std::make_unique<rigtest::Tape>(20.0, kRate);
        auto listening = rigtest::recordMonitor(*context, *heard, kRate);
        ASSERT_TRUE(listening) << "the monitor does not record";
        const rigtest::RigWatch watch(&heard->clock);
        const std::size_t playFrom = heard->recorded();
        await(tile->toggle());
        // Waiting for the start first is essential: without it the next wait could succeed before
        // playback had begun.
        ASSERT_TRUE(rigtest::waitFor([&] { return tile->isPlaying(); }, 10s));
        ASSERT_TRUE(rigtest::waitFor([&] { return !tile->isPlaying(); }, 20s)) << "the tile never finished";
        rigtest::waitFor([] { return false; }, 300ms);
        const std::size_t playTo = heard->recorded();
        listening.reset();
        const auto [heardStart, heardEnd] = loudSpan(heard->left(playTo), playFrom, playTo);
        ASSERT_LT(heardStart, heardEnd) << "the recording was not heard";
        heardMs = double(heardEnd - heardStart) * 1000.0 / kRate;
        // Only lengths are compared, so a late start of playback does no harm. The 20 ms allowed
        // are about four of loudSpan's windows.
        if (!attempts.again(std::abs(heardMs - toneMs) <= 20.0, watch.seen(), "the tile's playback")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }

    EXPECT_NEAR(double(tile->durationMs()), double(fileMs), 50.0);
    EXPECT_NEAR(heardMs, toneMs, 20.0);
    std::cout << "live recording: file " << fileMs << " ms, tile " << tile->durationMs() << " ms; tone recorded "
              << toneMs << " ms, heard " << heardMs << " ms\n";
}
