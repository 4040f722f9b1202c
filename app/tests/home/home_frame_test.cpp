/*
 * Checks what surrounds Home's cards and when the cards appear. The first tests call the greeting,
 * colour and bar functions directly; the rest put a real HomeScreen on the fixture's navigator and
 * move the manual clock, so delays and midnight are hit to the millisecond. Motion, the random
 * source and the shell state are shared by the whole process, so HomeFrameTest puts them back
 * after each test. FirstRunTest leaves out the returning-user mark, because that is the state it
 * is about.
 */
#include "home_fixture.h"

#include "features/home/cloud_dot.h"
#include "features/home/equaliser_layer.h"
#include "features/home/hero_header.h"
#include "features/home/home_greeting.h"
#include "features/home/home_screen.h"
#include "features/home/rise.h"
#include "kit/furniture/shell_state.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "support/await.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>

#include <functional>
#include <optional>
#include <utility>

// Home's frame: greeting, header colour, cloud dot, equaliser, entrance, midnight and first run.
namespace {

// Answers the scripted draws in order, then 0.
HomeRandom scripted(QList<quint32> draws)
{
    // The queue is shared so that copies of the returned function go on with the same draws
    // instead of each starting over.
    auto queue = std::make_shared<QList<quint32>>(std::move(draws));
    return [queue](quint32 bound) { return queue->isEmpty() ? 0 : queue->takeFirst() % bound; };
}

TEST(HomeGreeting, TheHourPicksTheListUnlessTheCoinPicksTheGeneralOne)
{
    // The first draw is the coin, the second the place in the list. With 0, 0 the first greeting
    // for the hour shows, so the hours on both sides of each change are enough to pin the borders;
    // the late list runs from 22 through midnight to 4.
    const std::pair<int, const char*> hours[] = {{4, "Late night session"}, {5, "Good morning"}, {11, "Good morning"},
        {12, "Good afternoon"}, {16, "Good afternoon"}, {17, "Good evening"}, {21, "Good evening"},
        {22, "Late night session"}, {0, "Late night session"}};
    for (const auto& [hour, first] : hours) {
        EXPECT_EQ(pickGreeting(hour, scripted({0, 0})), QString::fromUtf8(first)) << hour;
        // A coin of 1 makes the hour irrelevant: the same greeting comes out for all nine.
        EXPECT_EQ(pickGreeting(hour, scripted({1, 9})), QStringLiteral("Great to see you")) << hour;
    }
    EXPECT_EQ(pickHeadline(scripted({15})), QStringLiteral("Someone should write this down."));
    EXPECT_EQ(greetingLine(QStringLiteral("Hello"), QStringLiteral("   ")), QStringLiteral("Hello"));
    EXPECT_EQ(greetingLine(QStringLiteral("Hello"), QStringLiteral(" Ana ")), QStringLiteral("Hello, Ana"));
}

TEST(HomeGreeting, TheClassicSeedLeansTowardTheLightOfTheHour)
{
    const QColor seed(0xFF6750A4);
    // Moves each channel by the given share of its distance to the target and rounds. For hour 4
    // red goes from 103 towards 49: 103 - 54 * 0.35 = 84.1, so 84.
    const auto blend = [&](QColor target, double f) {
        const auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
        return QColor(mix(seed.red(), target.red()), mix(seed.green(), target.green()), mix(seed.blue(), target.blue()));
    };
    // The pairs 4 and 5, 10 and 11, 16 and 17, 21 and 22 sit on the borders. Between 11 and 16 the
    // seed stays as it is, so at 11 the greeting is still a morning one while the colour has
    // already gone back.
    const struct {
        int hour;
        QColor expected;
    } cases[] = {{4, blend(QColor(0xFF312E81), 0.35)}, {5, blend(QColor(0xFFF59E0B), 0.2)},
        {10, blend(QColor(0xFFF59E0B), 0.2)}, {11, seed}, {16, seed}, {17, blend(QColor(0xFFF97316), 0.16)},
        {21, blend(QColor(0xFFF97316), 0.16)}, {22, blend(QColor(0xFF312E81), 0.35)}};
    for (const auto& c : cases)
        EXPECT_EQ(timeShiftedSeed(seed, c.hour), c.expected) << c.hour;
}

TEST(Equaliser, OneBarPerElevenPixels)
{
    // The count is the width divided by eleven, rounded up: 11 pixels hold one bar, the twelfth
    // starts a second and the 23rd a third.
    for (const auto& [width, bars] : {std::pair{1, 1}, std::pair{11, 1}, std::pair{12, 2}, std::pair{22, 2}, std::pair{23, 3}})
        EXPECT_EQ(EqualiserLayer::bars(width, 100, 0.25).size(), bars) << width;
    // The same rule gives 37 bars for 400 pixels. Each must stand on the bottom edge and take
    // between 5 and 25 of the 100 pixels of height.
    for (const QRectF& bar : EqualiserLayer::bars(400, 100, 0.6)) {
        EXPECT_GE(bar.height(), 5);
        EXPECT_LE(bar.height(), 25);
        EXPECT_EQ(bar.bottom(), 100);
    }
}

class HomeFrameTest : public HomeTest
{
protected:
    // Without this mark the first-run tour would come up over Home, as FirstRunTest shows.
    HomeFrameTest() { scope->markReturningUser(); }
    ~HomeFrameTest() override
    {
        // Runs before the base destructor. What is set here outlives the fixture, so a test that
        // turned motion on or changed the tab would otherwise affect the next one.
        setHomeRandom({});
        setReducedMotion(true);
        ShellState::instance().setLandingVisible(true);
        ShellState::instance().setTabIndex(0);
    }
    // The page has to be shown, not just made: with motion on, the cards do not exist until Home
    // has painted.
    HomeScreen* makeHome()
    {
        auto* home = host(new HomeScreen(*scope));
        settle();
        return home;
    }
};

TEST_F(HomeFrameTest, HeaderColourFollowsTheHourOnlyWithTheClassicPack)
{
    load();
    // Makes a new HomeScreen for each time, because the clock is set before it is built and the
    // colour is read straight after, without showing it.
    const auto firstStop = [&](int hour, int minute) {
        clock.setNow(at(2026, 3, 10, hour, minute));
        HomeScreen home(*scope);
        return home.header()->gradient().colors.front();
    };
    // One minute apart but on either side of the border: hour 10 still shifts the seed, hour 11
    // does not.
    const Argb morning = firstStop(10, 59);
    const Argb noon = firstStop(11, 0);
    EXPECT_EQ(noon, heroGradientFromSeed(toArgb(scope->theme->seed())).colors.front());
    EXPECT_EQ(morning, heroGradientFromSeed(toArgb(timeShiftedSeed(scope->theme->seed(), 10))).colors.front());
    EXPECT_NE(morning, noon);
    EXPECT_EQ(firstStop(17, 0), heroGradientFromSeed(toArgb(timeShiftedSeed(scope->theme->seed(), 17))).colors.front());

    await(scope->theme->setPack(QStringLiteral("neonGarage")));
    // With another pack the two times that differed above must agree, and late at night the pack's
    // own seed is used unshifted.
    EXPECT_EQ(firstStop(10, 59), firstStop(12, 0));
    EXPECT_EQ(firstStop(23, 0), heroGradientFromSeed(toArgb(scope->theme->pack().seedColor())).colors.front());
}

TEST_F(HomeFrameTest, GreetingUsesTheProfileNameAndTheInjectedDraw)
{
    load();
    clock.setNow(at(2026, 3, 10, 8));
    // Three draws are used up: 0 for the list of the hour, 2 for its third greeting and 5 for the
    // sixth headline.
    setHomeRandom(scripted({0, 2, 5}));
    UserProfile profile = scope->profile.profile();
    profile.name = QStringLiteral("  ");
    await(scope->profile.update(profile));
    auto* home = makeHome();
    EXPECT_EQ(textsOf(home, QStringLiteral("home.greeting")), QStringList{"Rise and rhyme"});
    EXPECT_EQ(textsOf(home, QStringLiteral("home.headline")), QStringList{"Your sound starts here."});
    profile.name = QStringLiteral("Ana");
    await(scope->profile.update(profile));
    // The name is added to the greeting already shown. The script is used up by now, so a new draw
    // would answer zeros and bring "Good morning" instead.
    EXPECT_EQ(textsOf(home, QStringLiteral("home.greeting")), QStringList{"Rise and rhyme, Ana"});
}

TEST_F(HomeFrameTest, CloudDotTellsTheBackupStateToSignedInUsers)
{
    load();
    const QString now = clock.now().toIsoString();
    const QString later = clock.now().addSeconds(60).toIsoString();
    struct Case {
        const char* name;
        std::optional<bool> autoBackup;
        std::optional<QString> upload;
        std::optional<QString> change;
        const char* text;
    };
    // An unset switch counts as on, since "no upload" does not say that backup is off, while an
    // explicit false wins over both times. A time that cannot be read counts as no upload. Only a
    // change later than the upload is waiting; equal times are backed up.
    const Case cases[] = {
        {"off", false, now, now, "Cloud backup is off"},
        {"no upload", std::nullopt, std::nullopt, now, "No cloud backup yet"},
        {"unreadable upload", true, QStringLiteral("yesterday"), now, "No cloud backup yet"},
        {"no change", true, now, std::nullopt, "Your writing is backed up"},
        {"equal times", true, now, now, "Your writing is backed up"},
        {"change after upload", true, now, later, "Changes waiting to back up"},
        {"upload after change", true, later, now, "Your writing is backed up"},
    };
    auto* home = makeHome();
    CloudDot* dot = home->header()->cloudDot();
    EXPECT_EQ(dot->statusText(), QString()) << "signed out: no dot";
    EXPECT_TRUE(dot->isHidden());
    scope->auth.signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional stands for a key that is absent, so the values of the case before have
        // to go first.
        for (const char* key : {"cloud.autoBackup", "cloud.lastUploadAt", "cloud.lastLocalChangeAt"})
            scope->prefs.remove(QString::fromLatin1(key));
        if (c.autoBackup)
            scope->prefs.setBool(QStringLiteral("cloud.autoBackup"), *c.autoBackup);
        if (c.upload)
            scope->prefs.setString(QStringLiteral("cloud.lastUploadAt"), *c.upload);
        if (c.change)
            scope->prefs.setString(QStringLiteral("cloud.lastLocalChangeAt"), *c.change);
        EXPECT_EQ(cloudStatus(scope->prefs).text, QString::fromUtf8(c.text));
        // The dot reads the preferences again when the landing shows.
        ShellState::instance().setLandingVisible(false);
        ShellState::instance().setLandingVisible(true);
        EXPECT_EQ(dot->statusText(), QString::fromUtf8(c.text));
    }
    clickOn(home, QStringLiteral("home.cloudDot"));
    EXPECT_EQ(pages(), QStringList{"backup"});
}

