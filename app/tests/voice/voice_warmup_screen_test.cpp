/*
 * Runs the warm-up page over the real warm-up engine, a fake playback engine and a fake clock. The
 * page is opened through its tool route, its buttons are clicked by object name, and the clock is
 * moved from beat to beat; the started voices then show what was played and how loud. Sound
 * preparation and preference writes finish on other threads, so tests wait for a state of the page
 * and not for a time. A gate can hold the preparation back, and it must be closed before the page
 * is opened, because each page gets its gate when it is built.
 */
#include "voice_fixture.h"

#include "core/async.h"
#include "core/screen_wake.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/voice/screens/stage_display.h"
#include "features/voice/screens/voice_warmup_screen.h"
#include "features/voice/voice_warmup_engine.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "support/console_capture.h"

#include <QPointer>
#include <QPromise>
#include <QScrollArea>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Milliseconds in one beat at 84 beats a minute, 714.29. It is kept as a fraction because a whole
// number would be wrong by about 86 ms after 300 beats.
constexpr double kBeat84 = 60000.0 / 84;

// The real engine over the fake playback, whose preparations wait while the test holds the gate,
// so a page can be caught while its sounds are being prepared.
class GatedSound final : public WarmupSound
{
public:
    // Keeps its own share of the gate, so a preparation already waiting still sees it open after
    // the fixture has let go of its pointer.
    GatedSound(std::shared_ptr<FakePlaybackEngine> playback, SoundFontEngine& soundFont,
        std::shared_ptr<QPromise<void>> gate)
        : m_engine(std::move(playback), soundFont), m_gate(std::move(gate))
    {
    }
    // Not held by the gate: the page becomes ready, and just the preparation of notes waits.
    QCoro::Task<> init() override { return m_engine.init(); }
    QCoro::Task<> preloadNotes(std::set<int> notes) override
    {
        // The page can be closed, and this object deleted with it, while the coroutine waits. The
        // guarded pointer turns null then.
        QPointer<GatedSound> self = this;
        if (m_gate) {
            QFuture<void> open = m_gate->future();
            co_await open;
        }
        // Has to come before the engine is touched, since the engine is a member and goes with the
        // object.
        if (!self)
            co_return;
        QCoro::Task<> loading = m_engine.preloadNotes(std::move(notes));
        co_await std::move(loading);
    }
    void playNote(int midi) override { m_engine.playNote(midi); }
    void playChord(const std::vector<int>& notes, double volume) override { m_engine.playChord(notes, volume); }
    void click() override { m_engine.click(); }
    void stopNote() override { m_engine.stopNote(); }
    void stopAll() override { m_engine.stopAll(); }
    QCoro::Task<> dispose() override { return m_engine.dispose(); }

private:
    VoiceWarmupEngine m_engine;
    std::shared_ptr<QPromise<void>> m_gate;
};

class VoiceWarmupScreenTest : public ToolsTest
{
protected:
    VoiceWarmupScreenTest()
    {
        ScreenWake::resetForTest();
        bars = SnackBarHost::of(firstPage);
        // Each page gets a sound of its own with whatever gate is set at that moment. Without a
        // gate the preparation does not wait.
        scope.appRoutes.toolScreens.insert(QStringLiteral("warmup"), [this](QWidget* parent) -> QWidget* {
            return new VoiceWarmupScreen(
                *scope.tools, *scope.prefs, std::make_unique<GatedSound>(playback, soundFont, gate), parent);
        });
    }
    ~VoiceWarmupScreenTest() override
    {
        flushPreferences();
        ScreenWake::resetForTest();
    }

