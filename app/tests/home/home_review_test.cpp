/*
 * Draws Home in its filled, empty, loading and error states and saves each as a picture, with some
 * checks on the way. A test fills or replaces the scope, applies a look, lets showHome() build a
 * new Home and then calls save(). The look comes before Home because Home takes its header colour
 * when it is made. Clock, random draws and pointer position are fixed, so that two runs draw the
 * same thing.
 */
#include "home_fixture.h"

#include "features/home/arrange_home_sheet.h"
#include "features/home/hero_header.h"
#include "features/home/home_greeting.h"
#include "features/home/home_screen.h"
#include "features/home/todays_tool.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "models/song.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

#include <cstdlib>

// Renders Home into build/ui-review/home-<screen>-<state>-<look>.png for people to look at.
namespace {

bool near(QRgb a, QRgb b, int tolerance)
{
    // Each colour channel may differ by the tolerance itself; alpha is not compared.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class HomeReviewTest : public HomeTest
{
protected:
    HomeReviewTest()
    {
        // Moves the pointer off the window, so nothing is drawn as hovered.
        QCursor::setPos(-1000, -1000);
        scope->markReturningUser();
        auto seed = std::make_shared<quint32>(7);
        // A linear congruential generator that starts from 7 in each test and wraps at 32 bits.
        // The upper half is used because the low bits of such a generator repeat quickly. The
        // first draw is 52332 % bound.
        setHomeRandom([seed](quint32 bound) {
            *seed = *seed * 1103515245u + 12345u;
            return (*seed >> 16) % bound;
        });
        // The memo lives outside the fixture, so a tool chosen in an earlier test could show up in
        // these pictures.
        todaysToolMemo() = {};
    }
    ~HomeReviewTest() override { setHomeRandom({}); }

    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope->theme, look);
    }