TEST_F(HomeFrameTest, CloudDotIsTightBelowFourHundredPixels)
{
    load();
    scope->auth.signIn();
    auto* home = makeHome();
    HeroHeader* header = home->header();
    for (const auto& [rowWidth, tight] : {std::pair{399, true}, std::pair{400, false}}) {
        // Whatever surrounds the row, the window is sized so the row gets this width.
        for (int i = 0; i < 3 && header->topRow()->width() != rowWidth; ++i) {
            // Adds the missing width to the window: a row of 410 that should be 399 makes the
            // window 11 narrower. The layout may not follow one to one, so it is measured again
            // after settling, up to three times.
            window.resize(window.width() + rowWidth - header->topRow()->width(), 720);
            settle();
        }
        // Stops here if the width was not reached, since the tightness would then be checked at
        // the wrong size.
        ASSERT_EQ(header->topRow()->width(), rowWidth);
        EXPECT_EQ(header->cloudDot()->isTight(), tight) << rowWidth;
    }
}

TEST_F(HomeFrameTest, PillAndSettingsOpenTheirPages)
{
    load();
    auto* home = makeHome();
    const auto* pill = home->findChild<QWidget*>(QStringLiteral("home.searchPill"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Search everything"));
    EXPECT_EQ(textsOf(home, QStringLiteral("home.searchPill.hint")), QStringList{"Search songs, lyrics, demos, gigs…"});
    clickOn(home, QStringLiteral("home.searchPill"));
    EXPECT_EQ(pages(), QStringList{"globalSearch"});
    // Leaves Home alone on the navigator, so the next list holds just the page opened by the
    // second click.
    navigator->popUntilFirst();
    clickOn(home, QStringLiteral("home.settings"));
    EXPECT_EQ(pages(), QStringList{"settings"});
}

TEST_F(HomeFrameTest, SectionsRiseSeventyMillisecondsApart)
{
    setReducedMotion(false);
    // Puts week and resume first among the movable sections, which gives them the places right
    // after the cards that start at once.
    scope->prefs.setStringList(QStringLiteral("home.sections.order"), {"week", "resume"});
    load();
    auto* home = makeHome();
    // Answers null for a card that is not there, so the two cards the order names are asserted
    // before their rises are used.
    const auto rise = [&](const char* card) -> Rise* {
        for (Rise* r : home->rises()) {
            if (r->card()->objectName() == QLatin1String(card))
                return r;
        }
        return nullptr;
    };
    ASSERT_NE(rise("home.week"), nullptr);
    ASSERT_NE(rise("home.resume"), nullptr);
    EXPECT_TRUE(rise("home.spark")->started());
    EXPECT_TRUE(rise("home.overview")->started());
    // The manual clock has not moved since Home was made, so these steps add up: nothing more at
    // 69 ms, week at 70 and resume at 140.
    clock.advance(69);
    EXPECT_FALSE(rise("home.week")->started());
    clock.advance(1);
    EXPECT_TRUE(rise("home.week")->started());
    EXPECT_FALSE(rise("home.resume")->started());
    clock.advance(70);
    EXPECT_TRUE(rise("home.resume")->started());
    // The delay is the index times 70, here 490 ms. The clock stands at 140, hence the 350 added
    // below.
    EXPECT_EQ(rise("home.nudge")->index(), 7);
    EXPECT_FALSE(rise("home.nudge")->started());
    clock.advance(350);
    EXPECT_TRUE(rise("home.nudge")->started());
    EXPECT_TRUE(home->header()->equaliser()->isRunning());
}

TEST_F(HomeFrameTest, WithMotionTheCardsAreMadeOnceHomeHasPainted)
{
    load();
    qsizetype cardsWithMotion = 0;
    // Motion first: the first page hosted comes in without a fade.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        setReducedMotion(reduced);
        // Built without being hosted, so its state before the first paint can be looked at.
        auto* home = new HomeScreen(*scope);
        const auto arrange = [home] { return home->findChild<QWidget*>(QStringLiteral("home.arrange")); };
        // Every card enters transparent, so Home's first frame does not wait for them; without
        // motion they show in it.
        EXPECT_EQ(home->rises().isEmpty(), !reduced);
        EXPECT_EQ(arrange() == nullptr, !reduced);
        // Shows the page and lets it paint, after which the cards and the arrange button must
        // exist in both modes.
        host(home);
        ASSERT_FALSE(home->rises().isEmpty());
        EXPECT_NE(arrange(), nullptr);
        // The first pass notes the number of cards and the second compares with it: motion changes
        // when they are made, not how many.
        if (!reduced)
            cardsWithMotion = home->rises().size();
        else
            EXPECT_EQ(home->rises().size(), cardsWithMotion);
        EXPECT_TRUE(home->rises().front()->started()) << "the first cards rise as soon as they are made";
    }
}

TEST_F(HomeFrameTest, ReducedMotionShowsEverythingAtOnceAndStopsTheEqualiser)
{
    load();
    auto* home = makeHome();
    // The clock has not moved, so no card may depend on an animation to become visible.
    for (Rise* r : home->rises())
        EXPECT_EQ(r->progress(), 1.0) << r->objectName().toStdString();
    EXPECT_FALSE(home->header()->equaliser()->isRunning());
}

TEST_F(HomeFrameTest, HiddenSparkLeavesTheFixedCardsInPlace)
{
    scope->prefs.setStringList(QStringLiteral("home.sections.hidden"), {"spark", "week"});
    load();
    auto* home = makeHome();
    QStringList cards;
    for (Rise* r : home->rises())
        cards << r->card()->objectName();
    // Eight cards are left. The gig-day card keeps its place although no gig was added, and the
    // order of the others does not close up differently.
    EXPECT_EQ(cards, (QStringList{"home.gigDay", "home.overview", "home.resume", "home.keepgoing", "home.capture",
                         "home.archive", "home.trytool", "home.nudge"}));
    EXPECT_NE(home->findChild<QWidget*>(QStringLiteral("home.arrange")), nullptr);
}

TEST_F(HomeFrameTest, MidnightRebuildsTheCardsEveryDay)
{
    load();
    clock.setNow(at(2026, 3, 10, 23, 59));
    auto* home = makeHome();
    const QStringList before = textsOf(home, QStringLiteral("spark.text"));
    // Goes from 23:59:00 to exactly 00:00:00, when nothing may have happened yet; the rebuild
    // comes one second into the new day.
    clock.advance(60 * 1000);
    EXPECT_EQ(home->rebuildCount(), 0);
    clock.advance(1000);
    EXPECT_EQ(home->rebuildCount(), 1);
    EXPECT_NE(textsOf(home, QStringLiteral("spark.text")), before) << "a new day, a new spark";
    // Stops one millisecond short of a full day after the first rebuild. That the next step brings
    // the second one shows that the timer is set again each time.
    clock.advance(24LL * 3600 * 1000 - 1);
    EXPECT_EQ(home->rebuildCount(), 1);
    clock.advance(1);
    EXPECT_EQ(home->rebuildCount(), 2);
}

TEST_F(HomeFrameTest, ToolsTriedIsReadAgainWhenTheSpaceChanges)
{
    auto registry = std::make_unique<ListToolLookup>(15);
    // The scope takes over the object, and this pointer stays valid for as long as the scope keeps
    // it.
    ListToolLookup* tools = registry.get();
    scope->tools = std::move(registry);
    tools->tried = 2;
    load();
    auto* home = makeHome();
    EXPECT_EQ(home->toolsTried(), 2);
    tools->tried = 5;
    // Changing tried tells nobody. Moving to another tab is what makes Home ask again, and 15 less
    // 5 then leaves 10 tools to open.
    ShellState::instance().setTabIndex(3);
    settle();
    EXPECT_EQ(home->toolsTried(), 5);
    EXPECT_EQ(textsOf(home, QStringLiteral("overview.detail")).contains(QStringLiteral("10 still to open")), true);
}

class FirstRunTest : public HomeTest
{
};

// Calls seen() when the widget gets its first paint event.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> seen) : m_seen(std::move(seen)) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The function is taken out before it is called, so a later paint, or one caused by the
        // call itself, finds nothing to run.
        if (event->type() == QEvent::Paint && m_seen)
            std::exchange(m_seen, {})();
        // The event goes on to the widget, so watching does not stop it from painting. The filter
        // runs first, and seen() therefore finds things as they were before that paint.
        return false;
    }

