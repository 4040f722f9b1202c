/*
 * Drives the demo's page through its menu, take tiles, delete dialog, snack bar and recording
 * dock, and compares what it shows with what the performances controller holds. open() builds the
 * page on a fake playback engine, the manual clock and the quiet studio, and page follows it until
 * it is deleted. Actions that wait for an answer are started with fireAndForget(); the test then
 * gives the answer and waits for the outcome. The dock is fed either directly through setRolling()
 * or through the studio's transport value.
 */
#include "quiet_studio.h"
#include "studio_fixture.h"

#include "features/notes/ui/audio_player_tile.h"
#include "features/practice/screens/performance_project_screen.h"
#include "features/practice/screens/rolling_dock.h"
#include "features/practice/screens/studio/demo_studio.h"
#include "features/practice/screens/studio/studio_transport.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/playback/media_player.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <QThreadPool>

namespace {

// Holds the doubles the page needs and tears them down in a fixed order, since the page, its
// players and its studio all lean on members of this class.
class ProjectPageTest : public StudioTest
{
protected:
    ProjectPageTest()
    {
        loadAll();
        // Replaces the tools strip by a label reading title, colon, ids joined with commas, so a
        // test can check in one string what the page asked for. It is set here, before a page can
        // be opened.
        scope.appRoutes.toolsForThis = [](const QStringList& ids, const QString& title) -> QWidget* {
            auto* strip = new QLabel(title + QLatin1Char(':') + ids.join(QLatin1Char(',')));
            strip->setObjectName(QStringLiteral("toolsStrip"));
            return strip;
        };
    }

    // The page gets the project's id and not the pointer, so the project must already be known to
    // the controller.
    PerformanceProjectScreen* open(const ProjectPtr& project)
    {
        ProjectPageParts parts;
        parts.players = [this]() {
            return std::make_unique<MediaPlayer>(playback, clock, MediaPlayer::EngineStart::ByCaller);
        };
        parts.studio = studio.platform();
        // The parts are moved into the page and can't be used again here; each call makes a new
        // set.
        auto* page = new PerformanceProjectScreen(scope, project->id, std::move(parts));
        pushPage(page, QStringLiteral("demoProject"));
        this->page = page;
        return page;
    }

    // Adds a take with a tiny file behind it. The four bytes make the file exist but hold no
    // sound, and the 4000 ms are simply claimed. QFile creates no folders, so recordingsDir() has
    // to exist by then. The returned take carries the id that the tile's name ends with.
    AudioAttachment addTake(const ProjectPtr& project, const QString& label, const QString& fileName)
    {
        QFile file(recordingsDir() + QLatin1Char('/') + fileName);
        file.open(QIODevice::WriteOnly);
        file.write("RIFF");
        file.close();
        AudioAttachment take;
        take.label = label;
        take.fileName = fileName;
        take.durationMs = 4000;
        await(scope.performances().addTake(project, take));
        settle();
        return take;
    }

    QString dialogMessage() const { return text(QStringLiteral("deleteDemo.message")); }

