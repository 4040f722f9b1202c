/*
 * Drives the gigs space as a user would: opens the hub on the navigator, clicks widgets by object
 * name, answers prompts, and checks the texts shown, the controller's data and the routes opened.
 * Songs and gigs are made through the fixture once loadAll has run, and the dates are chosen
 * around its clock, 10 March 2026 at 10:00. Work started by a click may finish later, so tests
 * settle or wait for a condition before they look. Whether the hub counts as in view depends on
 * ShellState, which is shared by the whole process.
 */
#include "gigs_fixture.h"

#include "core/async.h"
#include "features/setlist/screens/career_strip.h"
#include "features/setlist/screens/setlist_detail_screen.h"
#include "features/setlist/screens/setlist_hub_screen.h"
#include "kit/furniture/shell_state.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

namespace {

class HubTest : public GigsTest
{
protected:
    // The recorders are in place before a test can open the hub, so a click that leads to the
    // stage is logged.
    HubTest() { scope.recordRoutes(); }
    // ShellState outlives the test, so the first tab and the visible landing are put back for the
    // next one.
    ~HubTest() override
    {
        ShellState::instance().setTabIndex(0);
        ShellState::instance().setLandingVisible(true);
    }
    SetlistHubScreen* openHub()
    {
        hub = new SetlistHubScreen(scope);
        pushPage(hub, QStringLiteral("gigsSpace"));
        return hub;
    }
    QString topRouteName() const { return navigator->top()->name(); }
    QString subtitle() const { return text(QStringLiteral("spaceHeader.subtitle")); }
    // A missing filter gives a text that matches no label, so the comparison fails with a readable
    // message and no null pointer is followed.
    QString segment(int i) const
    {
        auto* c = find<SegmentedControl>(QStringLiteral("gigsHub.filter"));
        return c ? c->label(i) : QStringLiteral("<no filter>");
    }
    // Types into the open prompt and confirms it.
    void answerPrompt(const QString& typed)
    {
        auto* field = find<QLineEdit>(QStringLiteral("promptDialog.field"));
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_NE(field, nullptr);
        field->setText(typed);
        click(QStringLiteral("promptDialog.confirm"));
    }

    SetlistHubScreen* hub = nullptr;
};

} // namespace

TEST_F(HubTest, TheSpaceShowsLoadingThenItsWelcomeAndCounts)
{
    // Opened before loadAll, because the progress view can be seen only until the gigs have
    // loaded.
    openHub();
    EXPECT_NE(find(QStringLiteral("gigsHub.loading")), nullptr) << "a progress view until the gigs load";
    loadAll();
    EXPECT_EQ(subtitle(), QStringLiteral("Your gigs & the hands-free stage"));
    EXPECT_EQ(text(QStringLiteral("gigsHub.empty.title")), QStringLiteral("No gigs yet"));
    EXPECT_NE(find(QStringLiteral("gigsHub.noSetlists")), nullptr);
    EXPECT_EQ(find(QStringLiteral("gigsHub.filter")), nullptr);

    addGig(QStringLiteral("Friday"));
    settle();
    EXPECT_EQ(subtitle(), QStringLiteral("1 gig · 0 setlists"));
    EXPECT_EQ(find(QStringLiteral("gigsHub.empty.title")), nullptr);

    click(QStringLiteral("gigsHub.stageSettings"));
    EXPECT_EQ(scope.log.calls, QStringList{QStringLiteral("stageSettings")});
    EXPECT_EQ(topRouteName(), QStringLiteral("stageSettings"));
}

TEST_F(HubTest, AnUnreadableStoreShowsTheErrorAndWritesNothing)
{
    writeStore(QStringLiteral("setlists.json"), "[{ not json");
    openHub();
    loadAll();
    EXPECT_EQ(find(QStringLiteral("gigsHub.loading")), nullptr);
    EXPECT_TRUE(text(QStringLiteral("gigsHub.error")).startsWith(QStringLiteral("Your gigs couldn’t be loaded")));
    // The file must stay byte for byte as it was. Saving an empty list over it would destroy gigs
    // that might still be recovered.
    EXPECT_EQ(readStore(QStringLiteral("setlists.json")), QByteArray("[{ not json"));
}