private:
    std::function<void()> m_seen;
};

TEST_F(FirstRunTest, TheFirstHomeShowsTheTourAndLaterOnesOnlyWhatIsNew)
{
    load();
    // Lists the dialogs on the navigator from bottom to top, naming each after an object found in
    // its content or the content itself.
    const auto dialogs = [&]() {
        QStringList names;
        for (const Route* route : navigator->routes()) {
            if (route->kind() != RouteKind::dialog)
                continue;
            const QWidget* content = route->content();
            const auto has = [content](const char* name) {
                return content->objectName() == QLatin1String(name)
                    || content->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr;
            };
            names << (has("tour") ? QStringLiteral("tour") : has("whatsNew") ? QStringLiteral("whatsNew") : QStringLiteral("other"));
        }
        return names;
    };
    auto* first = new HomeScreen(*scope);
    // The first frame does not wait for the tour: it comes once Home has been painted.
    std::optional<QStringList> atFirstPaint;
    // Has to be in place before host(), which shows the window and brings the first paint.
    FirstPaintWatch watch(first, [&]() { atFirstPaint = dialogs(); });
    host(first);
    settle();
    ASSERT_TRUE(atFirstPaint.has_value());
    EXPECT_EQ(*atFirstPaint, QStringList{});
    EXPECT_EQ(scope->prefs.getBool(QStringLiteral("onboarding.seen")), true);
    EXPECT_EQ(scope->prefs.getString(QStringLiteral("whatsnew.seen")), QStringLiteral("1.2.3"));
    EXPECT_EQ(dialogs(), QStringList{"tour"}) << "the version is stored first, so no what's new follows the tour";

    // Deleting the navigator takes the first Home and its tour along, so the second list holds
    // only what the second Home opened.
    delete navigator;
    navigator = new Navigator(&window);
    window.layout()->addWidget(navigator);
    // Acts as an older version that has been seen. The onboarding mark stays set from the first
    // part, so the tour does not come again.
    scope->prefs.setString(QStringLiteral("whatsnew.seen"), QStringLiteral("1.1.2"));
    host(new HomeScreen(*scope));
    settle();
    EXPECT_EQ(dialogs(), QStringList{"whatsNew"});
    EXPECT_EQ(scope->prefs.getString(QStringLiteral("whatsnew.seen")), QStringLiteral("1.2.3"));
}

} // namespace
