/*
 * Opens the hub, the demo's page, the edit page and live practice in a number of states and saves
 * a picture of each in several looks. A loop applies a look, opens a page, brings it into the
 * wanted state, calls save() and then pops back to the first page, so no picture carries over from
 * the one before. Little is asserted: that the files can be written, and on the smallest window
 * that the cards are placed well.
 */
#include "quiet_studio.h"
#include "studio_fixture.h"

#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "features/metronome/metronome_engine.h"
#include "features/practice/screens/demo_cards.h"
#include "features/practice/screens/demo_edit_screen.h"
#include "features/practice/screens/live_practice_screen.h"
#include "features/practice/screens/performance_project_screen.h"
#include "features/practice/screens/performances_hub_screen.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/playback/media_player.h"
#include "setlist/stage_fakes.h"
#include "features/practice/screens/practice_stats_card.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include <algorithm>

// Renders the Studio space into build/ui-review/ for people to look at: 1280 × 720, a fixed
// clock and a few demos, in three looks.
namespace {

QString reviewDir()
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    // Creates missing parent folders too and does no harm when the folder is already there.
    QDir().mkpath(dir);
    return dir;
}

class StudioReviewTest : public StudioTest
{
protected:
    // Moves the pointer far off the screen, so no button or card is drawn in its hover state.
    StudioReviewTest() { QCursor::setPos(-1000, -1000); }
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        settle();
    }
    // The file name is built from page, state and look, so a picture from an earlier run is
    // overwritten. Two states of one page need different names, or the later picture replaces the
    // earlier one.
    void save(const QString& name, const ReviewLook& look, const QString& page = QStringLiteral("hub"))
    {
        settle();
        const QString path =
            reviewDir() + QStringLiteral("/practice-%1-%2-%3.png").arg(page, name, QLatin1String(look.name));
        const QPixmap picture = window.grab();
        // A failed ASSERT leaves only this helper; the test goes on with the next picture and is
        // reported as failed at the end.
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
    PerformancesHubScreen* openHub()
    {
        // The last argument is a task that finishes at once, so the hub has nothing to wait for
        // there.
        auto* hub = new PerformancesHubScreen(scope, {}, []() -> QCoro::Task<> { co_return; });
        pushPage(hub, QStringLiteral("studioSpace"));
        return hub;
    }
    // Waits until the hub has an audio answer for as many projects as there are, since the marks
    // on the cards come in after the page opens. After 5 seconds it goes on regardless, and the
    // picture shows whatever has arrived.
    void waitForMarks(PerformancesHubScreen* hub)
    {
        waitUntil([&]() {
            settle();
            return hub->missingAudio().size() == scope.performanceController->projects().size();
        }, 5000);
        settle();
    }
};

} // namespace

TEST_F(StudioReviewTest, HubPictures)
{
    // Loading, then the load error, before anything is read.
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        // Nothing has called loadAll() yet, which is what keeps the hub in its loading state for
        // these pictures.
        apply(look);
        openHub();
        save(QStringLiteral("busy"), look);
        navigator->popUntilFirst();
        settle();
    }
    // Broken JSON has to be in the store before loadAll() reads it; that read is what brings up
    // the error page.
    writeStore(QStringLiteral("performances.json"), "[{ not json");
    loadAll();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        openHub();
        save(QStringLiteral("error"), look);
        navigator->popUntilFirst();
        settle();
    }
}