    // Opens the page; unless its engine is to fail, also waits for the engine, which starts on a
    // worker.
    VoiceWarmupScreen* open(bool engineStarts = true)
    {
        fireAndForget(scope.tools->openTool(firstPage, QStringLiteral("warmup")));
        settle();
        auto* screen = window.findChild<VoiceWarmupScreen*>();
        // settleUntil gives up after 20 seconds without failing, so tests that need a ready page
        // check it again.
        if (screen && engineStarts)
            settleUntil([screen] { return screen->isReady(); });
        return screen;
    }
    void storeRange(const char* prefix, int low, int high)
    {
        // Store a range before opening the page, which picks it up as it opens.
        await(scope.prefs->setInt(QString::fromLatin1(prefix) + QStringLiteral(".low"), low));
        await(scope.prefs->setInt(QString::fromLatin1(prefix) + QStringLiteral(".high"), high));
    }
    // Presses start and waits until the routine's sounds are prepared.
    void startRoutine(VoiceWarmupScreen* screen)
    {
        ASSERT_TRUE(screen->isReady());
        clickPart(screen, QStringLiteral("warmup.start"));
        settleUntil([screen] { return !screen->isPreparing(); });
        // Preparing also ends when a change has cancelled the start, so playing is checked on its
        // own.
        ASSERT_TRUE(screen->isPlaying());
    }
    // The sound each started voice played, in order, from index from.
    std::vector<std::pair<std::string, float>> voicesFrom(std::size_t from) const
    {
        std::vector<std::pair<std::string, float>> played;
        // Voices are listed in the order they were started. An index at or past the end gives an
        // empty list.
        for (std::size_t i = from; i < playback->voices().size(); ++i)
            played.emplace_back(playback->nameOf(playback->voices()[i].source), playback->voices()[i].volume);
        return played;
    }
    static int rootsOf(const VoiceWarmupScreen* screen, std::vector<int>* roots)
    {
        // Each phrase has one sung step with index 0, so this takes one root for each phrase, in
        // playing order. Roots are appended, so the vector has to come in empty.
        for (const WarmupStep& step : screen->routine())
            if (step.kind() == StepKind::sing && step.index() == 0)
                roots->push_back(step.root());
        return int(roots->size());
    }
    static QString buttonText(const QWidget* screen, const char* name)
    {
        auto* button = screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
        return button ? button->text() : QStringLiteral("<none>");
    }
    QString snackText() const
    {
        // A closed bar gives an empty text, so tests can check that no message was shown.
        return bars->current().isClosed() ? QString() : bars->current().text();
    }

    // Holds the next page's sound preparation until openGate().
    void closeGate()
    {
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }
    // Finishing the promise lets waiting preparations go on. Dropping it lets pages opened later
    // prepare at once.
    void openGate()
    {
        gate->finish();
        gate.reset();
    }

    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    SoundFontEngine soundFont{QStringLiteral("/nonexistent/none.sf2")};
    std::shared_ptr<QPromise<void>> gate;
    SnackBarHost* bars;
};

} // namespace

// Follows one whole routine. Medium runs the root from 48 up to 60 and back, 25 phrases; each has
// nine sung beats and three rests, which makes 25 × 12 = 300 beats.
TEST_F(VoiceWarmupScreenTest, MediumFiveToneRunsThreeHundredBeatsThenCompletes)
{
    auto* screen = open();
    ASSERT_TRUE(screen && screen->isReady());
    EXPECT_EQ(buttonText(screen, "warmup.start"), QStringLiteral("Start warm-up"));
    EXPECT_TRUE(screen->findChild<Chip*>(QStringLiteral("warmup.range.mid"))->isSelected());
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.line")), QStringLiteral("Press start, then sing with the piano"));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("warmup")), 0);

    startRoutine(screen);
    ASSERT_EQ(screen->routine().size(), 300u);
    EXPECT_EQ(screen->stepIndex(), 1) << "the first beat plays at once";
    EXPECT_EQ(buttonText(screen, "warmup.start"), QStringLiteral("Stop"));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("warmup.preview"))->isVisibleTo(screen));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("warmup")), 1);
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.title")), QStringLiteral("5-tone scale · key of C3"));
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.big")), QStringLiteral("C3"));

    // Beat k (counted from 0) is due k beats after the start; walk to just after each one.
    auto walkTo = [this](int beat) {
        // Moves to a fixed time on the clock and not by a length, so roundings do not add up: beat
        // 9 is due at 6428.57 ms and the clock goes to 6430. This counts on the routine having
        // started at clock zero.
        clock.advance(qint64(std::ceil(beat * kBeat84)) + 1 - clock.monotonicMicroseconds() / 1000);
        settle();
    };
    walkTo(9); // the first rest
    // The three rests count down, and the first one shows 3.
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.big")), QStringLiteral("3"));
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.line")), QStringLiteral("Breathe — next key C#3"));
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.mic")), QStringLiteral("<hidden>"));
    // The last phrase starts at beat 288, so 297 is its first rest, and there is no next key to
    // name. The step index is one ahead of the beat, because it already points to the step to
    // come.
    walkTo(297);
    EXPECT_EQ(screen->stepIndex(), 298);
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.stage.line")), QStringLiteral("Breathe — almost done"));
    walkTo(299);
    EXPECT_EQ(screen->stepIndex(), 300);
    EXPECT_TRUE(screen->isPlaying());
    // 300 beats end at 214285.7 ms. This stops at 214284, and the two milliseconds below pass the
    // end.
    clock.advance(qint64(300 * kBeat84) - clock.monotonicMicroseconds() / 1000 - 1);
    settle();
    EXPECT_TRUE(screen->isPlaying()) << "the routine ends one beat after its last step, not sooner";
    EXPECT_TRUE(snackText().isEmpty());
    clock.advance(2);
    settle();
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_EQ(snackText(), QStringLiteral("Warm-up complete — nice work! 🎉"));
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("warmup")), 0);
    int clicks = 0;
    for (const auto& [name, volume] : voicesFrom(0))
        clicks += name == "vw_click.wav";
    // One click for each step, rests included, and none for the end of the routine.
    EXPECT_EQ(clicks, 300);
}