TEST_F(HubTest, TodaysGigBringsTheTonightCardAndTheNextGigChip)
{
    loadAll();
    const auto song = addSong(QStringLiteral("Opener"), 200);
    const auto tonight = addGig(QStringLiteral("Tonight"), on(3, 10), {row(song)});
    openHub();
    EXPECT_EQ(text(QStringLiteral("gigsHub.nextGig.kicker")), QStringLiteral("NEXT GIG · TONIGHT"));
    // text() answers "<missing ...>" for a widget that does not exist, so this checks that the
    // header is absent.
    EXPECT_EQ(text(QStringLiteral("gigsHub.agenda.This week")), QStringLiteral("<missing gigsHub.agenda.This week>"))
        << "one group needs no header";
    EXPECT_TRUE(text(QStringLiteral("gigsHub.nextChip.text")).endsWith(QStringLiteral("Tue 10 Mar · TONIGHT")));

    // Moves the gig to the next day and gives it a venue, which the chip then names. With no gig
    // left for today the card has to go as well.
    await(scope.setlistController->setGigDetails(tonight, GigDetails{.date = on(3, 11), .venue = QStringLiteral("The Lamplight Room")}));
    settle();
    EXPECT_EQ(text(QStringLiteral("gigsHub.nextChip.text")), QStringLiteral("Next: The Lamplight Room · Wed 11 Mar · tomorrow"));
    EXPECT_EQ(find(QStringLiteral("gigsHub.nextGig.card")), nullptr) << "no tonight card for tomorrow";

    click(QStringLiteral("gigsHub.nextChip"));
    auto* page = qobject_cast<SetlistDetailScreen*>(navigator->top()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->current()->id, tonight->id);
}

TEST_F(HubTest, FiltersCountAndGroupTheGigs)
{
    loadAll();
    // Seen from Tuesday 10 March, the 10th is in this week, the 20th is later in the month and 2
    // April is beyond it, so there is one gig for each heading.
    const auto a = addGig(QStringLiteral("A"), on(3, 10));
    addGig(QStringLiteral("B"), on(3, 20));
    addGig(QStringLiteral("C"), on(4, 2));
    openHub();
    EXPECT_EQ(find(QStringLiteral("gigsHub.filter")), nullptr) << "every gig is coming up";
    EXPECT_NE(find(QStringLiteral("gigsHub.agenda.This week")), nullptr);
    EXPECT_NE(find(QStringLiteral("gigsHub.agenda.This month")), nullptr);
    EXPECT_NE(find(QStringLiteral("gigsHub.agenda.Later")), nullptr);

    // With one gig completed the filter has something to separate: three in all, two coming up and
    // one completed.
    await(scope.setlistController->setFinished(a, true));
    settle();
    EXPECT_EQ(segment(0), QStringLiteral("All (3)"));
    EXPECT_EQ(segment(1), QStringLiteral("Coming up (2)"));
    EXPECT_EQ(segment(2), QStringLiteral("Completed (1)"));
    click(QStringLiteral("gigsHub.filter.1"));
    EXPECT_EQ(hub->filter(), GigFilter::upcoming);
    EXPECT_EQ(find(QStringLiteral("gigCard.") + a->id + QStringLiteral(".card")), nullptr);

    // A past gig never marked completed keeps the filter but is not completed.
    addGig(QStringLiteral("Past"), on(3, 1));
    // Reopens the first gig so that none is completed. The past gig alone must then keep the
    // filter on show while its completed list stays empty.
    await(scope.setlistController->setFinished(a, false));
    settle();
    click(QStringLiteral("gigsHub.filter.2"));
    EXPECT_EQ(text(QStringLiteral("gigsHub.noMatches")),
        QStringLiteral("No completed gigs yet — mark one as completed after the night."));
}

