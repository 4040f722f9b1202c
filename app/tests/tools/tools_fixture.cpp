#include "tools_fixture.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"
#include "build_tree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

ToolsTestScope::ToolsTestScope(const QString& home)
    : prefsPath(home + QStringLiteral("/preferences.json"))
    , prefs(std::make_unique<Preferences>(prefsPath))
    , theme(std::make_unique<ThemeController>(*prefs))
    , images(std::make_unique<ImageStorage>(home + QStringLiteral("/data")))
    , files(std::make_shared<FakeFileSelection>())
    , tools(std::make_unique<ToolRegistryLookup>(*prefs, appRoutes))
{
    theme->setPlatformBrightness([] { return Brightness::light; });
}

void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QCoro::Task<> pushAndRecord(Navigator* navigator, QWidget* page, QString name, PageOutcome& outcome)
{
    outcome.result = co_await navigator->pushPage(page, name);
    outcome.done = true;
}

ToolsTest::ToolsTest()
    : clock(*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}))
    , scope(home.path())
{
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new Navigator(&window);
    layout->addWidget(navigator);
    new SnackBarHost(&window);
    firstPage = new QWidget;
    firstPage->setObjectName(QStringLiteral("first"));
    navigator->pushRoute(new Route(RouteKind::page, firstPage, QStringLiteral("first")));
    window.show();
    QApplication::setActiveWindow(&window);
    layout->activate();
    settleEvents();
}

ToolsTest::~ToolsTest() { Clock::setInstance(nullptr); }

void ToolsTest::pushPage(QWidget* page, const QString& name)
{
    navigator->pushRoute(new Route(RouteKind::page, page, name));
    settleEvents();
}

QJsonValue ToolsTest::storedValue(const QString& key) const
{
    QFile file(scope.prefsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key);
}

QStringList ToolsTest::storedList(const QString& key) const { return storedValue(key).toVariant().toStringList(); }

void ToolsTest::flushPreferences()
{
    // Writes are chained: one more write completes after every earlier one.
    await(scope.prefs->setBool(QStringLiteral("test.flush"), true));
}

void ToolsTest::applyLook(const QString& look)
{
    await(scope.theme->setPack(look == QLatin1String("morningPages") ? look : QStringLiteral("melvarra")));
    await(scope.theme->setThemeMode(look == QLatin1String("classic-light") ? ThemeMode::light : ThemeMode::dark));
    UiTheme::instance().setTheme(scope.theme->activeTheme());
    settleEvents();
}

void ToolsTest::saveReview(const QString& name)
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    settleEvents();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
}
