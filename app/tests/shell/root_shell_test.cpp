/*
 * Tests of the root shell through the fixture: each test changes routes, stores or server answers,
 * calls start(), drives the shell by clicks, back requests, reminder taps or clock steps, and then
 * compares the result. Changes made before start() matter because the shell is built there, and
 * the library loads begin there. The fake routes and spaces write what they were asked for into
 * one list, opened, so tests check both what was made and in what order. Tab and Home state live
 * in the ShellState singleton, which outlives a shell. Work is asynchronous, so an action is
 * followed by settle() or waitUntil() before its effects are read.
 */
#include "shell/shell_fixture.h"

#include "features/home/home_screen.h"
#include "features/shell/spaces_bar.h"
#include "kit/furniture/shell_state.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_scale.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <cmath>

namespace {

// The project id in the path is the one the fixture gives the announcement service, so the test
// server answers exactly the document that service asks for.
const QString kAnnouncementPath = QStringLiteral("/v1/projects/%1/databases/(default)/documents/app/announcement")
                                      .arg(QLatin1String(kTestProjectId));

// Firestore's REST form wraps each field in an object keyed by its type, hence stringValue around
// both the id and the message.
QByteArray announcementDocument()
{
    return QByteArrayLiteral(R"({"name":"x","fields":{"id":{"stringValue":"a1"},"message":{"stringValue":"New chords are in"}}})");
}

// One snapshot of where the user is. Depth counts routes on the navigator, so 1 means the shell
// alone. While Home shows, selected is -1 although tab keeps the space underneath, as in {3, true,
// 1, -1} for Home over Tools.
struct Where {
    int tab;
    bool landing;
    int depth;
    int selected;
};

// Adds position checks and notice card lookups to the shared fixture. Both read the live shell and
// window, so they need start() to have run.
class RootShellTest : public ShellTest
{
protected:
    Where where() const
    {
        return {ShellState::instance().tabIndex(), ShellState::instance().landingVisible(), nav->depth(),
            shell->bar()->selectedIndex()};
    }
    // Compares the stored state and also what the widgets show, so the two can't drift apart
    // unnoticed. With selected at -1 none of the four items may be checked; with 2 only item 2
    // may. The step text names the point in a long test where a check failed.
    void expectAt(const Where& expected, const char* step)
    {
        const Where now = where();
        EXPECT_EQ(now.tab, expected.tab) << step;
        EXPECT_EQ(now.landing, expected.landing) << step;
        EXPECT_EQ(now.depth, expected.depth) << step;
        EXPECT_EQ(now.selected, expected.selected) << step;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(shell->bar()->item(i)->isChecked(), i == expected.selected) << step << " item " << i;
        // Under Home the space stays hidden, and it may not exist at all, so its visibility is
        // checked only when Home is away.
        if (!expected.landing) {
            EXPECT_TRUE(shell->spacePage(expected.tab)->isVisible()) << step;
        }
        // Home must be gone, not just hidden, once a space shows: the pointer itself is null.
        EXPECT_EQ(shell->landingPage() != nullptr, expected.landing) << step;
    }
    // Finds a card by the text of its tag label, since cards share the same object names. Returns
    // the label's parent, or null when no such card is in the window, which lets tests use it both
    // to wait for a card and to prove one is absent.
    QWidget* card(const QString& tag)
    {
        for (QLabel* label : window.findChildren<QLabel*>(QStringLiteral("noticeCard.tag")))
            if (label->text() == tag)
                return label->parentWidget();
        return nullptr;
    }
    // Starts from the card box instead of the label, so that with several cards open the part
    // comes from the card with the matching tag. The part name is appended to the prefix: "action"
    // looks up "noticeCard.action".
    QWidget* cardPart(const QString& tag, const QString& part)
    {
        for (QWidget* box : window.findChildren<QWidget*>(QStringLiteral("noticeCard")))
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("noticeCard.tag")); label && label->text() == tag)
                return box->findChild<QWidget*>(QStringLiteral("noticeCard.") + part);
        return nullptr;
    }
};

} // namespace