TEST_F(VoiceWarmupScreenTest, ChordsOnSungStepsAreLouderThanTheCueAndTheGuideFollowsItsToggle)
{
    auto* screen = open();
    startRoutine(screen);
    // Beat 0: click, C major chord at 0.5, guide C3.
    EXPECT_EQ(voicesFrom(0), (std::vector<std::pair<std::string, float>>{{"vw_click.wav", 1.0f},
                                 {"vw_piano_48.wav", 0.5f}, {"vw_piano_52.wav", 0.5f}, {"vw_piano_55.wav", 0.5f},
                                 {"vw_piano_48.wav", 1.0f}}));
    // Every beat is given its own advance to an absolute time, as in the walk through the whole
    // routine.
    for (int beat = 1; beat <= 10; ++beat)
        clock.advance(qint64(std::ceil(beat * kBeat84)) + 1 - clock.monotonicMicroseconds() / 1000);
    settle();
    // Beat 10 is the middle rest: the cue chord of C#3 at 0.4, and the guide note ends.
    const std::size_t before = playback->voices().size();
    // The last four voices are the click and the cue chord. A guide note on the rest would be a
    // voice more and push the click out of this list.
    const auto lastFour = voicesFrom(before - 4);
    EXPECT_EQ(lastFour, (std::vector<std::pair<std::string, float>>{{"vw_click.wav", 1.0f}, {"vw_piano_49.wav", 0.4f},
                            {"vw_piano_53.wav", 0.4f}, {"vw_piano_56.wav", 0.4f}}));

    // Both toggles are switched off while the routine runs and must take effect without a new
    // start.
    clickPart(screen, QStringLiteral("warmup.guide"));
    clickPart(screen, QStringLiteral("warmup.click"));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("warmup.guide"))->toolTip(),
        plainToolTip(QStringLiteral("Guide melody — turn on to hear each note played")));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("warmup.click"))->toolTip(),
        plainToolTip(QStringLiteral("Metronome — turn on for a click on every beat")));
    const std::size_t quiet = playback->voices().size();
    // Beat 11 is the last rest, beat 12 opens the next phrase, and 13 and 14 are sung without a
    // new chord. Clicks and guide notes would show at volume 1.0 and a cue at 0.4, so 0.5 leaves
    // just the phrase's chord.
    for (int beat = 11; beat <= 14; ++beat)
        clock.advance(qint64(std::ceil(beat * kBeat84)) + 1 - clock.monotonicMicroseconds() / 1000);
    settle();
    for (const auto& [name, volume] : voicesFrom(quiet))
        EXPECT_EQ(volume, 0.5f) << name << ": only the next phrase's chord sounds";
    EXPECT_EQ(screen->stepIndex(), 15);
}

