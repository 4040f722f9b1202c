/*
 * Opens the live practice page on a stored demo, with playback and scroll tickers replaced by
 * fakes, and works it by clicking widgets found by object name. A test saves a demo, opens the
 * page, moves time on by hand and then reads the page, the stored JSON or the take files on disk.
 * Recording runs in a fixed order: start, let time pass, stop, answer the save prompt, and wait
 * until the page has dealt with the take. The page stores its scroll speed and logs practice time
 * only on leaving, so those tests leave it before they check.
 */
#include "studio_fixture.h"

#include "core/screen_wake.h"
#include "features/metronome/metronome_engine.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/practice/screens/live_practice_screen.h"
#include "features/setlist/stage/auto_scroller.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/playback/media_player.h"
#include "setlist/stage_fakes.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each test gets its own fake engine and works on one open page at a time, which live follows
// until the page is gone.
class LivePracticeTest : public StudioTest
{
protected:
    // The stores are loaded before a test body runs, so demo can save and the page can find its
    // project straight away.
    LivePracticeTest() { loadAll(); }
    // Leaves a page still open while the stores are there to take what it writes on leaving.
    ~LivePracticeTest() override
    {
        // live is null if the test has already left or the page closed itself, and then there is
        // nothing to pop.
        if (live)
            leave();
    }

    // Sets the fields on the new demo and saves it, so the page reads them from the controller as
    // it would for a real one. A missing tempo or speed stays unset, which is how the fallbacks
    // are tested.
    ProjectPtr demo(const QString& title, const QString& lyrics, std::optional<qint64> bpm = std::nullopt,
        std::optional<double> speed = std::nullopt)
    {
        ProjectPtr project = addDemo(title);
        project->lyrics = lyrics;
        project->bpm = bpm;
        project->scrollSpeed = speed;
        await(scope.performances().saveProject(project));
        return project;
    }

    LivePracticeScreen* open(const ProjectPtr& project)
    {
        LivePracticeParts parts;
        // Metronome and player share one fake engine, so no sound device is needed.
        parts.metronomeEngine = std::make_unique<MetronomeEngine>(playback);
        parts.player = std::make_unique<MediaPlayer>(playback, clock, MediaPlayer::EngineStart::ByCaller);
        parts.ticker = [this]() {
            auto ticker = std::make_unique<stagetest::FakeTicker>();
            // The page gets ownership of the ticker and the fixture keeps a bare pointer, which is
            // good only as long as the page keeps the ticker.
            tickers.push_back(ticker.get());
            return ticker;
        };
        // The page is given the demo's id and not the object, so the demo must be saved before
        // this call.
        auto* page = new LivePracticeScreen(scope, project->id, std::move(parts));
        pushPage(page, QStringLiteral("livePractice"));
        live = page;
        return page;
    }

    // Goes back the way a user does, so the page may refuse, as it does while recording. When it
    // does close, waiting for the writes makes the stored JSON ready to read.
    void leave()
    {
        navigator->maybePop();
        settle();
        await(scope.performances().settleWrites());
    }

    // Returns an empty object if the id isn't in the file, so a later lookup of a value fails the
    // test's comparison and doesn't crash.
    QJsonObject storedProject(const QString& id) const
    {
        const QJsonDocument doc = QJsonDocument::fromJson(readStore(QStringLiteral("performances.json")));
        // Takes both shapes of the file, a bare list or an object with the list under "projects".
        const QJsonArray list = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("projects")).toArray();
        for (const QJsonValue& v : list) {
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        }
        return {};
    }

    // Records for ticks × 200 ms and stops; the save prompt is then showing.
    void recordTicks(int ticks)
    {
        // Recording has to be running before time moves, or the first ticks would not count
        // towards the take's length.
        startRecording();
        for (int i = 0; i < ticks; ++i)
            advance(200);
        // The same button starts and stops. The prompt comes up some time after the click, hence
        // the wait.
        click(QStringLiteral("livePractice.record"));
        ASSERT_TRUE(waitUntil([this]() { return find(QStringLiteral("savePrompt")) != nullptr; }));
    }

    // The microphone starts asynchronously, so the click alone doesn't mean that recording is on.
    // The settle afterwards lets a tip or an error message appear.
    void startRecording()
    {
        click(QStringLiteral("livePractice.record"));
        ASSERT_TRUE(waitUntil([this]() { return live->isRecording(); }));
        settle();
    }

    // Answers the save prompt and waits until the page has acted on the answer.
    void answer(const QString& button)
    {
        click(button);
        ASSERT_TRUE(waitUntil([this]() { return find(QStringLiteral("savePrompt")) == nullptr; }));
        settle();
        // The prompt closes before the take has been kept or deleted, so the page's busy flag is
        // waited for too. A page that has closed itself counts as finished.
        ASSERT_TRUE(waitUntil([this]() { return !live || !live->isBusyWithTake(); }));
        // Only now can a test rely on the project's stored list of takes.
        await(scope.performances().settleWrites());
        settle();
    }

    // Lists what is on disk, whether or not the demo knows of it, so a take that is still
    // recording or waiting for an answer shows up as well.
    QStringList takeFiles() const
    {
        return QDir(recordingsDir()).entryList({QStringLiteral("take_*.wav")}, QDir::Files);
    }

    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    std::vector<stagetest::FakeTicker*> tickers;
    // Turns null by itself when the page is destroyed, which is how tests see that it has closed.
    QPointer<LivePracticeScreen> live;
};

