/*
 * Builds the world Home's tests run in: a manual clock, a scope over a temporary directory, and a
 * window with a navigator. Records go into the stores, load() brings them to the controllers, and
 * hostWidget() shows a widget on the first page. A click then leads to a route that writes its
 * arguments to opened and hands back an empty page for pages() to name.
 */
#include "home_fixture.h"

#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"
#include "models/song.h"
#include "support/await.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>


// Handling an event or a deletion can post further ones, hence several rounds; a chain longer than
// that stays pending.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone leaves deleteLater() objects alive here, so their deletion is sent
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents();
}

QStringList textsOf(const QWidget* root, const QString& name)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

void clickOn(const QWidget* root, const QString& name)
{
    QWidget* target = root->findChild<QWidget*>(name);
    // Ends clickOn() only; the calling test runs on after the failure.
    ASSERT_NE(target, nullptr) << name.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
}

HomeTest::HomeTest() : clock(at(2026, 3, 10, 19, 30))
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    // The global clock points at a member, so the destructor has to take it back.
    Clock::setInstance(&clock);
    scope = std::make_unique<HomeScope>(home.dataDir(), clock);
    UiTheme::instance().setTheme(scope->theme->activeTheme());
    AppRoutes& r = scope->appRoutes;
    const auto page = [this](const QString& record) {
        opened << record;
        auto* w = new QWidget;
        // The first word becomes the page's name: "setlistPage Show" gives "setlistPage".
        w->setObjectName(record.section(QLatin1Char(' '), 0, 0));
        return w;
    };
    r.songEditor = [page](std::shared_ptr<Note> note, std::optional<QString>, bool record) {
        return page(QStringLiteral("songEditor %1%2")
                        .arg(note ? note->title : QStringLiteral("<new>"), record ? QStringLiteral(" record") : QString()));
    };
    r.demoProject = [page](QString id) { return page(QStringLiteral("demoProject ") + id); };
    r.setlistPage = [page](std::shared_ptr<Setlist> s) { return page(QStringLiteral("setlistPage ") + s->name); };
    r.stageView = [page](std::shared_ptr<Song> song, std::shared_ptr<Setlist> s, bool rehearsal, QStringList cues) {
        return page(QStringLiteral("stageView %1 %2 %3 %4")
                        .arg(song->title, s ? s->name : QStringLiteral("<none>"))
                        .arg(rehearsal)
                        .arg(cues.size()));
    };
    r.globalSearch = [page]() { return page(QStringLiteral("globalSearch")); };
    r.settings = [page]() { return page(QStringLiteral("settings")); };
    r.backup = [page]() { return page(QStringLiteral("backup")); };

    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
}

HomeTest::~HomeTest()
{
    // Pages use the scope and the scope uses the clock, so they go in that order.
    delete navigator;
    scope.reset();
    Clock::setInstance(nullptr);
}

LocalDateTime HomeTest::at(int year, int month, int day, int hour, int minute, int second)
{
    // The result is dereferenced unchecked, so the fields must form a real date and time.
    return *LocalDateTime::fromFields(
        {.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second});
}

namespace {
template<class T>
QString append(InMemoryRepository<T>& store, T record)
{
    QList<T> records = store.records();
    records.append(record);
    store.setRecords(records);
    // The id is the one the record came with; the store's copy is not read back.
    return record.id;
}
} // namespace

QString HomeTest::addSong(Note note) { return append(scope->noteStore, std::move(note)); }
QString HomeTest::addGig(Setlist gig) { return append(scope->setlistStore, std::move(gig)); }
QString HomeTest::addDemo(PerformanceProject demo) { return append(scope->demoStore, std::move(demo)); }
QString HomeTest::addLibrarySong(Song song) { return append(scope->songStore, std::move(song)); }

void HomeTest::load()
{
    // A failing load throws out of await(), and the loads after it do not run.
    await(scope->noteController.load());
    await(scope->setlistController.load());
    await(scope->performanceController.load());
}

void HomeTest::hostWidget(QWidget* widget)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("hostPage"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(widget);
    // The stretch takes the spare height, so the card stays at the top.
    column->addStretch(1);
    navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("hostPage")));
    window.show();
    settle();
}

QStringList HomeTest::pages() const
{
    QStringList names;
    // Route 0 is the hosting page.
    for (int i = 1; i < navigator->routes().size(); ++i)
        names << navigator->routes().at(i)->content()->objectName();
    return names;
}