TEST_F(RootShellTest, ANewShellOpensOnHomeOverSongsAndTheBarBackAndShortcutsMoveBetweenThem)
{
    // Whatever an earlier shell left, a new one opens on Home.
    ShellState::instance().setTabIndex(3);
    // Both values are the opposite of a fresh start, so the first expectAt fails if the shell
    // merely keeps what it finds.
    ShellState::instance().setLandingVisible(false);
    start();
    expectAt({0, true, 1, -1}, "new shell");
    EXPECT_EQ(opened, (QStringList{"space 0", "space 1", "space 2", "space 3"})) << "each space made once, in order";
    EXPECT_EQ(landingsMade, 1);
    EXPECT_FALSE(shell->spacePage(0)->isVisible()) << "covered spaces are hidden from focus and assistive tools";

    QTest::mouseClick(shell->bar()->item(3), Qt::LeftButton);
    settle();
    expectAt({3, false, 1, 3}, "Tools clicked");
    EXPECT_EQ(haptics->requests(), QStringList{"selection"});
    EXPECT_EQ(part(QStringLiteral("home1")), nullptr) << "the old Home is gone";

    // The shell's route has a pop guard that refuses the pop and passes the request to the shell,
    // so depth stays 1 while Home comes back over Tools.
    nav->maybePop();
    settle();
    expectAt({3, true, 1, -1}, "back from Tools");
    EXPECT_EQ(landingsMade, 2) << "Home is made anew each time it shows";

    // A back request with Home already showing changes nothing, and the shell must still be the
    // top page.
    nav->maybePop();
    settle();
    expectAt({3, true, 1, -1}, "back on Home");
    EXPECT_EQ(nav->top()->content(), shell.data());

    pushPage(QStringLiteral("a"));
    pushPage(QStringLiteral("b"));
    pushPage(QStringLiteral("c"));
    // Given the navigator, switchTo also closes the pages above the shell: depth goes from 4 to 1.
    shell->switchTo(2, nav);
    settle();
    expectAt({2, false, 1, 2}, "Ctrl+3 from three pages deep");

    pushPage(QStringLiteral("d"));
    shell->showLanding(nav);
    settle();
    expectAt({2, true, 1, -1}, "jump menu Home");
    EXPECT_EQ(opened.size(), 4) << "spaces are kept, never made again";
}

TEST_F(RootShellTest, HomeIsThereAtOnceAndTheCoveredSpacesAreMadeAfterTheFirstFrame)
{
    // Motion on: the fade Home takes when it comes back must not play when the shell opens.
    const bool reduced = reducedMotion();
    // The fixture turns reduced motion on for every test, which would hide a fade here whether or
    // not the shell started one.
    setReducedMotion(false);
    start();
    EXPECT_EQ(opened, (QStringList{"space 0", "space 1", "space 2", "space 3"})) << "made once the shell was painted";
    ASSERT_NE(shell->landingPage(), nullptr);
    EXPECT_EQ(shell->landingPage()->graphicsEffect(), nullptr) << "Home opens without a fade";
    EXPECT_FALSE(shell->spacePage(0)->isVisible());

    // A shell that was never on screen makes them when one is asked for, or when a space shows.
    opened.clear();
    {
        RootShell unshown(*scope, landing, launcher);
        EXPECT_TRUE(opened.isEmpty()) << "nothing under Home is made before the first frame";
        EXPECT_NE(unshown.spacePage(2), nullptr);
        EXPECT_EQ(opened.size(), 4);
    }
    opened.clear();
    {
        // A second unshown shell is needed because the first has already made its spaces.
        RootShell unshown(*scope, landing, launcher);
        unshown.switchTo(1, nullptr);
        EXPECT_EQ(opened.size(), 4);
        QWidget* studio = unshown.spacePage(1);
        // Nothing is visible in an unshown shell, so the stack's current widget is what tells
        // which space would show.
        EXPECT_EQ(qobject_cast<QStackedWidget*>(studio->parentWidget())->currentWidget(), studio);
    }
    setReducedMotion(reduced);
}

TEST_F(RootShellTest, ASpacePageTakesABackRequestBeforeTheShell)
{
    start();
    shell->switchTo(0, nullptr);
    auto* songs = static_cast<TestSpacePage*>(shell->spacePage(0));
    // One selection gives the page exactly one back request to use. The first lowers it from 1 to
    // 0 and is taken; the second finds 0, is refused, and the shell goes to Home.
    songs->selection = 1;
    nav->maybePop();
    settle();
    EXPECT_EQ(songs->backRequests, 1);
    expectAt({0, false, 1, 0}, "the page used it");
    nav->maybePop();
    settle();
    EXPECT_EQ(songs->backRequests, 2);
    expectAt({0, true, 1, -1}, "then Home");
}