TEST_F(LivePracticeTest, StartsAtTheStoredSpeedElseTheTempoElseTheStageSpeed)
{
    // Set to a value that neither the stored speed nor the tempo gives, so each case shows which
    // source was used.
    scope.stage->setScrollSpeed(44);
    struct Case {
        std::optional<qint64> bpm;
        std::optional<double> speed;
        double expectedSpeed;
        int expectedBpm;
    };
    // A stored 50 wins over the tempo; without it 120 BPM gives 24; with neither, the stage's 44
    // applies and the metronome falls back to 100.
    for (const Case c : {Case{120, 50, 50, 120}, Case{120, std::nullopt, 24, 120}, Case{std::nullopt, std::nullopt, 44, 100}}) {
        ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"), c.bpm, c.speed);
        LivePracticeScreen* page = open(project);
        EXPECT_DOUBLE_EQ(page->scroller().speed(), c.expectedSpeed);
        EXPECT_EQ(page->metronome().bpm(), c.expectedBpm);
        // Leaves inside the loop, so the next case opens a fresh page and not a second one on top.
        leave();
    }
}

TEST_F(LivePracticeTest, TheSpeedSettledOnIsStoredInTheDemoOnLeaving)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"), 120);
    open(project);
    EXPECT_EQ(text(QStringLiteral("livePractice.speed.value")), QStringLiteral("24"));
    // Each press adds 6: the tempo's 24 becomes 30 and then 36.
    click(QStringLiteral("livePractice.speed.plus"));
    click(QStringLiteral("livePractice.speed.plus"));
    EXPECT_EQ(text(QStringLiteral("livePractice.speed.value")), QStringLiteral("36"));
    // Before leaving, the file may lack the key or hold null for it; only a number would mean that
    // the speed was stored too early.
    EXPECT_FALSE(storedProject(project->id).contains(QStringLiteral("scrollSpeed"))
        && storedProject(project->id).value(QStringLiteral("scrollSpeed")).isDouble());
    leave();
    EXPECT_DOUBLE_EQ(storedProject(project->id).value(QStringLiteral("scrollSpeed")).toDouble(), 36);
}

