/*
 * Opens the stage view as a page over the shell and checks the two ways to leave it by keyboard.
 * Ctrl+digit closes it and switches the space without marking the song as played, while Esc goes
 * through the stage's own back step, which does mark it. Both tests first move the fixture's clock
 * on by 30 seconds, so the mark depends only on the way out.
 */
#include "app_fixture.h"

#include "core/screen_wake.h"
#include "features/setlist/screens/performance_screen.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"

#include <QTest>

// The stage view under the app's desktop keys: Ctrl+1 … Ctrl+4 leave it for a space, which its
// back handling (the played mark) must not swallow.
namespace {

class StageInApp : public AppTest
{
protected:
    StageInApp()
    {
        registry.add<PlaybackEngine>(QStringLiteral("audio playback"), std::make_shared<FakePlaybackEngine>());
        // The holds are counted outside the test object, so one left by an earlier test would
        // spoil the counts below.
        ScreenWake::resetForTest();
    }

    // Needs a started app, because it pushes onto the navigator. Each call saves another song and
    // another setlist, so the library holds four setlists after the loop in the first test.
    void openStage()
    {
        auto song = std::make_shared<Song>(Song{.title = QStringLiteral("Harbour Lights"),
            .lyrics = QStringLiteral("[G]Harbour lights are [C]burning\n[D]Ships come home")});
        await(library->setlists.saveSong(song));
        auto gig = await(library->setlists.createSetlist(QStringLiteral("Friday")));
        await(library->setlists.insertItem(gig, 0, SetlistItem{.songId = song->id}));
        // Fetched again after the insert, so that the stage gets the setlist with the song in it.
        gig = library->setlists.setlistById(gig->id);
        auto* stage = new PerformanceScreen(*scope, library->setlists.songById(song->id), gig, false, {});
        nav()->pushRoute(new Route(RouteKind::page, stage, QStringLiteral("stageView")));
        settleEvents();
        stage->setFocus();
        settleEvents();
    }
};

} // namespace

TEST_F(StageInApp, CtrlDigitsJumpToTheirSpaceAndCloseTheStageWithoutMarkingIt)
{
    start();
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        shell->calls.clear();
        openStage();
        ASSERT_EQ(nav()->depth(), 2);
        // Shows that the stage did take its hold, so the 0 after the jump means that it was
        // released.
        ASSERT_EQ(ScreenWake::holds(QStringLiteral("stage")), 1);
        // On screen long enough to count as played had the user gone back.
        clock.advance(30'000);
        press(digits[index], Qt::ControlModifier);
        EXPECT_EQ(shell->calls, QStringList{QStringLiteral("switchTo %1").arg(index)});
        EXPECT_EQ(nav()->depth(), 1);
        EXPECT_EQ(GlobalNavButton::hiddenBy(), 0);
        EXPECT_EQ(ScreenWake::holds(QStringLiteral("stage")), 0);
        // Pending writes finish first, so that a mark written late would still be noticed.
        await(library->setlists.settleWrites());
        for (const auto& set : library->setlists.heldSetlists())
            EXPECT_FALSE(set->items.first().played) << "only a back request marks the song";
    }
}

TEST_F(StageInApp, EscapeStillLeavesThroughTheStagesOwnBackStep)
{
    start();
    openStage();
    clock.advance(30'000);
    press(Qt::Key_Escape);
    await(library->setlists.settleWrites());
    settleEvents();
    EXPECT_TRUE(shell->calls.isEmpty());
    EXPECT_EQ(nav()->depth(), 1);
    ASSERT_EQ(library->setlists.heldSetlists().size(), 1);
    EXPECT_TRUE(library->setlists.heldSetlists().first()->items.first().played);
}