TEST_F(HubTest, TheCareerStripSumsCompletedGigs)
{
    loadAll();
    const auto paid = addGig(QStringLiteral("Paid"), on(2, 1));
    await(scope.setlistController->setGigDetails(paid, GigDetails{.date = on(2, 1), .fee = 150, .paid = true}));
    await(scope.setlistController->setFinished(paid, true));
    const auto owed = addGig(QStringLiteral("Owed"), on(2, 8));
    // This fee is not marked paid, so it counts as owed, while the 150 above counts as collected.
    await(scope.setlistController->setGigDetails(owed, GigDetails{.date = on(2, 8), .fee = 80.5}));
    await(scope.setlistController->setFinished(owed, true));
    openHub();
    QStringList cells;
    // Stops at the first index without a value widget, so the comparison below also checks how
    // many cells there are.
    for (int i = 0; find(QStringLiteral("gigsHub.career.%1.value").arg(i)); ++i)
        cells << text(QStringLiteral("gigsHub.career.%1.value").arg(i)) + QLatin1Char(' ')
                + text(QStringLiteral("gigsHub.career.%1.label").arg(i));
    EXPECT_EQ(cells, (QStringList{QStringLiteral("2 gigs played"), QStringLiteral("€150 collected"),
                         QStringLiteral("€80.50 owed")}));

    GigTotals totals{.played = 1, .secondsOnStage = 3600};
    // A single gig takes the singular label and 3600 seconds read as 1.0 h. With no fees in the
    // totals no money cell follows, which leaves two.
    const QList<CareerStrip::Cell> one = CareerStrip::cellsFor(totals, true);
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].label, QStringLiteral("gig played"));
    EXPECT_EQ(one[1].value, QStringLiteral("1.0 h"));
}

TEST_F(HubTest, ANewGigStartsFromAReusableSetlistOrNothing)
{
    loadAll();
    const auto song = addSong(QStringLiteral("Opener"));
    // Made as a template, so it is offered as a starting point but is not among gigs(), as the
    // check for an empty list below relies on.
    const auto rock = addGig(QStringLiteral("Rock set"), std::nullopt, {row(song)}, true);
    openHub();

    // The name dialog is wide enough for its whole hint.
    fireAndForget(hub->createGig());
    settle();
    auto* edit = find<QLineEdit>(QStringLiteral("promptDialog.field"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("e.g. Friday @ The Lamplight Room"));
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->placeholderText()), edit->contentsRect().width() - 4);

    // Dismissing the template sheet creates nothing.
    answerPrompt(QStringLiteral("Friday @ The Lamplight Room"));
    ASSERT_NE(find(QStringLiteral("templateSheet.empty")), nullptr);
    navigator->maybePop();
    settle();
    EXPECT_TRUE(scope.setlistController->gigs().isEmpty());

    // createGig ends only after its dialogs are answered, so it is started without waiting and the
    // test then plays the user.
    fireAndForget(hub->createGig());
    // The spaces around the name are there to be trimmed: the gig must be called "Saturday".
    answerPrompt(QStringLiteral("  Saturday  "));
    click(QStringLiteral("templateSheet.") + rock->id);
    ASSERT_EQ(scope.setlistController->gigs().size(), 1);
    const auto gig = scope.setlistController->gigs().first();
    EXPECT_EQ(gig->name, QStringLiteral("Saturday"));
    ASSERT_EQ(gig->items.size(), 1);
    // The new gig's row points to the same song as the template's row; the song is not duplicated.
    EXPECT_EQ(gig->items[0].songId, song->id);
    ASSERT_TRUE(waitUntil([&] { return navigator->top()->name() == QLatin1String("setlistPage"); }))
        << "the new gig's page opens";
    auto* page = qobject_cast<SetlistDetailScreen*>(navigator->top()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->current()->id, gig->id);
}

TEST_F(HubTest, PerformingOpensThePageThenTheStageOnTheFirstUnplayedSong)
{
    loadAll();
    const auto first = addSong(QStringLiteral("First"));
    const auto second = addSong(QStringLiteral("Second"));
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12), {row(first, true), row(second)});
    openHub();
    click(QStringLiteral("gigCard.") + gig->id + QStringLiteral(".perform"));
    // The first song is already played, so the stage has to open on the second.
    EXPECT_EQ(scope.log.calls, QStringList{QStringLiteral("stageView %1 %2 show []").arg(second->id, gig->id)});
    const QList<Route*>& routes = navigator->routes();
    // Makes sure there are enough routes before they are indexed from the end. The gig's page must
    // lie right under the stage, so that leaving the stage leads back to it.
    ASSERT_GE(routes.size(), 3);
    EXPECT_EQ(routes[routes.size() - 2]->name(), QStringLiteral("setlistPage"));
    EXPECT_EQ(routes.last()->name(), QStringLiteral("stageView"));
}

