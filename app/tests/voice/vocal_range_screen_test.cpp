/*
 * Drives the vocal range page from opening to saving, first over a fake pitch source and then over
 * the real tuner fed by a fake microphone. A test opens the page through its tool route, emits one
 * frame and moves the fake clock by one poll, then reads the labels by object name. The shared log
 * counts starts, teardowns and disposals, so the microphone's life can be checked even after the
 * page is gone. The page must be open before any frame is sung, because opening it is what creates
 * the source.
 */
#include "voice_fixture.h"

#include "capture_fixture.h"
#include "core/async.h"
#include "core/screen_wake.h"
#include "features/voice/screens/vocal_range_screen.h"
#include "kit/ui/linear_progress.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "services/audio_recorder_service.h"
#include "support/console_capture.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <tuple>
#include <vector>

namespace {

// Holds the two tool routes the page needs: the page itself and a stand-by label for the warm-ups
// it leads to. The screen wake holds are process-wide, so they are reset both before and after
// each test.
class VocalRangeScreenTest : public ToolsTest
{
protected:
    VocalRangeScreenTest()
    {
        ScreenWake::resetForTest();
        // The factory is read from the member when a page is opened, not when the route is
        // inserted. That lets a derived fixture replace it in its own constructor.
        scope.appRoutes.toolScreens.insert(QStringLiteral("vocalRange"), [this](QWidget* parent) -> QWidget* {
            return new VocalRangeScreen(*scope.tools, *scope.prefs, sources, parent);
        });
        // A plain label takes the place of the warm-up page, so a test can count how often saving
        // leads there without preparing any sound.
        scope.appRoutes.toolScreens.insert(QStringLiteral("warmup"), [this](QWidget* parent) -> QWidget* {
            ++warmupsOpened;
            auto* page = new QLabel(QStringLiteral("warm-up"), parent);
            page->setObjectName(QStringLiteral("warmupPage"));
            return page;
        });
    }
    ~VocalRangeScreenTest() override
    {
        // Opening a tool records its use; that write must land before the home goes away.
        flushPreferences();
        ScreenWake::resetForTest();
    }

    // Opens the page the way the Tools space does.
    VocalRangeScreen* open()
    {
        // Opening is a coroutine: it is started here and the event loop then carries it on. The
        // result is null if no page came up, so callers assert it before use.
        fireAndForget(scope.tools->openTool(firstPage, QStringLiteral("vocalRange")));
        settle();
        return window.findChild<VocalRangeScreen*>();
    }
    void click(QWidget* screen, const QString& name)
    {
        auto* button = screen->findChild<QAbstractButton*>(name);
        // A fatal assertion in a helper leaves just the helper. The test goes on with its next
        // line, marked as failed.
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    QString text(QWidget* screen, const QString& name) const
    {
        auto* label = screen->findChild<QLabel*>(name);
        // A label that does not exist and one that is not shown give the same text, so "<hidden>"
        // does not prove that the label was created.
        return label && label->isVisibleTo(screen) ? label->text() : QStringLiteral("<hidden>");
    }
    // One new frame a poll.
    void hold(double hz, int polls)
    {
        for (int i = 0; i < polls; ++i) {
            // The frame has to come before the clock moves, so that the poll that falls due finds
            // it.
            source->sing(hz);
            clock.advance(VocalRangeScreen::kPollMs);
        }
        settle();
    }
    void measure(VocalRangeScreen* screen, double lowHz, double highHz)
    {
        click(screen, QStringLiteral("vocalRange.start"));
        // 28 polls are exactly what one lock takes. The low note must come first, because the
        // highest is accepted only above the lowest.
        hold(lowHz, 28);
        hold(highHz, 28);
    }

    // Shared with each fake source, so the counts can still be read once the page has destroyed
    // its source.
    std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
    // Points into the source handed out last, whose owner is whoever called the factory. It is
    // null before the first page opens and must not be used after that page has gone.
    FakePitchSource* source = nullptr;
    PitchSourceFactory sources = [this] {
        auto made = std::make_unique<FakePitchSource>(log);
        source = made.get();
        return made;
    };
    int warmupsOpened = 0;
};

TEST_F(VocalRangeScreenTest, MeasuresSavesAndHandsTheRangeToTheWarmUps)
{
    auto* screen = open();
    ASSERT_TRUE(screen);
    // Listening starts with the page; the introduction drops what it hears.
    EXPECT_EQ(log->starts, 1);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 1);
    // 40 polls would be more than enough to lock a note, so a page that listened during the
    // introduction would show it here.
    hold(220, 40);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.live")), QStringLiteral("<hidden>"));

