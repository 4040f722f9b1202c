/*
 * Each test prepares the stores, then goes through a list of looks: apply() sets the theme, a page
 * is pushed, save() grabs the whole window into a PNG, and reset() pops back to the first route so
 * that the next picture starts clean. The pictures are the main result; the assertions check their
 * size, that a page reached the state wanted, and how the cards lie in the smallest window.
 * Loading, failed and empty states are taken before fill(), because nothing removes the gigs
 * again.
 */
#include "gigs_fixture.h"

#include "core/async.h"
#include "features/setlist/screens/gig_card.h"
#include "features/setlist/screens/setlist_detail_screen.h"
#include "features/setlist/screens/setlist_hub_screen.h"
#include "kit/furniture/shell_state.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>

// Renders the Gigs space and the gig page into build/ui-review/ for people to look at: 1280 × 720,
// a fixed clock and a small library, in three looks.
namespace {

QString reviewDir()
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    // mkpath() also makes missing parents and succeeds when the directory exists. A failure shows
    // up later, when picture.save() in save() fails.
    QDir().mkpath(dir);
    return dir;
}

class ReviewTest : public GigsTest
{
protected:
    ReviewTest()
    {
        // Moves the pointer far off the window, so that no widget is drawn as hovered.
        QCursor::setPos(-1000, -1000);
        scope.recordRoutes();
    }
    ~ReviewTest() override
    {
        // ShellState is one instance for the whole process, so changes would reach the next test.
        // Restoring here also covers a test that an ASSERT ends early.
        ShellState::instance().setTabIndex(0);
        ShellState::instance().setLandingVisible(true);
    }
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        settle();
    }
    // The size is only what the picture is compared with; it does not resize the window. A test
    // that calls window.resize() has to pass the same size here.
    void save(const QString& name, const ReviewLook& look, QSize size = QSize(1280, 720))
    {
        settle();
        const QString path = reviewDir() + QStringLiteral("/setlist-%1-%2.png").arg(name, QLatin1String(look.name));
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // Read back from disk and measured in device pixels: at a ratio of 2, a 1280 × 720 window
        // has to give 2560 × 1440.
        EXPECT_EQ(QImage(path).size(), size * picture.devicePixelRatio());
    }
    void reset()
    {
        navigator->popUntilFirst();
        snackBars->hideCurrent();
        settle();
    }
    // A small library: a gig tonight half played, one next week, one undated, two completed, and
    // a reusable setlist.
    void fill()
    {
        const auto a = addSong(QStringLiteral("Harbour Lights"), 214, 72);
        const auto b = addSong(QStringLiteral("Paper Moons"), 187, 64);
        const auto c = addSong(QStringLiteral("Northbound"), 245, 68);
        const auto d = addSong(QStringLiteral("Kitchen Radio"), 198, 118);
        const auto e = addSong(QStringLiteral("The Long Way Round (acoustic version with the extended outro)"), 302, 90);
        const auto f = addSong(QStringLiteral("Salt & Vinegar"), std::nullopt, 132, SongCategory::covers);
        // This copy with a cue lands at index 3 of tonight's list, after two songs and the break.
        // The cue picture opens editCue(3), so the two have to change together.
        SetlistItem cued = row(c);
        cued.cue = QStringLiteral("Capo 2 · start soft, let the room settle before the first chorus");
        tonight = addGig(QStringLiteral("Friday @ The Lamplight Room"), on(3, 10),
            {row(a, true), row(b, true), SetlistItem{.note = QStringLiteral("Break 15 min")}, cued, row(d), row(e), row(f)});
        await(scope.setlistController->setGigDetails(tonight, GigDetails{.date = on(3, 10),
                                                               .venue = QStringLiteral("The Lamplight Room"),
                                                               .address = QStringLiteral("12 Quay Street, Harbourtown"),
                                                               .fee = 150,
                                                               .notes = QStringLiteral("Load in through the back")}));
        await(scope.setlistController->setTargetMinutes(tonight, 45));
        await(scope.setlistController->addChecklistTask(tonight, QStringLiteral("Guitar")));
        await(scope.setlistController->addChecklistTask(tonight, QStringLiteral("Capo")));
        // Only one of the two tasks is toggled, so the checklist picture shows both states.
        await(scope.setlistController->toggleChecklistTask(tonight, 0));
        addGig(QStringLiteral("Wedding set — Hall & Rowe"), on(3, 14), {row(a), row(e)});
        addGig(QStringLiteral("Open mic"), std::nullopt, {row(d)});
        const auto done1 = addGig(QStringLiteral("Café Nord"), on(2, 20), {row(a, true), row(b, true)});
        await(scope.setlistController->setGigDetails(done1, GigDetails{.date = on(2, 20), .venue = QStringLiteral("Café Nord"),
                                                            .fee = 80.5, .rating = 4}));
        await(scope.setlistController->setFinished(done1, true));
        const auto done2 = addGig(QStringLiteral("Street fair"), on(1, 30), {row(c, true)});
        await(scope.setlistController->setGigDetails(done2, GigDetails{.date = on(1, 30), .fee = 120, .paid = true}));
        await(scope.setlistController->setFinished(done2, true));
        reusable = addGig(QStringLiteral("Acoustic set"), std::nullopt, {row(a), row(b), row(c)}, true);
    }
    SetlistDetailScreen* openPage(const std::shared_ptr<Setlist>& s)
    {
        auto* page = new SetlistDetailScreen(scope, s);
        pushPage(page, QStringLiteral("setlistPage"));
        return page;
    }

    std::shared_ptr<Setlist> tonight;
    std::shared_ptr<Setlist> reusable;
};

} // namespace