TEST_F(LivePracticeTest, AKeptTakeIsTheFirstTakeWithItsCountedLength)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"), 120);
    open(project);
    // While open, the page keeps the global button hidden and the screen awake. Both are counted
    // holds, so they have to be back at 0 after leaving.
    EXPECT_EQ(GlobalNavButton::hiddenBy(), 1);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("live")), 1);
    // 26 ticks of 200 ms are 5,200 ms. The prompt shows whole seconds, 0:05, while the stored
    // length below keeps the full 5200.
    recordTicks(26);
    EXPECT_EQ(text(QStringLiteral("savePrompt.title")), QStringLiteral("Take recorded · 0:05"));
    EXPECT_EQ(text(QStringLiteral("savePrompt.text")), QStringLiteral("Keep this take, or discard it and try again?"));
    answer(QStringLiteral("savePrompt.save"));
    EXPECT_EQ(snackText(), QStringLiteral("Saved “Take 1”"));

    const QJsonArray takes = storedProject(project->id).value(QStringLiteral("takes")).toArray();
    ASSERT_EQ(takes.size(), 1);
    const QJsonObject take = takes[0].toObject();
    EXPECT_EQ(take.value(QStringLiteral("label")).toString(), QStringLiteral("Take 1"));
    EXPECT_EQ(take.value(QStringLiteral("durationMs")).toInteger(), 5200);
    const QString file = take.value(QStringLiteral("fileName")).toString();
    EXPECT_TRUE(file.startsWith(QStringLiteral("take_")) && file.endsWith(QStringLiteral(".wav"))) << file.toStdString();
    // The stored name is relative to the recordings folder, so the test joins the two to find the
    // file.
    EXPECT_TRUE(QFile::exists(recordingsDir() + QLatin1Char('/') + file));

    // The next ones count on from the takes there are, newest first.
    recordTicks(5);
    answer(QStringLiteral("savePrompt.save"));
    EXPECT_EQ(snackText(), QStringLiteral("Saved “Take 2”"));
    // The newer take stands first although its number is higher, so code that wants the latest one
    // reads the front of the list.
    EXPECT_EQ(scope.performances().byId(project->id)->takes.first().label, QStringLiteral("Take 2"));
    leave();
    EXPECT_EQ(GlobalNavButton::hiddenBy(), 0);
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("live")), 0);
}

TEST_F(LivePracticeTest, DiscardDeletesTheFileAndAddsNothing)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    recordTicks(3);
    // The file is there before the prompt is answered, so discarding has to remove it and can't
    // simply leave it unsaved.
    ASSERT_EQ(takeFiles().size(), 1);
    answer(QStringLiteral("savePrompt.discard"));
    EXPECT_TRUE(takeFiles().isEmpty());
    EXPECT_TRUE(scope.performances().byId(project->id)->takes.isEmpty());
}

TEST_F(LivePracticeTest, BackWhileRecordingAsksAboutTheTakeInsteadOfLeaving)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    startRecording();
    // The first step back ends the recording and brings up the prompt; the page itself must stay,
    // or the take would be lost without a question.
    navigator->maybePop();
    settle();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(waitUntil([this]() { return find(QStringLiteral("savePrompt")) != nullptr; }));
    answer(QStringLiteral("savePrompt.save"));
    EXPECT_EQ(scope.performances().byId(project->id)->takes.size(), 1);
    // With the take answered, the same step back now closes the page, and live turns null.
    leave();
    EXPECT_EQ(live, nullptr);
}

TEST_F(LivePracticeTest, AMicrophoneThatFailsToStartIsReportedAndNothingIsRecorded)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    // Two refusals are lined up, so a second attempt to start would be turned down as well.
    scope.microphone->refuseNextRecordings(2, QStringLiteral("device busy"));
    click(QStringLiteral("livePractice.record"));
    ASSERT_TRUE(waitUntil([this]() { return !snackText().isEmpty(); }));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Recording couldn't start"))) << snackText().toStdString();
    EXPECT_FALSE(live->isRecording());
    // A failed start must not end in the save prompt, since there is no take to ask about.
    EXPECT_EQ(find(QStringLiteral("savePrompt")), nullptr);
    EXPECT_TRUE(scope.performances().byId(project->id)->takes.isEmpty());
}

TEST_F(LivePracticeTest, TheTipFollowsWhatPlaysInTheEars)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"), 120);
    open(project);
    startRecording();
    // Nothing is playing yet, so there is nothing the microphone could pick up and no tip is due.
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
    click(QStringLiteral("livePractice.record"));
    ASSERT_TRUE(waitUntil([this]() { return find(QStringLiteral("savePrompt")) != nullptr; }));
    answer(QStringLiteral("savePrompt.discard"));

    // The metronome gets ready asynchronously, and the toggle is clicked only after that.
    ASSERT_TRUE(waitUntil([this]() { return live->metronome().isReady(); }));
    click(QStringLiteral("livePractice.metronome.toggle"));
    ASSERT_TRUE(live->metronome().isRunning());
    // The metronome was already running when this recording began, which is what brings up the tip
    // about headphones.
    startRecording();
    EXPECT_EQ(snackText(), QStringLiteral("Tip: use headphones so the metronome isn’t recorded."));
    click(QStringLiteral("livePractice.record"));
    ASSERT_TRUE(waitUntil([this]() { return find(QStringLiteral("savePrompt")) != nullptr; }));
    answer(QStringLiteral("savePrompt.discard"));
    leave();
}

