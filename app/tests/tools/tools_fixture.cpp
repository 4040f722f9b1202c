/*
 * Builds the shared ground for the tool page tests: a scope with its data and preferences under
 * the temporary home, and a fixture with a fixed clock. The lookup is built before a test fills
 * the routes, and tools opened later still find them. Stored values are read back from the file,
 * so a test calls flushPreferences before it checks writes started by a click.
 */
#include "tools_fixture.h"

#include "kit/ui/navigator.h"
#include "support/await.h"
#include "build_tree.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

ToolsTestScope::ToolsTestScope(const QString& home)
    : TestPageScope(home + QStringLiteral("/data"), home + QStringLiteral("/preferences.json"))
    , tools(std::make_unique<ToolRegistryLookup>(*prefs, appRoutes))
{
}

// outcome is written after the page has left, result before done, so it must outlive the task.
QCoro::Task<> pushAndRecord(Navigator* navigator, QWidget* page, QString name, PageOutcome& outcome)
{
    outcome.result = co_await navigator->pushPage(page, name);
    outcome.done = true;
}

ToolsTest::ToolsTest()
    : PageFixture({*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}),
          [](const TempHome& home, Clock&) { return std::make_unique<ToolsTestScope>(home.path()); }})
    , scope(scopeAs<ToolsTestScope>())
{
}

// Gives a null value when the file can't be opened and an undefined one when the key is absent;
// storedList turns both into an empty list.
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

void ToolsTest::applyLook(const ReviewLook& look)
{
    applyReviewLook(*scope.theme, look);
    settle();
}

void ToolsTest::saveReview(const QString& name)
{
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    // Lets pending work finish first, so the picture shows the settled window.
    settle();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
}