TEST_F(RootShellTest, AnUnbuiltSpaceIsAnEmptySlot)
{
    // An empty function stands for a space or a Home that isn't there. Both are cleared before
    // start(), which hands the landing function to the shell.
    scope->appRoutes.studioSpace = {};
    landing = {};
    start();
    EXPECT_EQ(shell->spacePage(1), nullptr);
    EXPECT_EQ(shell->landingPage(), nullptr);
    shell->switchTo(1, nullptr);
    settle();
    // The state is read directly here because expectAt would call isVisible() on the null space
    // page.
    EXPECT_EQ(ShellState::instance().tabIndex(), 1);
    EXPECT_EQ(shell->bar()->selectedIndex(), 1);
}

TEST_F(RootShellTest, TheBarGrowsWithTheTextScaleUpToOnePointFourTimes)
{
    // The height is 64 times the scale, with the scale held between 1.0 and 1.4. So 0.8 still
    // gives 64, and 2.0 gives the same 89.6 as 1.4.
    const struct {
        double scale;
        double height;
    } cases[] = {{1.0, 64}, {0.8, 64}, {1.4, 89.6}, {2.0, 89.6}};
    for (const auto& c : cases) {
        setTextScaleFactor(c.scale);
        SpacesBar bar;
        // The requested height of 10 is deliberately wrong: the bar has to keep its own, rounded
        // to whole pixels, so 89.6 becomes 90.
        bar.resize(800, 10);
        EXPECT_DOUBLE_EQ(SpacesBar::barHeight(), c.height) << c.scale;
        EXPECT_EQ(bar.height(), qRound(c.height)) << c.scale;
    }
}

TEST_F(RootShellTest, TheBarHasFourEqualItemsAroundTheCreateButton)
{
    start();
    SpacesBar* bar = shell->bar();
    const QStringList labels{"Songs", "Studio", "Gigs", "Tools"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bar->item(i)->accessibleName(), labels[i]);
        EXPECT_EQ(bar->item(i)->width(), bar->item(0)->width());
    }
    // QRect::right() is the last pixel inside the item, not the edge after it, so one more is
    // taken off. An item at 0 with width 100 has right() 99, and a neighbour at 164 leaves a gap
    // of 64.
    EXPECT_EQ(bar->item(2)->x() - bar->item(1)->geometry().right() - 1, SpacesBar::kCreateGap);
    QAbstractButton* create = bar->createButton();
    EXPECT_EQ(create->size(), QSize(64, 64));
    EXPECT_EQ(create->accessibleDescription(), QStringLiteral("Create — song, recording or demo"));
    EXPECT_TRUE(create->toolTip().isEmpty());
    const QPoint centre = create->mapTo(&window, create->rect().center());
    // Half of the 1280 pixel window. The tolerance is needed because the centre of an even-sized
    // rect rounds down: a 64 pixel button starting at 608 reports 639.
    EXPECT_NEAR(centre.x(), 640, 1);
    EXPECT_TRUE(create->isVisible());
}