TEST_F(VoiceWarmupScreenTest, TempoChangesWhilePlayingKeepTheStepAndRestartTheGrid)
{
    auto* screen = open();
    startRoutine(screen);
    // 2 beats are 1428.57 ms, so at 1430 ms beats 0, 1 and 2 have played and the index is 3.
    clock.advance(qint64(std::ceil(2 * kBeat84)) + 1);
    settle();
    ASSERT_EQ(screen->stepIndex(), 3);
    const qint64 changedAt = clock.monotonicMicroseconds() / 1000;
    clickPart(screen, QStringLiteral("warmup.bpm.plus"));
    EXPECT_EQ(screen->bpm(), 85);
    EXPECT_EQ(shownText(screen, QStringLiteral("warmup.bpm")), QStringLiteral("85"));
    EXPECT_EQ(screen->stepIndex(), 3);
    // A beat at 85 is 705.88 ms, rounded to 706. Counted from the change, the next beat must come
    // at 706 ms, not at 705 and not at the 713 ms left of the old grid.
    const qint64 beat85 = std::lround(60000.0 / 85);
    clock.advance(beat85 - 1);
    EXPECT_EQ(screen->stepIndex(), 3);
    clock.advance(1);
    EXPECT_EQ(screen->stepIndex(), 4) << "one new beat after the change at " << changedAt;

    // The tempo is clamped to 50 to 160, whatever is asked for.
    screen->setBpm(400);
    EXPECT_EQ(screen->bpm(), 160);
    screen->setBpm(10);
    EXPECT_EQ(screen->bpm(), 50);
}

TEST_F(VoiceWarmupScreenTest, ChangingTheExerciseWhilePlayingStopsQuietly)
{
    auto* screen = open();
    startRoutine(screen);
    // Choosing another exercise ends the routine and puts the index back to 0. It is no
    // completion, so no message is shown, and no beat timer may be left.
    clickPart(screen, QStringLiteral("warmup.exercise.octave"));
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_EQ(screen->stepIndex(), 0);
    EXPECT_EQ(screen->exercise().id, WarmupExercise::octave);
    EXPECT_TRUE(screen->findChild<Chip*>(QStringLiteral("warmup.exercise.octave"))->isSelected());
    EXPECT_FALSE(screen->findChild<Chip*>(QStringLiteral("warmup.exercise.fiveTone"))->isSelected());
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("warmup")), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(VoiceWarmupScreenTest, AChangeWhilePreparingWinsAndNothingPlays)
{
    // Closed before opening, or the page would be built without a gate and its preparation could
    // be over before the range is changed.
    closeGate();
    auto* screen = open();
    // Counted after the page is ready, so sounds loaded by the engine's own start are not taken
    // for notes.
    const std::size_t loadsBefore = playback->loads().size();
    clickPart(screen, QStringLiteral("warmup.start"));
    ASSERT_TRUE(screen->isPreparing());
    EXPECT_EQ(buttonText(screen, "warmup.start"), QStringLiteral("Preparing…"));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("warmup.start"))->isEnabled());
    // The change comes while the preparation waits. The notes are still loaded afterwards, but the
    // start that asked for them no longer counts.
    clickPart(screen, QStringLiteral("warmup.range.high"));
    openGate();
    settleUntil([screen] { return !screen->isPreparing(); });
    EXPECT_GT(playback->loads().size(), loadsBefore) << "the notes were prepared";
    EXPECT_FALSE(screen->isPlaying());
    EXPECT_TRUE(playback->voices().empty());
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("warmup")), 0);
    EXPECT_TRUE(screen->findChild<Chip*>(QStringLiteral("warmup.range.high"))->isSelected());
}

