// Live practice on the real microphone facility and playback engine, through the private
// PulseAudio server of tools/audio-rig: the practice click plays into the null sink and a live
// take records the sink's monitor, so the kept take holds the clicks one beat apart.

#include "../studio_fixture.h"

#include "core/audio/wav_format.h"
#include "core/screen_wake.h"
#include "features/metronome/click_track.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/practice/screens/live_practice_screen.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "setlist/stage_fakes.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/heard_clicks.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace {

// Positions and gaps are counted in frames at 44,100 per second. At 120 BPM a beat lasts half a
// second, so kBeat is 22,050 frames.
constexpr int kRate = 44'100;
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
constexpr std::int64_t kTolerance = 44;   // 1 ms

// The take's clicks; what the rig went through while it recorded them.
struct LiveTake {
    // recordTake overwrites these fields on each attempt. The grid is filled last, so it may be
    // dereferenced only after a recordTake that ran to its end.
    std::vector<rigtest::ClickOnset> onsets;
    rigtest::Disturbance disturbance;
    std::optional<rigtest::ClickGrid> grid;
};

class LivePracticeRig : public ::testing::Test
{
protected:
    // Runs once for the suite. The error text is kept so that each SetUp can fail on it before it
    // builds any window or route; an empty text means the rig is ready.
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        AudioRecorderService::resetProcessStateForTest();
        ScreenWake::resetForTest();
        setReducedMotion(true);
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        new SnackBarHost(&window);
        // A plain page lies at the bottom of the stack, so popUntilFirst in TearDown and maybePop
        // in recordTake have something to return to.
        navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
        window.show();
        QDir().mkpath(home.dataDir());
        await(scope.performances().load());
    }

    void TearDown() override
    {
        navigator->popUntilFirst();
        // The predicate never holds, so this is a plain wait of 300 ms after the pages are popped.
        rigtest::waitFor([] { return false; }, 300ms);
        // The sweep must have ended before the process state is reset, or it could still be
        // running while the next test sets up.
        AudioRecorderService::detourSweep().waitForFinished();
        AudioRecorderService::resetProcessStateForTest();
    }

    // Looks only inside `in`: an earlier attempt's page may still be waiting for deletion.
    static void click(const QWidget* in, const QString& name)
    {
        // A missing button ends only this helper, not its caller; the test notices through
        // HasFatalFailure.
        auto* button = in->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    // Records a take over the practice click on a fresh project.
    void recordTake(LiveTake& live);

    static inline std::string s_rigError;
    // The members are built in this order and destroyed in reverse: the scope needs the folder
    // that home provides, and the window goes, with the pages in it, before the scope those pages
    // were built over.
    TempHome home;
    StudioTestScope scope{home.dataDir(), Clock::instance()};
    QWidget window;
    Navigator* navigator = nullptr;
};

