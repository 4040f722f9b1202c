#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "data/image_storage.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/shell_control.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme.h"
#include "kit/theme/theme_controller.h"
#include "platform/fakes/fake_file_selection.h"
#include "support/temp_home.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class Navigator;

// Records what the shell was asked.
class FakeShell final : public ShellControl
{
public:
    void switchTo(int index, Navigator* nav) override;
    void showLanding(Navigator* nav) override;
    void backRequested() override { calls << QStringLiteral("back"); }
    // "switchTo 2 nav", "showLanding none", "back"
    QStringList calls;
};

// A registry of one tool, "tuner", with a drawn glyph, and one without a glyph, "chords".
class OneToolLookup final : public ToolLookup
{
public:
    static ToolInfo tuner();
    static ToolInfo chords();
    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString& id, int size, const QColor& colour) const override;
    QList<ToolInfo> allTools() const override { return {tuner(), chords()}; }
    QCoro::Task<> openTool(QWidget*, const QString&) const override { co_return; }
    QCoro::Task<> showToolSheet(QWidget*, const QString&) const override { co_return; }
    int toolsTriedCount(const Preferences&) const override { return 0; }
};

// The scope the furniture reads, over in-memory preferences, a temporary data folder and a fake
// file dialog.
class TestScope final : public PageScope
{
public:
    explicit TestScope(const QString& dataDir);

    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return *prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return *tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return shellControl; }

    std::unique_ptr<InMemoryPreferences> prefs;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ImageStorage> images;
    std::shared_ptr<FakeFileSelection> files;
    std::unique_ptr<ToolLookup> tools;
    AppRoutes appRoutes;
    ShellControl* shellControl = nullptr;
};

Theme classicLightTheme();
void settleEvents();
// Every QLabel under root that would render its text as markup.
QStringList richLabels(const QWidget* root);

// A shown 1000 × 700 window holding a navigator with a first page, reduced motion, the UI fonts,
// a manual clock at 2026-12-20 12:00 and the classic light theme.
class FurnitureTest : public ::testing::Test
{
protected:
    FurnitureTest();
    ~FurnitureTest() override;

    // Pushes a page holding content at its top (over the whole page with fill) and answers the
    // page.
    QWidget* pushPage(QWidget* content, bool fill = false, const QString& name = QStringLiteral("page"));

    TempHome home;
    ManualClock clock;
    TestScope scope;
    FakeShell shell;
    QWidget window;
    Navigator* navigator;
    QWidget* firstPage;
};