    // The pages go first, then the work they left in the thread pool is waited for, and the last
    // settle() delivers its results. All this must happen before the members below are destroyed,
    // because players and mixers made for the page still refer to them.
    ~ProjectPageTest() override
    {
        navigator->popUntilFirst();
        settle();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    // Built from the base fixture's scope, clock and home, which exist before the members of this
    // class do.
    QuietStudio studio{scope, clock, home.path()};
    // Turns null when the page is deleted, which is how the tests see that it has really gone.
    QPointer<PerformanceProjectScreen> page;
};

// The link goes by the note's id: the plain demo has the same title as the note but no id, and the
// orphan has an id no note answers to, so neither offers "song".
TEST_F(ProjectPageTest, TheMenuOffersTheSongOnlyWhenItsNoteIsThere)
{
    ProjectPtr plain = addDemo(QStringLiteral("Night Drive"), {1000});
    auto note = std::make_shared<Note>();
    note->title = QStringLiteral("Night Drive");
    await(scope.notes().save(note));
    ProjectPtr linked = addDemo(QStringLiteral("Linked"));
    linked->sourceNoteId = note->id;
    ProjectPtr orphan = addDemo(QStringLiteral("Orphan"));
    orphan->sourceNoteId = QStringLiteral("no-such-note");
    struct Case {
        ProjectPtr project;
        QStringList menu;
    };
    for (const Case& c : {Case{plain, {QStringLiteral("edit"), QStringLiteral("delete")}},
             Case{linked, {QStringLiteral("song"), QStringLiteral("edit"), QStringLiteral("delete")}},
             Case{orphan, {QStringLiteral("edit"), QStringLiteral("delete")}}}) {
        open(c.project);
        EXPECT_EQ(page->menuValues(), c.menu) << c.project->title.toStdString();
        // Each case leaves its page again, so the next one starts from the same place.
        navigator->maybePop();
        settle();
    }
}

// Covers both plural forms: 1 track with 0 takes, and 2 tracks with 1 take. A title of nothing but
// spaces becomes "Untitled demo" in the bar and an unquoted "this demo" in the question.
TEST_F(ProjectPageTest, TheDeleteDialogCountsTracksAndTakesAndNamesBlankTitles)
{
    ProjectPtr one = addDemo(QStringLiteral("Night Drive"), {1000});
    ProjectPtr two = addDemo(QStringLiteral("   "), {1000, 2000});
    QDir().mkpath(recordingsDir());
    addTake(two, QStringLiteral("Take 1"), QStringLiteral("take_1.wav"));
    struct Case {
        ProjectPtr project;
        QString title;
        QString message;
    };
    const QString tail = QStringLiteral("? It moves to the Trash for 30 days, so you can undo right away or bring it back later.");
    for (const Case& c : {Case{one, QStringLiteral("Night Drive"), QStringLiteral("Delete \"Night Drive\" with its 1 track and 0 takes") + tail},
             Case{two, QStringLiteral("Untitled demo"), QStringLiteral("Delete this demo with its 2 tracks and 1 take") + tail}}) {
        open(c.project);
        EXPECT_EQ(text(QStringLiteral("appBar.title")), c.title);
        // Started without waiting, because the dialog is answered further down by the click on
        // Cancel; waiting here would hold up the very click that ends it.
        fireAndForget(page->runMenuValue(QStringLiteral("delete")));
        settle();
        EXPECT_EQ(dialogMessage(), c.message);
        click(QStringLiteral("deleteDemo.cancel"));
        navigator->maybePop();
        settle();
    }
}

TEST_F(ProjectPageTest, ADeletedDemoLeavesItsPageAndComesBackWithUndo)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    open(project);
    fireAndForget(page->runMenuValue(QStringLiteral("delete")));
    settle();
    click(QStringLiteral("deleteDemo.confirm"));
    ASSERT_TRUE(waitUntil([this]() { return snackText() == QStringLiteral("Demo deleted"); }));
    // The page has to be gone by the time the snack bar offers the undo, so the undo can't depend
    // on it.
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(scope.performances().byId(project->id), nullptr);
    pressSnackAction();
    ASSERT_TRUE(waitUntil([&]() { return scope.performances().byId(project->id) != nullptr; }));
    // The project coming back is not enough: the audio file of its first track must be in the
    // recordings folder as well.
    EXPECT_TRUE(QFile::exists(recordingsDir() + QLatin1Char('/') + project->tracks.first()->fileName));
}

TEST_F(ProjectPageTest, ADemoDeletedElsewhereClosesItsPage)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    open(project);
    // Deletes through the controller and not through the page's menu, so the page has to notice by
    // itself that its project is gone.
    await(scope.performances().deleteProject(project));
    settle();
    settle();
    EXPECT_EQ(page, nullptr);
}

// The ending is compared without regard to case: "take_1.WAV" gets both entries, "take_2.m4a"
// neither.
TEST_F(ProjectPageTest, OnlyWavTakesOfferTrimAndUseAsLayer)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    const AudioAttachment wav = addTake(project, QStringLiteral("Take 1"), QStringLiteral("take_1.WAV"));
    const AudioAttachment m4a = addTake(project, QStringLiteral("Take 2"), QStringLiteral("take_2.m4a"));
    open(project);
    auto* wavTile = find<AudioPlayerTile>(QStringLiteral("projectPage.take.") + wav.id);
    auto* m4aTile = find<AudioPlayerTile>(QStringLiteral("projectPage.take.") + m4a.id);
    ASSERT_TRUE(wavTile && m4aTile);
    // The tiles look up their files in the background, so the menus are read once both have
    // finished.
    ASSERT_TRUE(waitUntil([&]() { return wavTile->isResolved() && m4aTile->isResolved(); }));
    EXPECT_TRUE(wavTile->menuValues().contains(QStringLiteral("trim")));
    EXPECT_TRUE(wavTile->menuValues().contains(QStringLiteral("layer")));
    EXPECT_FALSE(m4aTile->menuValues().contains(QStringLiteral("trim")));
    EXPECT_FALSE(m4aTile->menuValues().contains(QStringLiteral("layer")));
}