TEST_F(VoiceWarmupScreenTest, SungRangesGiveTheirRoots)
{
    // An octave phrase reaches 12 semitones above its root, so 48–67 allows roots up to 55: eight
    // going up and seven coming back, with the top sung once. 50–55 is narrower than the phrase
    // and gives its low note alone.
    const std::vector<std::tuple<int, int, std::vector<int>>> cases{
        {48, 67, {48, 49, 50, 51, 52, 53, 54, 55, 54, 53, 52, 51, 50, 49, 48}}, {50, 55, {50}}};
    for (const auto& [low, high, roots] : cases) {
        storeRange("voice.myRange", low, high);
        auto* screen = open();
        auto* mine = screen->findChild<Chip*>(QStringLiteral("warmup.range.my"));
        ASSERT_TRUE(mine && mine->isVisibleTo(screen));
        EXPECT_TRUE(mine->isSelected()) << "a tested range is chosen on opening";
        clickPart(screen, QStringLiteral("warmup.exercise.octave"));
        startRoutine(screen);
        std::vector<int> got;
        rootsOf(screen, &got);
        EXPECT_EQ(got, roots) << low << ".." << high;
        // The next page must be a new one to pick up the range stored for the next case.
        navigator->pop();
        settle();
    }
    // The pair stored last, 50–55, is still there and names the chip D3–G3.
    auto* screen = open();
    EXPECT_EQ(screen->findChild<Chip*>(QStringLiteral("warmup.range.my"))->text(), QStringLiteral("My range · D3–G3"));
}

TEST_F(VoiceWarmupScreenTest, StoredRangesOutsideTheKeyboardAreIgnored)
{
    storeRange("voice.customRange", -100000, 100000);
    storeRange("voice.myRange", -100000, 100000);
    auto* screen = open();
    EXPECT_FALSE(screen->customRange());
    EXPECT_FALSE(screen->findChild<Chip*>(QStringLiteral("warmup.range.my"))->isVisibleTo(screen));
    EXPECT_EQ(screen->findChild<Chip*>(QStringLiteral("warmup.range.custom"))->text(), QStringLiteral("Custom…"));
    // With both stored pairs refused, the page falls back to Medium, whose roots run from 48 to
    // 60.
    EXPECT_EQ(screen->resolvedRange(), (RootSpan{48, 60}));
}

TEST_F(VoiceWarmupScreenTest, CustomSheetKeepsItsPairAndWritesItOnlyWhenUsed)
{
    auto* screen = open();
    // Opens the list, scrolls the option into view as a user would, and clicks it.
    auto pick = [this](const char* field, int index) {
        const QString name = QString::fromLatin1(field);
        clickPart(&window, name);
        // The sheet and its open list are looked up from the window, since they do not belong to
        // the page's own widgets. A row is named after its field and its index.
        QWidget* row = window.findChild<QWidget*>(name + QStringLiteral(".item.") + QString::number(index));
        ASSERT_TRUE(row);
        window.findChild<QWidget*>(name + QStringLiteral(".list"))->findChild<QScrollArea*>()->ensureWidgetVisible(row);
        clickPart(&window, row->objectName());
    };
    auto sheetPair = [this] {
        return std::pair{shownText(&window, QStringLiteral("customRange.lowest.value")),
            shownText(&window, QStringLiteral("customRange.highest.value"))};
    };
    // Lowest lists 36..83 (index = note − 36); highest lists 37..84 (index = note − 37).
    struct Case {
        const char* field;
        int index;
        std::pair<QString, QString> pair;
    };
    // A choice that would cross the pair pushes the other end seven semitones away, within 36 to
    // 84. Lowest 70 passes 67 and moves the highest to 77; lowest 83 would need 90 and gets 84;
    // highest 50 under a lowest of 55 moves that to 43.
    const std::vector<Case> cases{
        {"customRange.lowest", 70 - 36, {QStringLiteral("A#4"), QStringLiteral("F5")}},
        {"customRange.lowest", 83 - 36, {QStringLiteral("B5"), QStringLiteral("C6")}},
        {"customRange.highest", 50 - 37, {QStringLiteral("G2"), QStringLiteral("D3")}},
    };
    for (const Case& c : cases) {
        clickPart(screen, QStringLiteral("warmup.range.custom"));
        // Each round finds C3–G4 again, so a pair chosen in a sheet that was closed without use is
        // not kept.
        ASSERT_EQ(sheetPair(), (std::pair{QStringLiteral("C3"), QStringLiteral("G4")}));
        // Lifts the lowest to 55 first. With C3, note 48, the highest could go to 50 without
        // pushing anything. The field is compared as a string because two char pointers would
        // compare addresses.
        if (c.field == std::string("customRange.highest"))
            pick("customRange.lowest", 55 - 36);
        pick(c.field, c.index);
        EXPECT_EQ(sheetPair(), c.pair) << c.field << " " << c.index;
        // Closed by a drag on its handle: nothing changes.
        QWidget* handle = window.findChild<QWidget*>(QStringLiteral("sheet.handle"));
        ASSERT_TRUE(handle);
        // Press, move and release follow the handle 400 pixels down, which closes the sheet
        // without using the pair.
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
        QTest::mouseMove(handle, handle->rect().center() + QPoint(0, 400));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center() + QPoint(0, 400));
        settle();
        // Fatal, since the next round would otherwise click on a page still covered by the sheet.
        ASSERT_FALSE(window.findChild<QWidget*>(QStringLiteral("customRange")));
        EXPECT_FALSE(screen->customRange());
        EXPECT_FALSE(screen->usesCustomRange());
    }

    clickPart(screen, QStringLiteral("warmup.range.custom"));
    pick("customRange.lowest", 70 - 36);
    clickPart(&window, QStringLiteral("customRange.use"));
    // The range takes effect after its writes, which finish on another thread.
    settleUntil([screen] { return screen->usesCustomRange(); });
    EXPECT_EQ(screen->customRange(), (RootSpan{70, 77}));
    EXPECT_EQ(storedValue(QStringLiteral("voice.customRange.low")).toInt(), 70);
    EXPECT_EQ(storedValue(QStringLiteral("voice.customRange.high")).toInt(), 77);
    auto* custom = screen->findChild<Chip*>(QStringLiteral("warmup.range.custom"));
    EXPECT_EQ(custom->text(), QStringLiteral("Custom · A#4–F5"));
    EXPECT_TRUE(custom->isSelected());
    EXPECT_FALSE(screen->findChild<Chip*>(QStringLiteral("warmup.range.mid"))->isSelected());
    // The five-tone phrase reaches seven semitones up, and 77 − 7 = 70, so the lowest and the
    // highest root are the same.
    EXPECT_EQ(screen->resolvedRange(), (RootSpan{70, 70})) << "a range narrower than the phrase gives its low note";
}