TEST_F(LivePracticeTest, OverdubIsOfferedOnceThereIsATakeAndNoOverdubClearsIt)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    // The button exists from the start but is hidden, as a demo without takes has nothing to layer
    // over.
    EXPECT_FALSE(find(QStringLiteral("livePractice.overdub"))->isVisible());
    recordTicks(3);
    answer(QStringLiteral("savePrompt.save"));
    ASSERT_TRUE(find(QStringLiteral("livePractice.overdub"))->isVisible());

    const QString takeId = scope.performances().byId(project->id)->takes.first().id;
    click(QStringLiteral("livePractice.overdub"));
    // The menu entries are named after the take's id, so the test reads the id from the project
    // first.
    click(QStringLiteral("overdub.take.") + takeId);
    ASSERT_TRUE(live->overdubTake().has_value());
    EXPECT_EQ(find(QStringLiteral("livePractice.overdub"))->toolTip(), QStringLiteral("Overdubbing “Take 1”"));
    click(QStringLiteral("livePractice.overdub"));
    // Clears the choice, and the tooltip returns from the take's name to its general text.
    click(QStringLiteral("overdub.none"));
    EXPECT_FALSE(live->overdubTake().has_value());
    EXPECT_EQ(find(QStringLiteral("livePractice.overdub"))->toolTip(), QStringLiteral("Overdub: layer over a previous take"));
}

TEST_F(LivePracticeTest, TheTimeOnThePageIsLoggedAsPracticeFromAMinuteAndAHalf)
{
    struct Case {
        qint64 ms;
        qint64 logged;
    };
    // Twenty seconds are too short to be logged and add nothing; 95,000 ms are logged in full as
    // 95 seconds, including the time before the limit was reached.
    for (const Case c : {Case{20'000, 0}, Case{95'000, 95}}) {
        ProjectPtr project = demo(QStringLiteral("Night Drive %1").arg(c.ms), QStringLiteral("Hello road"));
        open(project);
        advance(c.ms);
        // The time is logged when the page is left, so the entries can't be read before this.
        leave();
        settle();
        qint64 total = 0;
        // The entries of both rounds are in the same list, so only those of this round's project
        // are added up.
        for (const PracticeEntry& e : scope.stats->entries())
            total += e.projectId == project->id ? e.seconds : 0;
        EXPECT_EQ(total, c.logged) << c.ms;
    }
}

TEST_F(LivePracticeTest, TheDarkStagePaintsThePageDarkAndLeavesTheRestAlone)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("[Verse]\nHello road"));
    scope.stage->setDarkStage(true);
    LivePracticeScreen* page = open(project);
    // Built from the app's own seed colour, so the expected surface is the very one the page
    // should use and not just some dark shade.
    const Theme dark = AppTheme::dark(scope.theme->seed());
    EXPECT_EQ(coloursOf(page).surface, dark.colors.surface);
    EXPECT_EQ(coloursOf(find(QStringLiteral("livePractice.dock"))).surface, dark.colors.surface);
    // The page underneath keeps its own colours: the dark theme belongs to this page and isn't set
    // for the whole app.
    EXPECT_NE(coloursOf(firstPage).surface, dark.colors.surface);
    // Switched while the page is open, so it has to repaint without being opened again.
    scope.stage->setDarkStage(false);
    settle();
    EXPECT_NE(coloursOf(page).surface, dark.colors.surface);
}

TEST_F(LivePracticeTest, BlankLyricsShowTheEmptyNoteAndStillRecord)
{
    // Spaces and a line break count as no lyrics, and a title of spaces gives way to "Practice".
    ProjectPtr project = demo(QStringLiteral("  "), QStringLiteral("   \n"));
    open(project);
    EXPECT_NE(find(QStringLiteral("livePractice.noLyrics")), nullptr);
    EXPECT_EQ(text(QStringLiteral("livePractice.title")), QStringLiteral("Practice"));
    recordTicks(2);
    answer(QStringLiteral("savePrompt.save"));
    EXPECT_EQ(scope.performances().byId(project->id)->takes.size(), 1);
}

} // namespace

namespace {

TEST_F(LivePracticeTest, AnOverdubThatCannotPlayLeavesTheTakeRecordingWithoutIt)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    recordTicks(3);
    answer(QStringLiteral("savePrompt.save"));
    const AudioAttachment earlier = scope.performances().byId(project->id)->takes.first();
    // Removes only the file. The demo still lists the take, so it can be chosen and the trouble
    // shows only when it should play.
    QFile::remove(recordingsDir() + QLatin1Char('/') + earlier.fileName);
    click(QStringLiteral("livePractice.overdub"));
    click(QStringLiteral("overdub.take.") + earlier.id);
    ASSERT_TRUE(live->overdubTake().has_value());