// The middle of three takes is deleted, so putting it back at either end would fail the check for
// index 1.
TEST_F(ProjectPageTest, ADeletedTakeComesBackToItsPlaceWithUndo)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    addTake(project, QStringLiteral("Take 1"), QStringLiteral("take_1.wav"));
    const AudioAttachment middle = addTake(project, QStringLiteral("Take 2"), QStringLiteral("take_2.wav"));
    addTake(project, QStringLiteral("Take 3"), QStringLiteral("take_3.wav"));
    open(project);
    auto* tile = find<AudioPlayerTile>(QStringLiteral("projectPage.take.") + middle.id);
    ASSERT_TRUE(waitUntil([&]() { return tile->isResolved(); }));
    fireAndForget(tile->runMenuValue(QStringLiteral("delete")));
    ASSERT_TRUE(waitUntil([this]() { return snackText() == QStringLiteral("Take deleted"); }));
    EXPECT_EQ(scope.performances().byId(project->id)->takes.size(), 2);
    // The undo has to work even when it is pressed 4 seconds after the deletion.
    advance(4000);
    pressSnackAction();
    ASSERT_TRUE(waitUntil([&]() { return scope.performances().byId(project->id)->takes.size() == 3; }));
    EXPECT_EQ(scope.performances().byId(project->id)->takes.at(1).id, middle.id);
    EXPECT_NE(find(QStringLiteral("projectPage.take.") + middle.id), nullptr);
}

TEST_F(ProjectPageTest, ATrimmedTakeIsAddedFirstBesideTheOriginal)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    const AudioAttachment take = addTake(project, QStringLiteral("Take 2"), QStringLiteral("take_2.wav"));
    open(project);
    auto* tile = find<AudioPlayerTile>(QStringLiteral("projectPage.take.") + take.id);
    ASSERT_TRUE(waitUntil([&]() { return tile->isResolved(); }));
    fireAndForget(tile->runMenuValue(QStringLiteral("trim")));
    settle();
    Route* trim = navigator->top();
    ASSERT_EQ(trim->name(), QStringLiteral("trimRecording"));
    // Closes the trim page with the result it would hand back, so no audio is cut. The new take's
    // length comes from this map, 2500 ms, and not from the original's 4000.
    navigator->closeRoute(trim, QVariantMap{{QStringLiteral("durationMs"), 2500}, {QStringLiteral("fileName"), QStringLiteral("take_2_trim.wav")}});
    ASSERT_TRUE(waitUntil([&]() { return scope.performances().byId(project->id)->takes.size() == 2; }));
    const QList<AudioAttachment> takes = scope.performances().byId(project->id)->takes;
    // The new take goes to index 0 and the original moves to index 1 unchanged; "Take 2" becomes
    // "Take 2 (trim)".
    EXPECT_EQ(takes.at(0).label, QStringLiteral("Take 2 (trim)"));
    EXPECT_EQ(takes.at(0).durationMs, 2500);
    EXPECT_EQ(takes.at(1).id, take.id);
}

