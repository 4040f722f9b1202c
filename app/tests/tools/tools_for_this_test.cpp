/*
 * Tests the strip of tool chips that a page offers for its subject: which ids become chips, what a
 * click opens and records, and how the ink follows the theme. The strip resolves its ids through
 * the scope's lookup, and opening uses the routes a test inserts. Since a click does not wait for
 * the preference write, the tests settle the page and flush before reading the file.
 */
#include "tools_fixture.h"

#include "features/tools/screens/tool_registry.h"
#include "features/tools/screens/tools_for_this.h"
#include "kit/furniture/section_label.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/colour/hsl.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "support/await.h"

#include <QLabel>
#include <QTest>

namespace {

using ToolsForThisTest = ToolsTest;

QStringList chipTitles(const ToolsForThis& strip)
{
    QStringList titles;
    for (ToolChip* chip : strip.chips())
        titles << chip->text();
    return titles;
}

TEST_F(ToolsForThisTest, ChipsFollowTheIdsUpToFour)
{
    // Unknown ids are skipped, and ids match by exact case, so "nope" with "Tuner" leaves no chip.
    // Of five known ids the first four are shown and rhymes is cut.
    const QList<std::pair<QStringList, QStringList>> cases{
        {{"tuner", "metronome", "loopLab"}, {"Tuner", "Metronome", "Loop Lab"}},
        {{"nope", "capo"}, {"Capo"}},
        {{"tuner", "metronome", "loopLab", "capo", "rhymes"}, {"Tuner", "Metronome", "Loop Lab", "Capo"}},
        {{"nope", "Tuner"}, {}},
    };
    for (const auto& [ids, titles] : cases) {
        ToolsForThis strip(*scope.tools, ids, QStringLiteral("Tools for this"));
        EXPECT_EQ(chipTitles(strip), titles) << ids.join(',').toStdString();
        auto* label = strip.findChild<SectionLabel*>(QStringLiteral("toolsForThis.title"));
        if (titles.isEmpty()) {
            EXPECT_EQ(label, nullptr);
            // With no chip the strip has no title either and asks for no room, so a page can hold
            // it without leaving a gap.
            EXPECT_EQ(strip.sizeHint(), QSize(0, 0));
        } else {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->titleLabel()->text(), QStringLiteral("TOOLS FOR THIS"));
        }
    }
}

TEST_F(ToolsForThisTest, ChipOpensTheToolInASheetAndPutsItFirstInRecent)
{
    // metronome is left out of the seeded list, so its place at the front later can come from the
    // click alone.
    await(scope.prefs->setStringList(kToolsRecentKey, {QStringLiteral("capo"), QStringLiteral("tuner")}));
    scope.appRoutes.toolScreens.insert(
        QStringLiteral("metronome"), [](QWidget* parent) { return new QLabel(QStringLiteral("metro"), parent); });
    auto* page = new QWidget;
    auto* strip = new ToolsForThis(*scope.tools, {QStringLiteral("tuner"), QStringLiteral("metronome")},
        QStringLiteral("Tools for this"), QMargins(20, 10, 20, 10), page);
    strip->resize(600, 120);
    pushPage(page);
    QTest::mouseClick(strip->chips().at(1), Qt::LeftButton);
    settle();
    ASSERT_EQ(navigator->top()->name(), QStringLiteral("toolSheet"));
    auto* sheet = window.findChild<QWidget*>(QStringLiteral("toolSheet.metronome"));
    ASSERT_NE(sheet, nullptr);
    // The sheet takes 94 percent of the navigator's height, rounded to the nearest pixel.
    EXPECT_EQ(sheet->height(), int(std::lround(navigator->height() * 0.94)));
    flushPreferences();
    EXPECT_EQ(storedList(kToolsRecentKey),
        (QStringList{QStringLiteral("metronome"), QStringLiteral("capo"), QStringLiteral("tuner")}));
    // The tuner's page is not built here: its chip opens nothing and records nothing.
    navigator->pop();
    settle();
    QTest::mouseClick(strip->chips().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("page"));
    // Flushed before a check that nothing changed: a write wrongly started by the click would have
    // reached the file by now.
    flushPreferences();
    EXPECT_EQ(storedList(kToolsRecentKey).value(0), QStringLiteral("metronome"));
}

TEST_F(ToolsForThisTest, InkIsDarkerOnALightTheme)
{
    // One chip is read under both themes. Its ink has to follow the current theme, with lightness
    // going from 0.34 to 0.72, and not stay as it was when the chip was built.
    ToolChip light(*toolById(QStringLiteral("tuner")));
    EXPECT_NEAR(Hsl::fromArgb(light.ink().rgba()).lightness, 0.34, 0.01);
    UiTheme::instance().setTheme(AppTheme::dark(QColor::fromRgba(0xFF4D7CFE)));
    EXPECT_NEAR(Hsl::fromArgb(light.ink().rgba()).lightness, 0.72, 0.01);
}

} // namespace