    startRecording();
    ASSERT_TRUE(waitUntil([this]() { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("Couldn’t play the earlier take — recording without it."));
    // The failed playback must not stop the microphone: the new take goes on and is saved as the
    // second one.
    EXPECT_TRUE(live->isRecording());
    click(QStringLiteral("livePractice.record"));
    ASSERT_TRUE(waitUntil([this]() { return find(QStringLiteral("savePrompt")) != nullptr; }));
    answer(QStringLiteral("savePrompt.save"));
    EXPECT_EQ(scope.performances().byId(project->id)->takes.size(), 2);
}

TEST_F(LivePracticeTest, ADemoDeletedWhileRecordingClosesThePageAndKeepsTheFile)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    startRecording();
    // The file exists as soon as recording runs, which is why it can outlive the demo.
    ASSERT_EQ(takeFiles().size(), 1);
    await(scope.performances().deleteProject(project));
    // The page closes by itself here, without a step back and without an answer to any prompt.
    ASSERT_TRUE(waitUntil([this]() { return live.isNull(); }));
    settle();
    // The demo is gone, so no take can be added to it, but the recording stays on disk and isn't
    // thrown away unasked.
    EXPECT_EQ(takeFiles().size(), 1);
    EXPECT_EQ(GlobalNavButton::hiddenBy(), 0);
}

TEST_F(LivePracticeTest, ATapOnTheLyricsTogglesTheScrollAndTheHint)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("[Verse]\nHello road\nGoodbye town"), 120);
    open(project);
    auto* lyrics = find<QScrollArea>(QStringLiteral("livePractice.lyrics"));
    ASSERT_NE(lyrics, nullptr);
    EXPECT_TRUE(find(QStringLiteral("livePractice.hint"))->isVisible());
    // A scroll area receives its mouse events through its viewport, so the click has to be sent
    // there.
    QTest::mouseClick(lyrics->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_TRUE(live->scroller().isPlaying());
    EXPECT_FALSE(find(QStringLiteral("livePractice.hint"))->isVisible());
    // The same spot is tapped again, so the first tap must not have covered the lyrics with
    // something that takes the click.
    QTest::mouseClick(lyrics->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_FALSE(live->scroller().isPlaying());
}

TEST_F(LivePracticeTest, TheMetronomeStepsByFourAndSaysWhatItDoes)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"), 120);
    open(project);
    auto* pill = find<QAbstractButton>(QStringLiteral("livePractice.metronome.toggle"));
    ASSERT_TRUE(waitUntil([this]() { return live->metronome().isReady(); }));
    settle();
    click(QStringLiteral("livePractice.metronome.plus"));
    // One step is 4 BPM: 120 goes up to 124, and two steps down from there give the 116 below.
    EXPECT_EQ(live->metronome().bpm(), 124);
    // The spoken name carries both the state and the tempo, so it must be renewed after a step as
    // well as after a toggle.
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Metronome off, 124 BPM"));
    click(QStringLiteral("livePractice.metronome.toggle"));
    click(QStringLiteral("livePractice.metronome.minus"));
    click(QStringLiteral("livePractice.metronome.minus"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Metronome on, 116 BPM"));
}

TEST_F(LivePracticeTest, TheTipsReadTheirThreeParagraphs)
{
    ProjectPtr project = demo(QStringLiteral("Night Drive"), QStringLiteral("Hello road"));
    open(project);
    click(QStringLiteral("livePractice.tips"));
    EXPECT_EQ(text(QStringLiteral("tips.title")), QStringLiteral("Recording tips"));
    // The tips are a single text with blank lines between the paragraphs, so splitting there gives
    // the count. It is asserted first because the checks below index into the list.
    const QStringList paragraphs = text(QStringLiteral("tips.message")).split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("The metronome and any overdubbed take play only")));
    EXPECT_TRUE(paragraphs[2].endsWith(QStringLiteral("it’s remembered for this song.")));
    click(QStringLiteral("tips.ok"));
    EXPECT_EQ(find(QStringLiteral("tips.title")), nullptr);
}

} // namespace
