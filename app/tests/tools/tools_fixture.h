#pragma once

#include "features/tools/screens/tool_registry_lookup.h"
#include "support/page_fixture.h"
#include "support/review_looks.h"

#include <QJsonValue>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

// The scope tool pages read: a real preferences file in the temporary home and the registry as
// the tool lookup over the routes the test fills.
class ToolsTestScope final : public TestPageScope
{
public:
    explicit ToolsTestScope(const QString& home);

    const ToolLookup& toolLookup() const override { return *tools; }

    std::unique_ptr<ToolRegistryLookup> tools;
};

// Pushes page on navigator and records the result it leaves with.
struct PageOutcome {
    bool done = false;
    QVariant result;
};
QCoro::Task<> pushAndRecord(Navigator* navigator, QWidget* page, QString name, PageOutcome& outcome);

// The page test over the tools' scope, the manual clock at 2026-12-20 12:00.
class ToolsTest : public PageFixture
{
protected:
    ToolsTest();

    // The list under key as it stands in the preferences file.
    QStringList storedList(const QString& key) const;
    QJsonValue storedValue(const QString& key) const;
    // Flushes the preference writes started so far.
    void flushPreferences();
    // Switches the look.
    void applyLook(const ReviewLook& look);
    // Saves the window as build/ui-review/<name>.png.
    void saveReview(const QString& name);

    ToolsTestScope& scope;
};