TEST_F(VoiceWarmupScreenTest, PreviewPlaysOnePhraseWithoutClickOrRests)
{
    auto* screen = open();
    // Turns guide and click off. The preview still plays the guide melody, since it is there to
    // let the phrase be heard.
    clickPart(screen, QStringLiteral("warmup.guide"));
    clickPart(screen, QStringLiteral("warmup.click"));
    clickPart(screen, QStringLiteral("warmup.exercise.arpeggio"));
    clickPart(screen, QStringLiteral("warmup.preview"));
    // The first voice marks the end of the preparation, and the beats are walked from there.
    settleUntil([this] { return !playback->voices().empty(); });
    EXPECT_TRUE(screen->isPreviewing());
    EXPECT_EQ(buttonText(screen, "warmup.preview"), QStringLiteral("Playing…"));
    // The phrase has five notes, the first of them played at once. Six advances of 714 ms reach
    // 4284 ms, past the fifth beat at 3571 ms where the preview ends.
    for (int i = 0; i < 6; ++i) {
        clock.advance(60000 / 84);
        settle();
    }
    settleUntil([screen] { return !screen->isPreviewing(); });
    // Medium: (48 + 60) / 2 = 54, F#3 major.
    EXPECT_EQ(voicesFrom(0), (std::vector<std::pair<std::string, float>>{{"vw_piano_54.wav", 0.5f},
                                 {"vw_piano_58.wav", 0.5f}, {"vw_piano_61.wav", 0.5f}, {"vw_piano_54.wav", 1.0f},
                                 {"vw_piano_58.wav", 1.0f}, {"vw_piano_61.wav", 1.0f}, {"vw_piano_58.wav", 1.0f},
                                 {"vw_piano_54.wav", 1.0f}}));
    for (const auto& voice : playback->voices())
        EXPECT_TRUE(voice.fadeTarget || voice.stopped) << "everything is released at the end";
}