TEST_F(LivePracticeRig, ATakeRecordedWithTheClickHoldsItsBeatsOneBeatApart)
{
    LiveTake live;
    // The loop has no condition of its own. It ends by the return after a fatal failure or by the
    // break once again() answers false.
    for (rigtest::RigAttempts attempts(5);;) {
        recordTake(live);
        if (HasFatalFailure())
            return;
        // Four onsets give three gaps to judge. The size is tested first, so a take with too few
        // clicks counts as not held whatever its grid says.
        const bool held = live.onsets.size() >= 4 && live.grid->gapsHold();
        if (!attempts.again(held, live.disturbance, "the live take")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }
    const auto& onsets = live.onsets;
    ASSERT_GE(onsets.size(), 4u) << "clicks found in the take: " << onsets.size();
    // Gap k lies between clicks k - 1 and k, so the count starts at 1. A gap for which the grid
    // gives no error is passed over. An error of 30 frames means clicks 22,080 apart and passes;
    // 50 means 22,100 and fails.
    for (std::size_t k = 1; k < onsets.size(); ++k) {
        if (const std::optional<std::int64_t> error = live.grid->gapError(k)) {
            EXPECT_LE(std::abs(*error), kTolerance) << "clicks " << k - 1 << " and " << k << " are " << *error + kBeat
                                                    << " apart";
        }
    }
    std::cout << "live take at 120 BPM: " << onsets.size() << " clicks, worst gap error " << live.grid->worstGapError()
              << " frames\n";
}

// Works the page through its buttons: start the click, record, stop, save at the prompt. It then
// reads the stored file back and measures that, so the whole path to disk is covered.
void LivePracticeRig::recordTake(LiveTake& live)
{
    // Each attempt gets its own project, which is why the wait for exactly one take below also
    // holds on a repeat.
    ProjectPtr project = await(scope.performances().createProject(QStringLiteral("Night Drive"), QStringLiteral("Hello road")));
    project->bpm = 120;
    await(scope.performances().saveProject(project));

    LivePracticeParts parts;
    parts.capture = std::make_shared<LinuxMicrophoneRecording>();
    parts.ticker = []() { return std::make_unique<stagetest::FakeTicker>(); };
    auto* page = new LivePracticeScreen(scope, project->id, std::move(parts));
    navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("livePractice")));
    ASSERT_TRUE(rigtest::waitFor([&] { return page->metronome().isReady(); }, 20s)) << "the click never loaded";
    // The watch starts once the click has loaded and is read right after the stop, so trouble on
    // the rig during loading or saving is not held against the take.
    const rigtest::RigWatch watch;
    click(page, QStringLiteral("livePractice.metronome.toggle"));
    // Gives the click a second to get going, so that it is already sounding when the recording
    // starts.
    rigtest::waitFor([] { return false; }, 1000ms);
    click(page, QStringLiteral("livePractice.record"));
    ASSERT_TRUE(rigtest::waitFor([&] { return page->isRecording(); }, 20s));
    // Three seconds at two beats a second hold about six clicks, which leaves room above the four
    // the test asks for.
    rigtest::waitFor([] { return false; }, 3000ms);
    click(page, QStringLiteral("livePractice.record"));
    live.disturbance = watch.seen();
    ASSERT_TRUE(rigtest::waitFor([&] { return window.findChild<QWidget*>(QStringLiteral("savePrompt")) != nullptr; }, 20s));
    click(&window, QStringLiteral("savePrompt.save"));
    // The save finishes some time after the prompt's button is pressed, so the take is read only
    // once the project lists it.
    ASSERT_TRUE(rigtest::waitFor([&] { return scope.performances().byId(project->id)->takes.size() == 1; }, 20s));

    const AudioAttachment take = scope.performances().byId(project->id)->takes.first();
    EXPECT_TRUE(take.fileName.startsWith(QStringLiteral("take_")) && take.fileName.endsWith(QStringLiteral(".wav")));
    QFile file(await(scope.audioStorage().resolve(take.fileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::optional<WavData> wav =
        parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    ASSERT_TRUE(wav && wav->channels == 1 && wav->sampleRate == kRate);
    // Two bytes make one sample, low byte first. The bytes 0x00 0x40 give 0x4000, or 16,384, which
    // becomes 0.5; the cast to 16 bits restores the sign of negative samples.
    std::vector<float> mono(wav->pcm.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = float(std::int16_t(wav->pcm[2 * i] | (wav->pcm[2 * i + 1] << 8))) / 32768.0f;

    live.onsets = rigtest::woodblockOnsets(mono, 0, mono.size());
    // The take may begin inside a click; that one has no clean onset.
    std::erase_if(live.onsets, [](const rigtest::ClickOnset& o) { return o.frame < 600; });
    std::vector<std::int64_t> frames;
    for (const rigtest::ClickOnset& o : live.onsets)
        frames.push_back(o.frame);
    // emplace replaces the grid of an earlier attempt. The frames are moved out here, while
    // live.onsets keeps its own copy for the test.
    live.grid.emplace(std::move(frames), kBeat, kTolerance, live.disturbance.moves());
    // The next attempt starts on a fresh page with this one, its click and its prompt gone. The page
    // refuses to close while it still saves the take.
    const QPointer<LivePracticeScreen> closed(page);
    // The pop is tried again until the page is deleted, which the QPointer shows by turning null.
    // The check of the top route keeps a repeated try from popping the page underneath while the
    // deletion is still pending.
    ASSERT_TRUE(rigtest::runUntil([&] {
        if (closed && navigator->top() == Route::of(closed.data()))
            navigator->maybePop();
        return closed.isNull();
    })) << "the page stayed after it was closed";
}

} // namespace
