#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "data/image_storage.h"
#include "features/tools/screens/tool_registry_lookup.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "support/temp_home.h"

#include <QJsonValue>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

class Navigator;

// The scope tool pages read: a real preferences file in the temporary home, the registry as the
// tool lookup and routes the test fills.
class ToolsTestScope final : public PageScope
{
public:
    explicit ToolsTestScope(const QString& home);

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return *prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return *tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }

    QString prefsPath;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ImageStorage> images;
    std::shared_ptr<FakeFileSelection> files;
    AppRoutes appRoutes;
    std::unique_ptr<ToolRegistryLookup> tools;
};

void settleEvents();

// Pushes page on navigator and records the result it leaves with.
struct PageOutcome {
    bool done = false;
    QVariant result;
};
QCoro::Task<> pushAndRecord(Navigator* navigator, QWidget* page, QString name, PageOutcome& outcome);

// A shown 1280 × 720 window holding a navigator with a first page and a snack-bar host; reduced
// motion, the UI fonts, a manual clock and the classic light theme.
class ToolsTest : public ::testing::Test
{
protected:
    ToolsTest();
    ~ToolsTest() override;

    // Pushes page as a full page and lets it lay out.
    void pushPage(QWidget* page, const QString& name = QStringLiteral("page"));
    // The list under key as it stands in the preferences file.
    QStringList storedList(const QString& key) const;
    QJsonValue storedValue(const QString& key) const;
    // Flushes the preference writes started so far.
    void flushPreferences();
    // Switches the look: "classic-light", "classic-dark" or "morningPages".
    void applyLook(const QString& look);
    // Saves the window as build/ui-review/<name>.png.
    void saveReview(const QString& name);

    TempHome home;
    ManualClock clock;
    ToolsTestScope scope;
    QWidget window;
    Navigator* navigator;
    QWidget* firstPage;
};

// The looks the review pictures are made in.
inline const QStringList kReviewLooks{QStringLiteral("classic-light"), QStringLiteral("classic-dark")};