TEST_F(VoiceWarmupScreenTest, AnEngineThatCannotStartKeepsTheProgressIndicator)
{
    ConsoleCapture console;
    // Set before opening, as the page starts the engine at once. The page is opened without
    // waiting for it to become ready, which would never happen here.
    playback->failStart(std::string("no output device"));
    auto* screen = open(false);
    settle();
    EXPECT_FALSE(screen->isReady());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("warmup.loading"))->isVisibleTo(screen));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("warmup.guide"))->isVisibleTo(screen));
    EXPECT_TRUE(console.taken().contains(QStringLiteral("[voice] init failed: no output device"))) << console.taken().join('\n').toStdString();
    // Called directly, because the controls are hidden. A page that is not ready must ignore it.
    screen->togglePlay();
    settle();
    EXPECT_FALSE(screen->isPlaying());
}

TEST_F(VoiceWarmupScreenTest, LeavingStopsEverythingAndFreesItsSounds)
{
    // The first round leaves while the sounds are still being prepared, the second in the middle
    // of a routine.
    for (const bool preparing : {true, false}) {
        if (preparing)
            closeGate();
        auto* screen = open();
        if (preparing) {
            clickPart(screen, QStringLiteral("warmup.start"));
            ASSERT_TRUE(screen->isPreparing());
        } else {
            startRoutine(screen);
            // Two seconds pass beat 2 at 1429 ms, so voices are sounding and the next beat is
            // waiting on the clock when the page is left.
            clock.advance(2000);
        }
        // Turns null when the page is deleted, which proves that leaving destroys it and does not
        // merely hide it.
        QPointer<VoiceWarmupScreen> page = screen;
        navigator->pop();
        settle();
        ASSERT_FALSE(page);
        // Opened only now, so that the held coroutine resumes with its object already gone.
        if (preparing)
            openGate();
        // A preparation that was held resumes after the page is gone and must load nothing.
        settle();
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("warmup")), 0) << preparing;
        EXPECT_EQ(clock.pendingTimers(), 0) << preparing;
        std::vector<SourceId> loaded;
        for (const auto& load : playback->loads())
            loaded.push_back(load.id);
        std::vector<SourceId> released = playback->released();
        // Sorted because the binary search below needs it; sounds are released in no promised
        // order. Every sound loaded so far, in either round, must be among those released.
        std::sort(released.begin(), released.end());
        for (const SourceId id : loaded)
            EXPECT_TRUE(std::binary_search(released.begin(), released.end(), id))
                << playback->nameOf(id) << " left loaded, preparing " << preparing;
    }
}

// Renders the page into build/ui-review/.
TEST_F(VoiceWarmupScreenTest, ReviewPictures)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        playback->failStart(std::string("held for the picture"));
        open(false);
        saveReview(QStringLiteral("voice-warmup-loading-") + QLatin1String(look.name));
        navigator->pop();
        settle();
        // Lets the engine start again for the other pictures of this look.
        playback->failStart(std::nullopt);
        // A stored range makes the "My range" chip visible, so it is in the pictures.
        storeRange("voice.myRange", 45, 64);
        auto* screen = open();
        saveReview(QStringLiteral("voice-warmup-idle-") + QLatin1String(look.name));
        startRoutine(screen);
        // The clock runs on from one look to the next, so beats are counted from this start and
        // not from zero.
        const qint64 started = clock.monotonicMicroseconds() / 1000;
        clock.advance(qint64(std::ceil(3 * kBeat84)) + 1);
        saveReview(QStringLiteral("voice-warmup-singing-") + QLatin1String(look.name));
        // Beat 9 is the first rest of the phrase, when the page shows its breathing state.
        clock.advance(started + qint64(std::ceil(9 * kBeat84)) + 1 - clock.monotonicMicroseconds() / 1000);
        saveReview(QStringLiteral("voice-warmup-breathing-") + QLatin1String(look.name));
        // The start button reads "Stop" during a routine, so this click ends it before the sheet
        // is opened.
        clickPart(screen, QStringLiteral("warmup.start"));
        clickPart(screen, QStringLiteral("warmup.range.custom"));
        saveReview(QStringLiteral("voice-warmup-customsheet-") + QLatin1String(look.name));
        // The first pop closes the sheet, the second the page below it.
        navigator->pop();
        settle();
        navigator->pop();
        settle();
    }
}