TEST_F(RootShellTest, QuickCreateRowsOpenANewSongARecordingOrADemo)
{
    start();
    // The row to click, the log expected after it and the number of demos left. The "<id>" text is
    // never compared; it only makes the list non-empty, and the real id replaces it below. A null
    // row closes the sheet without choosing.
    const struct {
        const char* row;
        QStringList opened;
        int demos;
    } cases[] = {
        {"song", {"newIdea folder= record=0 shown=1"}, 0},
        {"record", {"newIdea folder= record=1 shown=1"}, 0},
        {"demo", {"demoProject <id>"}, 1},
        {nullptr, {}, 0}, // dismissed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row ? c.row : "dismissed");
        // All cases share one shell, so the log, the haptic requests, the stored demos and any
        // page left open are reset before the next click.
        opened.clear();
        haptics->clear();
        scope->demoStore.setRecords({});
        nav->popUntilFirst();
        settle();
        QTest::mouseClick(shell->bar()->createButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(haptics->requests(), QStringList{"medium"});
        ASSERT_NE(part(QStringLiteral("quickCreate")), nullptr);
        EXPECT_EQ(part<QLabel>(QStringLiteral("quickCreate.record.subtitle"))->text(),
            QStringLiteral("New song with the recorder already open"));
        if (c.row)
            QTest::mouseClick(part(QStringLiteral("quickCreate.") + QLatin1String(c.row)), Qt::LeftButton);
        else
            nav->maybePop();
        settle();
        // Waits for the demo count and for the log to be filled or empty as expected. For the
        // dismissed sheet this holds at once, so the settle() after it gives an unwanted action
        // the chance to show.
        waitUntil([&]() { return int(scope->performanceController.heldProjects().size()) == c.demos && !opened.isEmpty() == !c.opened.isEmpty(); }, "acted");
        settle();
        const QList<PerformanceProject> written = scope->demoStore.records();
        // Fatal on a mismatch, because first() below needs a record to be there.
        ASSERT_EQ(written.size(), c.demos);
        QStringList expected = c.opened;
        if (c.demos) {
            const PerformanceProject& demo = written.first();
            EXPECT_TRUE(demo.title.isEmpty());
            EXPECT_TRUE(demo.lyrics.isEmpty());
            EXPECT_TRUE(demo.artist.isEmpty());
            // A demo made from the sheet starts blank and has no link to a song.
            EXPECT_FALSE(demo.sourceNoteId.has_value());
            expected = QStringList{QStringLiteral("demoProject ") + demo.id};
            EXPECT_EQ(nav->top()->content()->objectName(), QStringLiteral("demoPage"));
        }
        EXPECT_EQ(opened, expected);
        // Resetting the store doesn't empty what the controller holds, so the projects are deleted
        // through the controller. Otherwise the demo would still be counted in the next case,
        // which expects 0.
        while (!scope->performanceController.heldProjects().isEmpty())
            await(scope->performanceController.deleteProject(scope->performanceController.heldProjects().first()));
    }
}

TEST_F(RootShellTest, WithoutADemoPageNewDemoCreatesNothing)
{
    scope->appRoutes.demoProject = {};
    start();
    QTest::mouseClick(shell->bar()->createButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(part(QStringLiteral("quickCreate.demo")), Qt::LeftButton);
    // Extra rounds give a demo time to appear if one were created, so the empty list means
    // something.
    settle(8);
    EXPECT_TRUE(scope->performanceController.heldProjects().isEmpty());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(RootShellTest, TheCloudCheckRunsSignedInOnlyAndAtMostOnceIn900Seconds)
{
    // Each cloud check asks the user for a token, and this user counts the requests. The token
    // always fails, so the test also shows that a failed check counts towards the 900 seconds.
    auto user = std::make_shared<CountingUser>();
    scope->auth.signIn(user);
    start();
    settle();
    EXPECT_EQ(user->tokenRequests, 1) << "the first frame";
    // Resuming, signing in again and signing out and in are each a chance to check again, and none
    // may do so inside the window.
    scope->appLifecycle.resume();
    scope->auth.signIn(user);
    scope->auth.signOut();
    scope->auth.signIn(user);
    scope->manualClock.advance(899'000);
    scope->appLifecycle.resume();
    settle();
    EXPECT_EQ(user->tokenRequests, 1) << "resume and sign-in within 15 minutes";
    // 899 s plus 1 s makes exactly 900 s since the first check, so the limit itself already allows
    // the next one.
    scope->manualClock.advance(1'000);
    scope->appLifecycle.resume();
    settle();
    EXPECT_EQ(user->tokenRequests, 2) << "900 s later";
}

TEST_F(RootShellTest, SignedOutThereIsNoCloudCheckAndNothingIsStamped)
{
    scope->auth.signOut();
    start();
    scope->appLifecycle.resume();
    settle();
    // The clock hasn't moved since start(). Had the signed-out frame or resume been recorded as a
    // check, this sign-in would be held back for 900 seconds and the count would stay 0.
    auto user = std::make_shared<CountingUser>();
    scope->auth.signIn(user);
    settle();
    EXPECT_EQ(user->tokenRequests, 1) << "the first check once signed in goes ahead at once";
}

TEST_F(RootShellTest, TheUpdateCardComesFirstAndTheAnnouncementOnlyAfterItCloses)
{
    // Declining stores the offered version and opens nothing; the download button opens one link
    // and stores nothing. The launcher's list is not cleared between cases, so the case with no
    // download has to run first.
    const struct {
        const char* button;
        const char* declined;
        int downloads;
    } cases[] = {{"dismiss", "1.2.4", 0}, {"action", nullptr, 1}};
    server.answer(QStringLiteral("/version.json"), 200, R"({"linux":"1.2.4"})");
    server.answer(kAnnouncementPath, 200, announcementDocument());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The server keeps its requests across both cases, so each one counts from here.
        const qsizetype asked = server.received().size();
        start();
        waitUntil([&]() { return card(QStringLiteral("UPDATE READY")) != nullptr; }, "the update card");
        scope->manualClock.advance(450);
        settle();
        auto* message = cardPart(QStringLiteral("UPDATE READY"), QStringLiteral("message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->accessibleName(),
            QStringLiteral("Melvarra 1.2.4 is out (you have 1.2.3). Extract the new archive over this one — your songs "
                           "stay put."));
        EXPECT_EQ(cardPart(QStringLiteral("UPDATE READY"), QStringLiteral("action"))->accessibleName(), QStringLiteral("Download"));
        EXPECT_EQ(cardPart(QStringLiteral("UPDATE READY"), QStringLiteral("dismiss"))->accessibleName(), QStringLiteral("Not now"));
        EXPECT_EQ(shell->openCards().size(), 1);
        // Time for the announcement to have arrived, were it asked for.
        settle(20);
        EXPECT_EQ(card(QStringLiteral("FROM MELVARRA")), nullptr);
        EXPECT_EQ(server.received().size(), asked + 1) << "the announcement waits for the update card";

        QTest::mouseClick(cardPart(QStringLiteral("UPDATE READY"), QString::fromUtf8(c.button)), Qt::LeftButton);
        waitUntil([&]() { return card(QStringLiteral("FROM MELVARRA")) != nullptr; }, "the announcement");
        EXPECT_EQ(scope->prefs.getString(QStringLiteral("update.declinedVersion")),
            c.declined ? std::optional<QString>(QString::fromUtf8(c.declined)) : std::nullopt);
        EXPECT_EQ(launcher->openedUrls().size(), c.downloads);
        EXPECT_EQ(card(QStringLiteral("UPDATE READY")), nullptr);
        EXPECT_EQ(shell->openCards().size(), 1);
        // Ends this case's shell so that the next start() builds a fresh one with its own queue of
        // cards.
        delete shell;
        settle();
        // Both stored answers are removed so that the next case is offered the update and the
        // announcement again.
        await(scope->prefs.remove(QStringLiteral("update.declinedVersion")));
        await(scope->prefs.remove(QStringLiteral("announce.dismissed")));
    }
}

TEST_F(RootShellTest, TheQueueRunsOnPastMissingOrFailedOffers)
{
    // Version 1.2.3 is the one already running, so a 200 answer gives no update card. A 404 for
    // either file must be passed over in the same way, without stopping the queue.
    const struct {
        const char* what;
        int versionStatus;
        bool announcement;
        QStringList tags;
    } cases[] = {
        {"neither", 200, false, {}},
        {"announcement only", 200, true, {"FROM MELVARRA"}},
        {"version file 404", 404, true, {"FROM MELVARRA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer(QStringLiteral("/version.json"), c.versionStatus, R"({"linux":"1.2.3"})");
        server.answer(kAnnouncementPath, c.announcement ? 200 : 404, announcementDocument());
        const qsizetype before = server.received().size();
        // Two requests mean both offers were asked for. After that the queue has either ended, as
        // in the "neither" case, or stands waiting on an open card.
        start();
        // Run through, or waiting on the one card it showed.
        waitUntil([&]() { return server.received().size() == before + 2 && (!shell->cardsPending() || !shell->openCards().isEmpty()); },
            "both asked");
        QStringList tags;
        for (QLabel* tag : window.findChildren<QLabel*>(QStringLiteral("noticeCard.tag")))
            tags << tag->text();
        EXPECT_EQ(tags, c.tags);
        delete shell;
        settle();
        scope->prefs.remove(QStringLiteral("announce.dismissed"));
    }
}

TEST_F(RootShellTest, ClosingTheShellFinishesItsCardsAndDropsReminderTaps)
{
    server.answer(QStringLiteral("/version.json"), 200, R"({"linux":"1.2.4"})");
    server.answer(kAnnouncementPath, 200, announcementDocument());
    start();
    waitUntil([&]() { return card(QStringLiteral("UPDATE READY")) != nullptr; }, "the update card");
    // The handle is copied out before the shell is deleted, so its end can still be checked
    // afterwards.
    const NoticeCardHandle open = shell->openCards().first();
    delete shell;
    settle(20);
    EXPECT_TRUE(open.isFinished());
    EXPECT_EQ(card(QStringLiteral("UPDATE READY")), nullptr);
    EXPECT_EQ(card(QStringLiteral("FROM MELVARRA")), nullptr) << "the waiting step finds the shell gone";
    // Only the version file was requested: the announcement, which was waiting for the card to
    // close, is never fetched.
    EXPECT_EQ(server.received().size(), 1);
    // With a live shell this payload leads to tab 1, so a tab still at 0 shows that nobody acted
    // on the tap.
    platform->tap(QStringLiteral("practice"));
    settle();
    EXPECT_EQ(ShellState::instance().tabIndex(), 0);
}

TEST_F(RootShellTest, ALaunchingGigReminderWaitsForTheGigsToLoad)
{
    Setlist gig;
    gig.name = QStringLiteral("Friday at the Anchor");
    scope->setlistStore.setRecords({gig});
    // Loads are held before start() begins them, which keeps the gig unknown while the shell
    // handles the launch reminder.
    scope->setlistStore.holdLoads();
    platform->setLaunchDetails({true, QStringLiteral("gig:") + gig.id});
    start();
    settle(6);
    EXPECT_TRUE(ShellState::instance().landingVisible()) << "nothing happens before the load";
    EXPECT_TRUE(opened.filter(QStringLiteral("setlistPage")).isEmpty());
    scope->setlistStore.releaseLoads();
    settle(6);
    EXPECT_EQ(ShellState::instance().tabIndex(), 2);
    EXPECT_FALSE(ShellState::instance().landingVisible());
    // The setlist page lies on top of the shell, which has moved to Gigs underneath, so a back
    // request from the page leads there.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top()->content()->objectName(), QStringLiteral("setlistPage"));
    EXPECT_EQ(opened.filter(QStringLiteral("setlistPage")), QStringList{"setlistPage Friday at the Anchor"});
}

TEST_F(RootShellTest, RemindersRouteByTheirPayload)
{
    Setlist gig;
    gig.name = QStringLiteral("Gig");
    scope->setlistStore.setRecords({gig});
    start();
    settle();
    // An unknown gig or payload leaves an open page and the tab alone, and so does a gig payload
    // with no id. Practice closes the open page and shows tab 1.
    const struct {
        const char* payload;
        bool pageOpen;
        Where after;
    } cases[] = {
        {"gig:no-such-gig", true, {0, true, 2, -1}},
        {"other", true, {0, true, 2, -1}},
        {"gig:", false, {0, true, 1, -1}},
        {"practice", true, {1, false, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // The three calls bring every case to Home over tab 0. The first closes leftover pages,
        // the second sets the tab, which Home alone would leave as it was, and the third covers it
        // again.
        shell->showLanding(nav);
        shell->switchTo(0, nullptr);
        shell->showLanding(nullptr);
        if (c.pageOpen)
            pushPage(QStringLiteral("open"));
        platform->tap(QString::fromUtf8(c.payload));
        settle(6);
        expectAt(c.after, c.payload);
    }
}

TEST_F(RootShellTest, AFailedGigLoadDropsTheReminder)
{
    scope->setlistStore.failNextLoad(std::make_exception_ptr(std::runtime_error("unreadable")));
    // Holding the load makes the tap arrive while the gigs are still loading; the failure then
    // reaches a reminder that is already waiting.
    scope->setlistStore.holdLoads();
    start();
    platform->tap(QStringLiteral("gig:any"));
    scope->setlistStore.releaseLoads();
    settle(6);
    expectAt({0, true, 1, -1}, "dropped");
}

TEST_F(RootShellTest, TheLandingIsANewHomeScreenEachTimeItShows)
{
    // Swaps the plain test page for the real HomeScreen and keeps counting, so the test covers the
    // real screen being built and destroyed by the shell.
    landing = [this](QWidget* parent) -> QWidget* {
        ++landingsMade;
        return new HomeScreen(*scope, parent);
    };
    start();
    // A QPointer turns null when its widget is deleted, which is how the test later sees that the
    // old Home was destroyed and not hidden.
    QPointer<QWidget> first = shell->landingPage();
    ASSERT_NE(qobject_cast<HomeScreen*>(first.data()), nullptr);
    EXPECT_TRUE(first->isVisible());
    // Home fills the window down to the bar, which is 64 high at text scale 1.0.
    EXPECT_EQ(first->geometry(), QRect(0, 0, 1280, 720 - 64));
    shell->switchTo(2, nullptr);
    settle();
    EXPECT_TRUE(first.isNull()) << "the old Home goes";
    shell->showLanding(nullptr);
    settle();
    EXPECT_EQ(landingsMade, 2);
    EXPECT_NE(qobject_cast<HomeScreen*>(shell->landingPage()), nullptr);
}
