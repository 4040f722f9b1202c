#include "studio_fixture.h"

#include "core/ui/navigator.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/ui_theme.h"
#include "features/practice/screens/performances_hub_screen.h"
#include "features/practice/screens/practice_stats_card.h"
#include "support/await.h"

#include "build_tree.h"

#include <QCursor>
#include <QDir>
#include <QImage>
#include <QPixmap>

// Renders the Studio space into build/ui-review/ for people to look at: 1280 × 720, a fixed
// clock and a few demos, in three looks.
namespace {

struct Look {
    const char* name;
    const char* pack;
    ThemeMode mode;
};

const Look looks[] = {
    {"classic-light", "melvarra", ThemeMode::light},
    {"classic-dark", "melvarra", ThemeMode::dark},
    {"neonGarage", "neonGarage", ThemeMode::light},
};

QString reviewDir()
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    return dir;
}

class StudioReviewTest : public StudioTest
{
protected:
    StudioReviewTest() { QCursor::setPos(-1000, -1000); }
    void apply(const Look& look)
    {
        await(scope.theme->setPack(QString::fromLatin1(look.pack)));
        await(scope.theme->setThemeMode(look.mode));
        UiTheme::instance().setTheme(scope.theme->activeTheme());
        settle();
    }
    void save(const QString& name, const Look& look)
    {
        settle();
        const QString path = reviewDir() + QStringLiteral("/practice-hub-%1-%2.png").arg(name, QLatin1String(look.name));
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
    PerformancesHubScreen* openHub()
    {
        auto* hub = new PerformancesHubScreen(scope, {}, []() -> QCoro::Task<> { co_return; });
        pushPage(hub, QStringLiteral("studioSpace"));
        return hub;
    }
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
    for (const Look& look : looks) {
        apply(look);
        openHub();
        save(QStringLiteral("busy"), look);
        navigator->popUntilFirst();
        settle();
    }
    writeStore(QStringLiteral("performances.json"), "[{ not json");
    loadAll();
    for (const Look& look : looks) {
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
    for (const Look& look : looks) {
        apply(look);
        openHub();
        waitUntil([this]() { return find(QStringLiteral("practiceHub.empty.title")) != nullptr; }, 5000);
        save(QStringLiteral("empty"), look);
        navigator->popUntilFirst();
        settle();
    }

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
    addDemo(QStringLiteral("A very long title that goes on and on about the night the band drove home through the rain"),
        {25'944, 25'944, 25'944, 12'000});
    addDemo(QStringLiteral("Night Drive"), {95'000}, true, QStringLiteral("The Harbour Lights"));
    await(scope.stats->add(QStringLiteral("a"), 1800, QStringLiteral("Night Drive")));
    await(scope.prefs->setBool(kPracticeStatsOpenKey, true));
    for (const Look& look : looks) {
        apply(look);
        PerformancesHubScreen* hub = openHub();
        waitForMarks(hub);
        save(QStringLiteral("filled"), look);
        navigator->popUntilFirst();
        settle();
    }
}