// The Gigs space at the smallest window, where it lies above the spaces bar.
TEST_F(ReviewTest, TheGigsSpaceAtTheSmallestWindow)
{
    loadAll();
    fill();
    window.resize(kSmallSpacePage);
    settle();
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        auto* hub = new SetlistHubScreen(scope);
        pushPage(hub);
        settle();
        ASSERT_EQ(hub->size(), kSmallSpacePage);
        // The first gig shows in full, and no gig lies under the shell's create button.
        const QRect create(hub->mapTo(&window, createButtonOverPage(hub->size()).topLeft()),
            QSize(SpacesBar::kCreateDiameter, SpacesBar::kCreateDiameter));
        // findChildren() follows the object tree, not the screen, hence the sort by top edge
        // before first() is taken as the topmost card. The check for an empty list protects
        // first().
        QList<SetlistCard*> cards = hub->findChildren<SetlistCard*>();
        ASSERT_FALSE(cards.isEmpty());
        const auto top = [](const QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
        std::sort(cards.begin(), cards.end(), [&top](SetlistCard* a, SetlistCard* b) { return top(a) < top(b); });
        EXPECT_EQ(shownRect(cards.first()).height(), cards.first()->height()) << "the first gig is cut";
        for (SetlistCard* card : cards)
            EXPECT_FALSE(shownRect(card).intersects(create)) << card->objectName().toStdString();
        save(QStringLiteral("hub-%1").arg(QLatin1String(kSmallState)), look, kSmallSpacePage);
        reset();
    }
}

TEST_F(ReviewTest, TheGigsSpaceInEachLook)
{
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        // Loading, then a failed load, on controllers of their own.
        {
            // Nothing asks this controller to load before the first picture, so the hub stays in
            // its loading state. It is swapped into scope for the pages to use, and waiting then
            // holds the real controller.
            auto waiting = std::make_unique<SetlistController>(scope.songStore, scope.setlistStore, *scope.trash, clock);
            std::swap(waiting, scope.setlistController);
            pushPage(new SetlistHubScreen(scope));
            save(QStringLiteral("hub-loading"), look);
            reset();
            writeStore(QStringLiteral("setlists.json"), "[{ broken");
            try {
                // The load has to end before the second hub is built. An exception is swallowed,
                // because the failed state is what the picture needs.
                await(scope.setlistController->load());
            } catch (const std::exception&) {
            }
            pushPage(new SetlistHubScreen(scope));
            save(QStringLiteral("hub-error"), look);
            reset();
            // The real controller returns only after reset() has popped the pages built on the
            // temporary one, which is destroyed at the end of this block.
            std::swap(waiting, scope.setlistController);
            QFile::remove(dataDir() + QStringLiteral("/setlists.json"));
        }
    }
    loadAll();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        pushPage(new SetlistHubScreen(scope));
        save(QStringLiteral("hub-empty"), look);
        reset();
    }
    fill();
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        auto* hub = new SetlistHubScreen(scope);
        pushPage(hub);
        save(QStringLiteral("hub-filled"), look);
        click(QStringLiteral("gigsHub.filter.2"));
        save(QStringLiteral("hub-completed-filter"), look);
        reset();
    }
    // The prompt asks about last night's gig once per look: each look gets a gig of its own.
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        addGig(QStringLiteral("Last night at the Anchor"), on(3, 9));
        // Tab and landing are set before the hub is built, and the title check below proves that
        // the prompt came up. The tab goes back to 0 in each pass; the landing stays hidden until
        // the fixture's destructor.
        ShellState::instance().setTabIndex(2);
        ShellState::instance().setLandingVisible(false);
        pushPage(new SetlistHubScreen(scope));
        settle();
        ASSERT_NE(find(QStringLiteral("pastGig.title")), nullptr);
        save(QStringLiteral("hub-prompt"), look);
        click(QStringLiteral("pastGig.skip"));
        ShellState::instance().setTabIndex(0);
        reset();
    }
}

TEST_F(ReviewTest, TheGigPageInEachLook)
{
    loadAll();
    fill();
    const auto empty = addGig(QStringLiteral("New gig"));
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        apply(look);
        openPage(empty);
        save(QStringLiteral("gig-empty"), look);
        reset();
        auto* page = openPage(tonight);
        save(QStringLiteral("gig-filled"), look);
        reset();
        openPage(reusable);
        save(QStringLiteral("gig-reusable"), look);
        reset();

        page = openPage(tonight);
        // The task lasts as long as its sheet is open, so awaiting it here would hang the test. It
        // is started and left running, settle() lets the sheet appear, and reset() closes it after
        // the picture. The sheets below work the same way.
        fireAndForget(page->editGigDetails());
        settle();
        save(QStringLiteral("gig-details"), look);
        reset();
        page = openPage(tonight);
        fireAndForget(page->openChecklist());
        settle();
        save(QStringLiteral("gig-checklist"), look);
        reset();
        page = openPage(tonight);
        fireAndForget(page->editCue(3));
        settle();
        save(QStringLiteral("gig-cue"), look);
        reset();
        page = openPage(tonight);
        fireAndForget(page->exportPdf());
        settle();
        save(QStringLiteral("gig-export"), look);
        scope.files->queueSave(std::nullopt);
        // Counted before the click, because earlier looks have made requests too: with 1 call so
        // far, the wait below ends at 2.
        const qsizetype asked = scope.files->saveCalls().size();
        click(QStringLiteral("songbook.songbook"));
        save(QStringLiteral("gig-songbook-busy"), look);
        // Waiting for the save request keeps the songbook work from running on into the next page
        // after reset().
        EXPECT_TRUE(waitUntil([&] { return scope.files->saveCalls().size() > asked; }));
        reset();
        page = openPage(tonight);
        fireAndForget(page->addSongs());
        settle();
        save(QStringLiteral("gig-add-songs"), look);
        reset();
    }
}