TEST_F(ProjectPageTest, UseAsLayerAddsTheTakeAsALayerOrSaysWhyNot)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    const AudioAttachment take = addTake(project, QStringLiteral("Take 1"), QStringLiteral("take_1.wav"));
    open(project);
    auto* tile = find<AudioPlayerTile>(QStringLiteral("projectPage.take.") + take.id);
    ASSERT_TRUE(waitUntil([&]() { return tile->isResolved(); }));
    fireAndForget(tile->runMenuValue(QStringLiteral("layer")));
    ASSERT_TRUE(waitUntil([this]() { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("“Take 1” is now a layer — record on top of it."));
    EXPECT_EQ(scope.performances().byId(project->id)->tracks.size(), 2);
    // The first message has to be off the screen, or the wait further down would end at once on
    // the old text.
    snackBars->hideCurrent();
    advance(1000);

    // With its file gone the take can't become a layer a second time, so the failure message
    // appears and the track count stays at 2.
    QFile::remove(recordingsDir() + QStringLiteral("/take_1.wav"));
    fireAndForget(tile->runMenuValue(QStringLiteral("layer")));
    ASSERT_TRUE(waitUntil([this]() { return !snackText().isEmpty(); }));
    // Only the beginning is compared, as the reason that follows it can differ from one system to
    // another.
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Could not add the take as a layer: "))) << snackText().toStdString();
    EXPECT_EQ(scope.performances().byId(project->id)->tracks.size(), 2);
}

TEST_F(ProjectPageTest, TheDockFollowsTheStudioRecordingAndTheNavButtonPairs)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    open(project);
    // The count is shared by the whole program, so the test compares against its value now and not
    // against zero.
    const int hiddenBefore = GlobalNavButton::hiddenBy();
    EXPECT_EQ(text(QStringLiteral("toolsStrip")), QStringLiteral("Tools for this:tuner,metronome,loopLab"));

    bool stopped = false;
    // The two flags after the time select the status: both false shows RECORDING, the first alone
    // RE-RECORDING, the second SAVING. 7000 ms reads 00:07.
    page->setRolling(RollingDockState{QStringLiteral("Vocals"), 7000, false, false, [&]() { stopped = true; }});
    settle();
    EXPECT_EQ(find(QStringLiteral("toolsStrip")), nullptr);
    EXPECT_EQ(text(QStringLiteral("rollingDock.status")), QStringLiteral("RECORDING"));
    EXPECT_EQ(text(QStringLiteral("rollingDock.clock")), QStringLiteral("00:07"));
    EXPECT_EQ(GlobalNavButton::hiddenBy(), hiddenBefore + 1);
    click(QStringLiteral("rollingDock.stop"));
    EXPECT_TRUE(stopped);

    // Going from recording to saving replaces the state without hiding the button a second time:
    // the count stays one above the start, so a single release is enough later.
    page->setRolling(RollingDockState{QStringLiteral("Vocals"), 9000, false, true, {}});
    settle();
    EXPECT_EQ(text(QStringLiteral("rollingDock.status")), QStringLiteral("SAVING"));
    auto* stop = find<QAbstractButton>(QStringLiteral("rollingDock.stop"));
    // The take is already being saved, so there is nothing left to stop and the callback is empty.
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(GlobalNavButton::hiddenBy(), hiddenBefore + 1);

    // No value means nothing is rolling: the tools strip returns and the nav button is released.
    page->setRolling(std::nullopt);
    settle();
    EXPECT_NE(find(QStringLiteral("toolsStrip")), nullptr);
    EXPECT_EQ(GlobalNavButton::hiddenBy(), hiddenBefore);

    // Leaving in the middle of a pass gives the button back.
    page->setRolling(RollingDockState{QStringLiteral("Vocals"), 1000, true, false, [] {}});
    EXPECT_EQ(text(QStringLiteral("rollingDock.status")), QStringLiteral("RE-RECORDING"));
    // The dock is still rolling here, so the page itself has to release the nav button as it goes.
    navigator->maybePop();
    settle();
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(GlobalNavButton::hiddenBy(), hiddenBefore);
}

TEST_F(ProjectPageTest, TheStudiosTransportDrivesTheDock)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {1000});
    open(project);
    ASSERT_NE(page->studio(), nullptr);
    EXPECT_EQ(page->studio()->objectName(), QStringLiteral("studio-") + project->id);
    const int hiddenBefore = GlobalNavButton::hiddenBy();
    // Checked as the value arrives: the studio itself publishes again after its own frames.
    page->transport().setValue(StudioRolling{QStringLiteral("Vocals"), std::chrono::milliseconds(3'661'000), {}, true, false, [] {}});
    // No settle() comes before these checks, so the dock must follow the transport within
    // setValue() itself. 3,661,000 ms are 61 minutes and 1 second.
    EXPECT_EQ(text(QStringLiteral("rollingDock.status")), QStringLiteral("RE-RECORDING"));
    EXPECT_EQ(text(QStringLiteral("rollingDock.clock")), QStringLiteral("61:01"));
    EXPECT_EQ(GlobalNavButton::hiddenBy(), hiddenBefore + 1);
    page->transport().setValue(std::nullopt);
    EXPECT_EQ(find(QStringLiteral("rollingDock")), nullptr);
    EXPECT_EQ(GlobalNavButton::hiddenBy(), hiddenBefore);
}

// Minutes run on past 59 instead of turning into hours: 3,661 s gives 61:01. Parts of a second are
// cut off, so 7,900 ms shows 00:07 and not 00:08; 765 s gives 12:45.
TEST_F(ProjectPageTest, TheRecordingClockCountsMinutesPastAnHour)
{
    struct Case {
        qint64 ms;
        const char* shown;
    };
    for (const Case c : {Case{0, "00:00"}, Case{7'900, "00:07"}, Case{765'000, "12:45"}, Case{3'661'000, "61:01"}})
        EXPECT_EQ(formatRecordingClock(c.ms), QString::fromLatin1(c.shown)) << c.ms;
}

// A demo without lyrics opens with the typing field in place, and the hint about takes stands
// where the take tiles would be.
TEST_F(ProjectPageTest, TheEmptyDemoInvitesLyricsAndATake)
{
    ProjectPtr project = addDemo(QStringLiteral("Night Drive"));
    open(project);
    EXPECT_NE(find(QStringLiteral("inlineLyrics.editor")), nullptr);
    EXPECT_EQ(text(QStringLiteral("projectPage.noTakes")),
        QStringLiteral("Tap “Record a live take” above — every take lands here."));
    click(QStringLiteral("projectPage.liveTake"));
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("livePractice"));
    navigator->maybePop();
    settle();
}

} // namespace