TEST_F(StudioReviewTest, HubPicturesWithDemos)
{
    loadAll();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        openHub();
        // The empty state appears some time after opening, so the picture waits for its title.
        waitUntil([this]() { return find(QStringLiteral("practiceHub.empty.title")) != nullptr; }, 5000);
        save(QStringLiteral("empty"), look);
        navigator->popUntilFirst();
        settle();
    }

    // The order follows the ids: the note needs the folder's id, and the project needs the note's
    // id as its source.
    auto folder = await(scope.notesController->createFolder(QStringLiteral("Road songs")));
    auto note = std::make_shared<Note>();
    note->title = QStringLiteral("Highway Lines");
    note->lyrics = QStringLiteral("[G]Drive on");
    note->folderId = folder->id;
    await(scope.notesController->save(note));
    await(scope.performanceController->createProject(
        QStringLiteral("Highway Lines"), QString(), CreateProjectOptions{.sourceNoteId = note->id}));
    ProjectPtr finished = addDemo(QStringLiteral("Paper Boats"), {185'000, 180'000}, true, QStringLiteral("Mara Quinn"));
    await(scope.performanceController->setFinished(finished, true));
    addDemo(QStringLiteral("Borrowed Phone Demo"), {60'000}, false);
    // A title too long for one line and four tracks show how a card copes with crowded content.
    addDemo(QStringLiteral("A very long title that goes on and on about the night the band drove home through the rain"),
        {25'944, 25'944, 25'944, 12'000});
    addDemo(QStringLiteral("Night Drive"), {95'000}, true, QStringLiteral("The Harbour Lights"));
    await(scope.stats->add(QStringLiteral("a"), 1800, QStringLiteral("Night Drive")));
    await(scope.prefs->setBool(kPracticeStatsOpenKey, true));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        PerformancesHubScreen* hub = openHub();
        waitForMarks(hub);
        save(QStringLiteral("filled"), look);
        navigator->popUntilFirst();
        settle();
    }
    // The Studio space at the smallest window, where it lies above the spaces bar, with the practice
    // card folded: the first demo shows in full, and no demo lies under the shell's create button.
    await(scope.prefs->setBool(kPracticeStatsOpenKey, false));
    // Resized before the hub is opened, so the page is laid out at this size from the start.
    window.resize(kSmallSpacePage);
    settle();
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        PerformancesHubScreen* hub = openHub();
        waitForMarks(hub);
        // The button's place is worked out from the hub's size, so the checks below mean something
        // only if the hub fills the small page exactly.
        ASSERT_EQ(hub->size(), kSmallSpacePage);
        // The place is given in the hub's own coordinates and is mapped to the window, so it can
        // be compared with the cards' visible areas.
        const QRect create(hub->mapTo(&window, createButtonOverPage(hub->size()).topLeft()),
            QSize(SpacesBar::kCreateDiameter, SpacesBar::kCreateDiameter));
        QList<ProjectCard*> cards = hub->findChildren<ProjectCard*>();
        ASSERT_FALSE(cards.isEmpty());
        const auto top = [](const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
        // findChildren() follows the order of creation, not the order on screen, so the cards are
        // sorted by their top edge to find the first one.
        std::sort(cards.begin(), cards.end(), [&top](ProjectCard* a, ProjectCard* b) { return top(a) < top(b); });
        // The visible part is as tall as the card only when nothing cuts it off.
        EXPECT_EQ(shownRect(cards.first()).height(), cards.first()->height()) << "the first demo is cut";
        for (ProjectCard* card : cards)
            EXPECT_FALSE(shownRect(card).intersects(create));
        save(QString::fromLatin1(kSmallState), look);
        navigator->popUntilFirst();
        settle();
    }
}

namespace {

// Section names, chords in brackets and blank lines between the verses, so the pictures show all
// three.
const QString kLyrics = QStringLiteral(
    "[Verse]\n[G]Headlights on the [C]harbour road\nThe [Em]radio hums a [D]song I know\n\n"
    "[Chorus]\n[C]Night drive, [G]night drive\nTake me [D]home before the [Em]light\n\n"
    "[Verse]\n[G]Paper cups and [C]borrowed time\nEvery [Em]mile a [D]different line");

// Unlike the hub tests this one loads the stores up front, because its pages need projects from
// the start.
class DemoPagesReviewTest : public StudioReviewTest
{
protected:
    DemoPagesReviewTest() { loadAll(); }

    // The fields are set on the project in memory and then saved, before the takes are added to
    // it. The takes are entries without a file written for them here; their length of 184,000 ms
    // is 3 minutes 4 seconds.
    ProjectPtr nightDrive(bool withTakes)
    {
        ProjectPtr project = addDemo(QStringLiteral("Night Drive"), {95'000, 60'000}, true, QStringLiteral("The Harbour Lights"));
        project->lyrics = kLyrics;
        project->bpm = 120;
        await(scope.performanceController->saveProject(project));
        if (withTakes) {
            for (const char* label : {"Take 1", "Take 2"}) {
                AudioAttachment take;
                take.label = QString::fromLatin1(label);
                // The last character of the label becomes the number in the file name: "Take 2"
                // gives take_2.wav.
                take.fileName = QStringLiteral("take_%1.wav").arg(QString::fromLatin1(label).right(1));
                take.durationMs = 184'000;
                await(scope.performanceController->addTake(project, take));
            }
        }
        settle();
        return project;
    }

    PerformanceProjectScreen* openProject(const ProjectPtr& project)
    {
        ProjectPageParts parts;
        parts.players = [this]() {
            return std::make_unique<MediaPlayer>(playback, clock, MediaPlayer::EngineStart::ByCaller);
        };
        parts.studio = studio.platform();
        auto* page = new PerformanceProjectScreen(scope, project->id, std::move(parts));
        pushPage(page, QStringLiteral("demoProject"));
        return page;
    }

    // Metronome and player share one fake engine, so no sound device is needed. Both are made anew
    // for each page, since the parts are moved into it.
    LivePracticeScreen* openLive(const ProjectPtr& project)
    {
        LivePracticeParts parts;
        parts.metronomeEngine = std::make_unique<MetronomeEngine>(playback);
        parts.player = std::make_unique<MediaPlayer>(playback, clock, MediaPlayer::EngineStart::ByCaller);
        parts.ticker = []() { return std::make_unique<stagetest::FakeTicker>(); };
        auto* page = new LivePracticeScreen(scope, project->id, std::move(parts));
        pushPage(page, QStringLiteral("livePractice"));
        return page;
    }

    // Closing a page can start a write, so the pages are popped before the writes are awaited. The
    // next look then starts with nothing left over from this one.
    void leaveAll()
    {
        navigator->popUntilFirst();
        settle();
        await(scope.performanceController->settleWrites());
        settle();
    }

    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    QuietStudio studio{scope, clock, home.path()};
};

} // namespace

TEST_F(DemoPagesReviewTest, ProjectAndEditPictures)
{
    ProjectPtr empty = addDemo(QStringLiteral("Untitled idea"));
    ProjectPtr filled = nightDrive(true);
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        openProject(empty);
        save(QStringLiteral("empty"), look, QStringLiteral("project"));
        leaveAll();
        PerformanceProjectScreen* page = openProject(filled);
        save(QStringLiteral("filled"), look, QStringLiteral("project"));
        // The state is put in by hand and nothing is recorded, so the pictures are the same on
        // each run: 67,000 ms shows as 01:07, and the saving state after it as 01:11.
        page->setRolling(RollingDockState{QStringLiteral("Vocals · take 2"), 67'000, false, false, [] {}});
        page->setRollingLevel(0.6);
        save(QStringLiteral("recording"), look, QStringLiteral("project"));
        page->setRolling(RollingDockState{QStringLiteral("Vocals · take 2"), 71'000, false, true, {}});
        save(QStringLiteral("saving"), look, QStringLiteral("project"));
        page->setRolling(std::nullopt);
        // Pushed on top of the project page, so leaveAll() takes both away together.
        pushPage(new DemoEditScreen(scope, filled), QStringLiteral("editDemo"));
        save(QStringLiteral("filled"), look, QStringLiteral("editdemo"));
        leaveAll();
    }
}

TEST_F(DemoPagesReviewTest, LivePracticePictures)
{
    ProjectPtr filled = nightDrive(true);
    ProjectPtr blank = addDemo(QStringLiteral("Sketch"));
    scope.stage->setDarkStage(false); // the pages in each look; the dark stage has its own picture
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        LivePracticeScreen* page = openLive(filled);
        save(QStringLiteral("idle"), look, QStringLiteral("live"));
        // Starts recording without waiting for the task; the loop below watches the page until it
        // really records. Moving the clock before that would not count towards the take.
        fireAndForget(page->toggleRecord());
        waitUntil([page]() { return page->isRecording(); }, 5000);
        advance(4'200);
        save(QStringLiteral("recording"), look, QStringLiteral("live"));
        // The second call ends the take and brings up the save prompt, which is answered further
        // down, so this task isn't waited for either.
        fireAndForget(page->toggleRecord());
        waitUntil([this]() { return find(QStringLiteral("savePrompt")) != nullptr; }, 5000);
        advance(400);
        save(QStringLiteral("prompt"), look, QStringLiteral("live"));
        // Discarding keeps the demo at its two takes, so the pictures in the next look show the
        // same demo.
        click(QStringLiteral("savePrompt.discard"));
        // The page is left only when it has finished with the take, so that work doesn't run on
        // into the next page.
        waitUntil([page]() { return !page->isBusyWithTake(); }, 5000);
        leaveAll();
        openLive(blank);
        save(QStringLiteral("nolyrics"), look, QStringLiteral("live"));
        leaveAll();
    }
    // The dark stage is pictured in a single look, outside the loop, after the setting has been
    // switched back on.
    apply(kClassicLight);
    scope.stage->setDarkStage(true);
    openLive(filled);
    save(QStringLiteral("darkstage"), kClassicLight, QStringLiteral("live"));
    leaveAll();
}