    click(screen, QStringLiteral("vocalRange.start"));
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.title")), QStringLiteral("Sing your LOWEST note…"));
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.live")), QStringLiteral("—"));
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.lowestLocked")), QStringLiteral("<hidden>"));
    // 87.31 Hz is MIDI note 41, F2, and the 28th poll locks it.
    hold(87.31, 28);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.title")), QStringLiteral("Now your HIGHEST note…"));
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.lowestLocked")), QStringLiteral("Lowest locked: F2"));
    // One poll short of the lock, so the live note and the progress of 27/28 can be read before
    // the page moves on.
    hold(329.63, 27);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.live")), QStringLiteral("E4"));
    EXPECT_NEAR(screen->findChild<LinearProgress*>(QStringLiteral("vocalRange.progress"))->value(), 27.0 / 28, 1e-9);
    hold(329.63, 1);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.range")), QStringLiteral("F2 – E4"));
    // From 41 to 64 is 23 semitones, and 23 / 12 = 1.92 is shown as 1.9 octaves. The midpoint,
    // 52.5, falls to bass.
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.summary")), QStringLiteral("≈ bass · 23 semitones (1.9 octaves)"));

    click(screen, QStringLiteral("vocalRange.save"));
    // The preference writes finish on another thread, so a single settle may be too early to see
    // the warm-ups open.
    settleUntil([this] { return warmupsOpened == 1; });
    flushPreferences();
    EXPECT_EQ(storedValue(QStringLiteral("voice.myRange.low")).toInt(), 41);
    EXPECT_EQ(storedValue(QStringLiteral("voice.myRange.high")).toInt(), 64);
    // Saving closes the microphone and gives up the wake hold while the range page itself lives on
    // under the warm-ups. That is why the screen pointer is still good below.
    EXPECT_EQ(log->teardowns, 1);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 0);
    EXPECT_EQ(warmupsOpened, 1);
    EXPECT_TRUE(screen->isSaved());
    // Fatal, because the pop that follows has to take away the warm-up page and not the range
    // page.
    ASSERT_EQ(navigator->top()->name(), QStringLiteral("tool.warmup"));

    // Back from the warm-ups: measuring again opens the microphone again.
    navigator->pop();
    settle();
    click(screen, QStringLiteral("vocalRange.again"));
    EXPECT_EQ(log->starts, 2);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 1);
    EXPECT_FALSE(screen->isSaved());
    // One hold of 28 polls is enough for a new lowest note, so measuring again skips the
    // introduction.
    hold(220, 28);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.lowestLocked")), QStringLiteral("Lowest locked: A3"));
}

TEST_F(VocalRangeScreenTest, ResultLineNamesTypeAndSpan)
{
    // The notes are 41–64, 45–64 and 43–67. Their midpoints 52.5, 54.5 and 55 put the border
    // between bass and baritone inside the table, and 19 / 12 = 1.58 checks that the octaves are
    // rounded to 1.6.
    const std::vector<std::tuple<double, double, QString, QString>> cases{
        {87.31, 329.63, QStringLiteral("F2 – E4"), QStringLiteral("≈ bass · 23 semitones (1.9 octaves)")},
        {110.0, 329.63, QStringLiteral("A2 – E4"), QStringLiteral("≈ baritone · 19 semitones (1.6 octaves)")},
        {98.0, 392.0, QStringLiteral("G2 – G4"), QStringLiteral("≈ baritone · 24 semitones (2.0 octaves)")},
    };
    for (const auto& [low, high, range, summary] : cases) {
        auto* screen = open();
        ASSERT_TRUE(screen);
        measure(screen, low, high);
        EXPECT_EQ(text(screen, QStringLiteral("vocalRange.range")), range);
        EXPECT_EQ(text(screen, QStringLiteral("vocalRange.summary")), summary);
        // Leaves no old page in the window, since open() looks the page up by type and could find
        // that one.
        navigator->pop();
        settle();
    }
}

TEST_F(VocalRangeScreenTest, RefusedMicrophoneShowsWhyAndCapturesNothing)
{
    // Set before opening, because the page asks for permission as it opens.
    log->permission = false;
    auto* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.denied")),
        QStringLiteral("Microphone access is needed to hear your voice."));
    EXPECT_EQ(log->starts, 0);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 0);
    // No pending timer means that the polling was never started either.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(VocalRangeScreenTest, MicrophoneThatCannotOpenIsShownNotTakenForSilence)
{
    auto* screen = open();
    click(screen, QStringLiteral("vocalRange.start"));
    ConsoleCapture console;
    // An ordinary stream error leaves the hint alone; only the no-audio message below replaces it
    // and reaches the log.
    emit source->framesError(QStringLiteral("stream hiccup"));
    settle();
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.hint")), QStringLiteral("Hold the note steady to lock it in"));
    emit source->framesError(QString::fromLatin1(TunerService::kNoAudio));
    settle();
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.hint")), AudioRecorderService::openFailureMessage());
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[voice] no audio from the microphone")));
}

