#pragma once

#include "kit/furniture/shell_control.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme.h"
#include "support/page_fixture.h"

#include <QStringList>
#include <QWidget>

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
// file dialog; the test may give it tools and a shell (the recording one lives as long as the
// scope, past the pages that hold it).
class TestScope final : public TestPageScope
{
public:
    explicit TestScope(const QString& dataDir) : TestPageScope(dataDir) {}

    const ToolLookup& toolLookup() const override { return *tools; }
    ShellControl* shell() const override { return shellControl; }

    std::unique_ptr<ToolLookup> tools = std::make_unique<NoToolLookup>();
    FakeShell recordingShell;
    ShellControl* shellControl = nullptr;
};

Theme classicLightTheme();
// Every QLabel under root that would render its text as markup.
QStringList richLabels(const QWidget* root);

// The page test in a 1000 × 700 window, the manual clock at 2026-12-20 12:00, over the
// furniture's scope and a recording shell.
class FurnitureTest : public PageFixture
{
protected:
    FurnitureTest();

    // Pushes a page holding content at its top (over the whole page with fill) and answers the
    // page.
    QWidget* pushPage(QWidget* content, bool fill = false, const QString& name = QStringLiteral("page"));

    TestScope& scope;
    FakeShell& shell;
};