TEST_F(HubTest, DeletingAGigOffersUndo)
{
    loadAll();
    const auto gig = addGig(QStringLiteral("Gig"), on(3, 12));
    openHub();
    click(QStringLiteral("gigCard.") + gig->id + QStringLiteral(".menu"));
    ASSERT_NE(find(QStringLiteral("popupMenu.item.delete")), nullptr);
    choose(QStringLiteral("delete"));
    // The message appears once the deletion has gone through, so the test waits for it before it
    // looks at the list.
    EXPECT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_TRUE(scope.setlistController->gigs().isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Gig deleted"));
    pressSnackAction();
    EXPECT_TRUE(waitUntil([&] { return scope.setlistController->gigs().size() == 1; }));
    // The card is looked up by the old id: undo has to bring back the same gig, not a copy under a
    // new one.
    EXPECT_NE(find(QStringLiteral("gigCard.") + gig->id + QStringLiteral(".card")), nullptr);
}

TEST_F(HubTest, APastGigIsAskedAboutOnceWhenTheSpaceComesIntoView)
{
    loadAll();
    const auto gig = addGig(QStringLiteral("Last night"), on(3, 9));
    // Starts out of view, on the first tab with the landing shown, so that opening the hub alone
    // must not ask.
    ShellState::instance().setTabIndex(0);
    ShellState::instance().setLandingVisible(true);
    openHub();
    EXPECT_EQ(find(QStringLiteral("pastGig.title")), nullptr);

    // Choosing the tab is not enough while the landing still covers it; the question may come only
    // when both conditions hold.
    ShellState::instance().setTabIndex(2);
    settle();
    EXPECT_EQ(find(QStringLiteral("pastGig.title")), nullptr) << "not under the Home landing";

    ShellState::instance().setLandingVisible(false);
    settle();
    ASSERT_NE(find(QStringLiteral("pastGig.title")), nullptr);
    EXPECT_EQ(text(QStringLiteral("pastGig.title")), QStringLiteral("How did it go?"));
    // The gig is noted as asked about as soon as the question shows, before it is answered.
    EXPECT_EQ(scope.prefs->getStringList(QStringLiteral("gigs.prompted")), QStringList{gig->id});
    // Typed with a decimal comma, which has to be read as 120.5.
    find<QLineEdit>(QStringLiteral("pastGig.pay.field"))->setText(QStringLiteral("120,50"));
    click(QStringLiteral("pastGig.star.4"));
    click(QStringLiteral("pastGig.done"));
    EXPECT_TRUE(waitUntil([&] { return scope.setlistController->setlistById(gig->id)->finished; }));
    const auto stored = scope.setlistController->setlistById(gig->id);
    EXPECT_EQ(stored->fee, std::optional<double>(120.5));
    EXPECT_EQ(stored->rating, std::optional<qint64>(4));
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("“Last night” logged — nice work out there."));
    // Moves the test clock on by a minute, far enough for a message with a time limit to have
    // gone.
    advance(60000);
    EXPECT_EQ(snackText(), QStringLiteral("“Last night” logged — nice work out there.")) << "kept until dismissed";
    pressSnackAction();
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("setlistPage"));
}

TEST_F(HubTest, SkippingLeavesTheGigAndItIsNotAskedAgain)
{
    loadAll();
    const auto gig = addGig(QStringLiteral("Last night"), on(3, 9));
    // A copy by value: gig points to an object that could be changed in place, and comparing it
    // with itself would prove nothing.
    const Setlist before = *gig;
    // The space is in view before the hub opens this time, so the question comes without a change
    // of tab.
    ShellState::instance().setTabIndex(2);
    ShellState::instance().setLandingVisible(false);
    openHub();
    settle();
    click(QStringLiteral("pastGig.skip"));
    EXPECT_FALSE(hub->isPrompting());
    EXPECT_EQ(*scope.setlistController->setlistById(gig->id), before);

    // Leaving the tab and coming back brings the space into view again, which would repeat the
    // question if skipping did not count as an answer.
    ShellState::instance().setTabIndex(0);
    ShellState::instance().setTabIndex(2);
    settle();
    EXPECT_EQ(find(QStringLiteral("pastGig.title")), nullptr);
}