TEST_F(VocalRangeScreenTest, LeavingStopsEverything)
{
    // The first round leaves in the middle of a measurement, the second after the saved page has
    // already stopped listening.
    for (const bool afterSave : {false, true}) {
        auto* screen = open();
        ASSERT_TRUE(screen);
        if (afterSave) {
            // Without this route saving puts no page on top, so the pop below removes the range
            // page itself.
            scope.appRoutes.toolScreens.remove(QStringLiteral("warmup"));
            measure(screen, 110, 329.63);
            click(screen, QStringLiteral("vocalRange.save"));
            // The saved flag and the end of listening are awaited together, as both must hold
            // before the page is left.
            settleUntil([screen] { return screen->isSaved() && !screen->isListening(); });
        } else {
            click(screen, QStringLiteral("vocalRange.start"));
            // Ten polls are fewer than the 28 of a lock, so the page is left while a note is still
            // being counted.
            hold(220, 10);
        }
        navigator->pop();
        settle();
        EXPECT_FALSE(window.findChild<VocalRangeScreen*>()) << afterSave;
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 0) << afterSave;
        EXPECT_EQ(clock.pendingTimers(), 0) << afterSave;
    }
    // One disposal for each round: a source already torn down by saving is still disposed of when
    // its page goes.
    EXPECT_EQ(log->disposes, 2);
}

// Renders the page into build/ui-review/.
TEST_F(VocalRangeScreenTest, ReviewPictures)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        // The end of the loop body refuses the microphone, so each look has to grant it again.
        log->permission = true;
        auto* screen = open();
        ASSERT_TRUE(screen);
        saveReview(QStringLiteral("voice-range-intro-") + QLatin1String(look.name));
        click(screen, QStringLiteral("vocalRange.start"));
        hold(87.31, 28);
        // 12 of 28 polls leave the progress partly filled for the picture. The 16 further down
        // complete the lock.
        hold(329.63, 12);
        saveReview(QStringLiteral("voice-range-high-") + QLatin1String(look.name));
        hold(329.63, 16);
        saveReview(QStringLiteral("voice-range-done-") + QLatin1String(look.name));
        navigator->pop();
        settle();
        log->permission = false;
        open();
        saveReview(QStringLiteral("voice-range-denied-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}

// The real pipeline, fed a sine through the fake microphone.
class VocalRangeOverTunerTest : public VocalRangeScreenTest
{
protected:
    VocalRangeOverTunerTest()
    {
        AudioRecorderService::resetProcessStateForTest();
        NativeStreamScar::resetForTest();
        capture->setDevices({{QStringLiteral("Mic"), true, 0}});
        // Replaces the factory before any page opens. The fake source pointer stays null in this
        // fixture, so sound is given with feed() and not with hold() or measure().
        sources = [this] { return std::make_unique<TunerPitchSource>(capture, *scope.prefs); };
    }
    ~VocalRangeOverTunerTest() override
    {
        clock.advance(1000);
        AudioRecorderService::resetProcessStateForTest();
        NativeStreamScar::resetForTest();
    }
    // 40 ms of sound a poll.
    void feed(double hz, double amplitude, int polls)
    {
        for (int i = 0; i < polls; ++i) {
            // 1764 samples are 40 ms at 44.1 kHz. The running offset lets the sine go on where the
            // last block ended, without a jump in phase between blocks.
            capture->deliver(floats(sineBlock(hz, amplitude, 1764, m_offset)));
            m_offset += 1764;
            clock.advance(VocalRangeScreen::kPollMs);
        }
        settle();
    }

    std::shared_ptr<FakeMicrophoneRecording> capture = std::make_shared<FakeMicrophoneRecording>();
    int m_offset = 0;
};

TEST_F(VocalRangeOverTunerTest, SteadyToneLocksAndSilenceLocksNothing)
{
    auto* screen = open();
    ASSERT_TRUE(screen);
    click(screen, QStringLiteral("vocalRange.start"));
    // The capture starts through worker threads: a loaded machine needs more than a few event turns.
    ASSERT_TRUE(QTest::qWaitFor([this] { return capture->isStreaming(); }, 10000));
    settle();
    // 60 polls of silence are more than twice what a lock takes, yet the tracker must still wait
    // for the lowest note.
    feed(0, 0, 60);
    EXPECT_EQ(screen->tracker().phase(), VocalRangeTracker::Phase::low);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.live")), QStringLiteral("—"));
    // 40 polls are 12 more than a lock takes, which leaves room for the detector's first unsteady
    // frames.
    feed(220, 0.4, 40);
    EXPECT_EQ(text(screen, QStringLiteral("vocalRange.lowestLocked")), QStringLiteral("Lowest locked: A3"));
}

} // namespace
