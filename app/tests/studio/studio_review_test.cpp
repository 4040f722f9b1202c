#include "studio_host.h"

#include "core/ui/navigator.h"
#include "core/ui/ui_theme.h"
#include "features/practice/studio/track_timeline.h"
#include "support/await.h"

#include "build_tree.h"

#include <QCursor>
#include <QDir>
#include <QPixmap>

// Renders the studio into build/ui-review/studio-*.png for people to look at: 1280 × 720, the fixed
// clock, classic light and dark.
namespace {

struct Look {
    const char* name;
    ThemeMode mode;
};

const Look looks[] = {
    {"classic-light", ThemeMode::light},
    {"classic-dark", ThemeMode::dark},
};

class StudioReview : public StudioHostTest
{
protected:
    StudioReview() { QCursor::setPos(-1000, -1000); }
    void apply(const Look& look)
    {
        await(scope.theme->setPack(QStringLiteral("melvarra")));
        await(scope.theme->setThemeMode(look.mode));
        UiTheme::instance().setTheme(scope.theme->activeTheme());
        runUntil([] { return true; });
    }
    void save(const QString& name, const Look& look)
    {
        runUntil([] { return true; });
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/studio-main-%1-%2.png").arg(name, QLatin1String(look.name));
        ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
    }
};

TEST_F(StudioReview, MainPictures)
{
    loadAll();
    openStudio(addDemo(QStringLiteral("Empty")));
    for (const Look& look : looks) {
        apply(look);
        save(QStringLiteral("empty"), look);
    }
    navigator->popUntilFirst();
    settle();

    ProjectPtr band = addWavDemo(QStringLiteral("Band"), {62000, 58000, 30500, 12000});
    band->bpm = 96;
    band->tracks[0]->name = QStringLiteral("Lead vocal");
    band->tracks[1]->name = QStringLiteral("Rhythm guitar");
    band->tracks[1]->pan = -0.3;
    band->tracks[1]->enhance = true;
    band->tracks[2]->name = QStringLiteral("Harmony");
    band->tracks[2]->offsetMs = 120;
    band->tracks[2]->muted = true;
    band->tracks[3]->name = QStringLiteral("Shaker");
    openStudio(band);
    runUntil([this] { return studio()->timeline() && studio()->timeline()->shapes().size() == 4; });
    state().m_solo.insert(band->tracks[1]->id);
    ASSERT_TRUE(mixer()->setLoop(std::chrono::seconds(10), std::chrono::seconds(20)));
    for (const Look& look : looks) {
        apply(look);
        save(QStringLiteral("filled"), look);
    }
    navigator->popUntilFirst();
    settle();

    ProjectPtr away = addDemo(QStringLiteral("Away"), {40000, 20000}, false);
    away->tracks[0]->name = QStringLiteral("Vocals");
    openStudio(away);
    runUntil([this] { return state().m_missingAudio.size() == 2; });
    for (const Look& look : looks) {
        apply(look);
        save(QStringLiteral("missing"), look);
    }
}

} // namespace