    QString recording(const QString& name)
    {
        // Puts a four-byte file where the audio store looks for this name, so the memo has a file
        // behind it. The name is handed back for use inside the song's record.
        QFile file(await(scope->audio.resolve(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        return name;
    }

    void fillLibrary()
    {
        scope->tools = std::make_unique<ListToolLookup>(15);
        // The cast holds because the line above has just put this type there.
        static_cast<ListToolLookup*>(scope->tools.get())->tried = 4;
        const auto daysAgo = [&](int d) { return clock.now().addSeconds(-qint64(d) * 86400); };
        addSong({.title = QStringLiteral("Paper Boats"), .lyrics = QStringLiteral("[G]We folded the [D]evening\ninto paper boats"),
            .attachments = {{.fileName = recording(QStringLiteral("boats.wav")), .durationMs = 42000,
                .label = QStringLiteral("Chorus idea, faster")}},
            .updatedAt = daysAgo(0)});
        addSong({.title = QStringLiteral("Night Bus to Lisbon"), .lyrics = QStringLiteral("the driver hums along"),
            .updatedAt = daysAgo(10)});
        // Stands for a title that does not fit its card; the Arabic one with an emoji further down
        // tests text running right to left.
        addSong({.title = QStringLiteral("A very long title that keeps on going well past where any card could hold it"),
            .body = QStringLiteral("verse sketch"), .updatedAt = daysAgo(2)});
        addSong({.title = QStringLiteral("Salt"), .lyrics = QStringLiteral("[Am]Salt on the [F]window"), .finished = true,
            .updatedAt = daysAgo(90)});
        addSong({.title = QStringLiteral("مرحبا يا صديقي 🎸"), .body = QStringLiteral("right to left"), .updatedAt = daysAgo(5)});
        addLibrarySong({.category = SongCategory::covers, .title = QStringLiteral("Jolene")});
        // Starts 90 minutes after the fixture's time, so the gig-day card is filled. Its unpaid
        // fee and the paid one of the next gig give the money tile both kinds of amount.
        addGig({.name = QStringLiteral("Friday at The Lantern"), .date = at(2026, 3, 10, 21), .venue = QStringLiteral("The Lantern, Leeds"),
            .fee = 150.0});
        addGig({.name = QStringLiteral("Spring fair"), .date = at(2026, 2, 20, 18), .fee = 250.0, .paid = true, .finished = true});
        auto track = std::make_shared<DemoTrack>();
        addDemo({.title = QStringLiteral("Paper Boats demo"), .tracks = {track, std::make_shared<DemoTrack>()},
            .updatedAt = daysAgo(1)});
        scope->prefs.setStringList(QStringLiteral("home.sections.hidden"), {});
        UserProfile profile;
        profile.name = QStringLiteral("Ana");
        await(scope->profile.update(profile));
        scope->auth.signIn();
        // An upload one hour older than the last change makes the cloud dot say that changes are
        // waiting; it shows at all because of the sign-in above.
        scope->prefs.setString(QStringLiteral("cloud.lastUploadAt"), clock.now().addSeconds(-3600).toIsoString());
        scope->prefs.setString(QStringLiteral("cloud.lastLocalChangeAt"), clock.now().toIsoString());
        load();
        await(scope->stats.add(QStringLiteral("p"), 35 * 60, QStringLiteral("Paper Boats demo")));
    }

    // Pages made over the old scope go first.
    void freshScope()
    {
        delete navigator;
        navigator = nullptr;
        settle();
        // Destroys the old scope before the new one is made over the same directory; a plain
        // assignment would have both alive for a moment.
        scope = nullptr;
        // The new scope has neither the recording routes set by HomeTest nor the look and
        // returning-user mark set so far, so callers apply the last two again.
        scope = std::make_unique<HomeScope>(home.dataDir(), clock);
        scope->tools = std::make_unique<ListToolLookup>(15);
    }

    HomeScreen* showHome()
    {
        // A fresh navigator per picture, so no earlier Home or sheet lies under it.
        delete navigator;
        settle();
        navigator = new Navigator(&window);
        window.layout()->addWidget(navigator);
        auto* home = new HomeScreen(*scope);
        // Home itself is the page here, without the margins hostWidget() would put around a card,
        // so it reaches the window's corner, where probeHeader() reads.
        navigator->pushRoute(new Route(RouteKind::page, home, QStringLiteral("home")));
        window.show();
        settle();
        return home;
    }

    void save(const QString& name, QSize size = QSize(1280, 720))
    {
        settle();
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/home-") + name + QStringLiteral(".png");
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // Reads the file back, which shows that it was written whole; on a dense screen the
        // picture has more pixels than the window's size.
        EXPECT_EQ(QImage(path).size(), size * picture.devicePixelRatio());
        // Titles and names come from the user, so no label may take them for markup.
        for (const QLabel* label : window.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }

    // The header's top-left pixel is the first stop of the scrimmed gradient.
    void probeHeader(HomeScreen* home)
    {
        const QImage image = window.grab().toImage();
        const QRgb expected = scrimmedGradient(home->header()->gradient()).colors.front();
        // One pixel in from the corner the gradient has already moved on a little, which the
        // tolerance of 3 allows for.
        const QRgb seen = image.pixel(1, 1);
        EXPECT_TRUE(near(seen, expected, 3)) << std::hex << seen << " vs " << expected;
    }
};

TEST_F(HomeReviewTest, LandingPictures)
{
    fillLibrary();
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        HomeScreen* home = showHome();
        probeHeader(home);
        save(QStringLiteral("landing-filled-") + QLatin1String(look.name));
        // Saves the whole scrolled content, including what lies below the window's edge, when the
        // variable is set.
        if (qEnvironmentVariableIsSet("MELVARRA_HOME_FULL_PAGE"))
            home->scrollArea()->widget()->grab().save(QStringLiteral("/tmp/home-full-") + QLatin1String(look.name) + QStringLiteral(".png"));
        clickOn(home, QStringLiteral("home.arrange"));
        // Makes sure the sheet is really open before it is pictured; the next showHome() removes
        // it along with the navigator.
        ASSERT_NE(navigator->findChild<ArrangeHomeSheet*>(), nullptr);
        save(QStringLiteral("arrange-open-") + QLatin1String(look.name));
    }
    apply({"neonGarage", "neonGarage", ThemeMode::light});
    probeHeader(showHome());
    save(QStringLiteral("landing-filled-neonGarage"));
}

// Home at the smallest window, where it lies above the spaces bar.
TEST_F(HomeReviewTest, LandingAtTheSmallestWindow)
{
    fillLibrary();
    window.resize(kSmallSpacePage);
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        HomeScreen* home = showHome();
        // The overlap check below depends on this size, so there is no point in going on with
        // another.
        ASSERT_EQ(home->size(), kSmallSpacePage);
        // Nothing to press lies under the shell's create button.
        const QRect create(home->mapTo(&window, createButtonOverPage(home->size()).topLeft()),
            QSize(SpacesBar::kCreateDiameter, SpacesBar::kCreateDiameter));
        for (QAbstractButton* button : home->findChildren<QAbstractButton*>()) {
            // Hidden buttons cannot be pressed and may keep a stale place, so they are passed
            // over.
            if (button->isVisible()) {
                EXPECT_FALSE(shownRect(button).intersects(create)) << button->objectName().toStdString();
            }
        }
        save(QStringLiteral("landing-%1-%2").arg(QLatin1String(kSmallState), QLatin1String(look.name)), kSmallSpacePage);
    }
}

TEST_F(HomeReviewTest, EmptyLoadingAndErrorPictures)
{
    for (const ReviewLook& look : kClassicLooks) {
        apply(look);
        // Loading: nothing has been read yet.
        freshScope();
        scope->markReturningUser();
        apply(look);
        // Comes before load() on purpose: the controllers have not read their stores, which is the
        // loading state.
        showHome();
        save(QStringLiteral("landing-loading-") + QLatin1String(look.name));
        load();
        HomeScreen* empty = showHome();
        // All four tiles must show a zero once the empty stores have been read.
        EXPECT_EQ(textsOf(empty, QStringLiteral("overview.value")), (QStringList{"0", "0", "0", "0"}));
        save(QStringLiteral("landing-empty-") + QLatin1String(look.name));
    }
    for (const ReviewLook& look : kClassicLooks) {
        freshScope();
        scope->markReturningUser();
        apply(look);
        // Only the notes fail below. The gig, dated the next day, still loads, so the picture
        // shows the error beside a card that works.
        addGig({.name = QStringLiteral("Friday at The Lantern"), .date = at(2026, 3, 11, 21)});
        scope->noteStore.failLoadsWith(std::make_exception_ptr(std::runtime_error("unreadable")));
        EXPECT_THROW(await(scope->noteController.load()), std::exception);
        // Called one by one, because load() would stop at the failing notes and leave these two
        // unread.
        await(scope->setlistController.load());
        await(scope->performanceController.load());
        showHome();
        save(QStringLiteral("landing-error-") + QLatin1String(look.name));
        EXPECT_EQ(scope->noteStore.saveCount(), 0) << "Home writes nothing over an unreadable store";
    }
}

} // namespace
