/*
 * Drives the Tools hub, its preview sheet and the rows of tool chips in the fixture's window and
 * saves an image of each state per look. A pass sets the look, builds the screen, pushes it,
 * saves, pops and settles; the preferences a screen shows are stored before it is built. Window,
 * navigator and preferences are shared by the passes of a test, so what one pass pushes or pins
 * has to be popped or cleared for the next. Besides the images, the tests check that the create
 * button's spot stays free and that the sheet opens.
 */
#include "tools_fixture.h"

#include "features/tools/screens/tool_preview_sheet.h"
#include "features/tools/screens/tool_registry.h"
#include "features/tools/screens/tool_tile.h"
#include "features/tools/screens/tools_for_this.h"
#include "features/tools/screens/tools_screen.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/space_header.h"
#include "kit/ui/button.h"
#include "kit/ui/navigator.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

// Renders the Tools pages into build/ui-review/ for people to look at.
namespace {

class ToolsReviewTest : public ToolsTest
{
protected:
    // Each write is awaited, so the values are in place before the caller builds a hub from them.
    // The recent and pinned ids do not overlap, which gives both lists tools of their own.
    void fill()
    {
        await(scope.prefs->setStringList(kToolsRecentKey,
            {QStringLiteral("capo"), QStringLiteral("tuner"), QStringLiteral("rhymes"), QStringLiteral("earTraining")}));
        await(scope.prefs->setStringList(kToolsPinnedKey, {QStringLiteral("metronome"), QStringLiteral("prompts")}));
        await(scope.prefs->setString(QStringLiteral("tuner.instrument"), QStringLiteral("Guitar")));
        await(scope.prefs->setString(QStringLiteral("tuner.tuning"), QStringLiteral("Drop D")));
        await(scope.prefs->setInt(QStringLiteral("metronome.bpm"), 96));
        await(scope.prefs->setInt(QStringLiteral("ear.best.intervals"), 7));
    }
};

TEST_F(ToolsReviewTest, Hub)
{
    for (const ReviewLook& look : {kClassicLight, kClassicDark, kMorningPages}) {
        applyLook(look);
        // Undoes the two lists that fill() stored for the look before, so the bench image is taken
        // with nothing recent and nothing pinned.
        await(scope.prefs->remove(kToolsRecentKey));
        await(scope.prefs->remove(kToolsPinnedKey));
        auto* hub = new ToolsScreen(scope);
        pushPage(hub);
        saveReview(QStringLiteral("tools-hub-bench-") + QLatin1String(look.name));
        navigator->pop();
        settle();

        fill();
        hub = new ToolsScreen(scope);
        pushPage(hub);
        saveReview(QStringLiteral("tools-hub-filled-") + QLatin1String(look.name));
        QTest::keyClicks(hub->header()->searchPill()->field(), QStringLiteral("key"));
        saveReview(QStringLiteral("tools-hub-search-") + QLatin1String(look.name));
        // Without the clear, the second query would be typed behind the first and search for
        // "keyzzz".
        hub->header()->searchPill()->field()->clear();
        QTest::keyClicks(hub->header()->searchPill()->field(), QStringLiteral("zzz"));
        saveReview(QStringLiteral("tools-hub-nomatch-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}

// The Tools space at the smallest window, where it lies above the spaces bar.
TEST_F(ToolsReviewTest, HubAtTheSmallestWindow)
{
    fill();
    window.resize(kSmallSpacePage);
    settle();
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        auto* hub = new ToolsScreen(scope);
        pushPage(hub);
        ASSERT_EQ(hub->size(), kSmallSpacePage);
        // Nothing to press lies under the shell's create button.
        const QRect create(hub->mapTo(&window, createButtonOverPage(hub->size()).topLeft()),
            QSize(SpacesBar::kCreateDiameter, SpacesBar::kCreateDiameter));
        // The create rectangle was mapped into window coordinates above. Hidden buttons are
        // skipped, as they cannot be pressed.
        for (QAbstractButton* button : hub->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                EXPECT_FALSE(shownRect(button).intersects(create)) << button->objectName().toStdString();
            }
        }
        saveReview(QStringLiteral("tools-hub-%1-%2").arg(QLatin1String(kSmallState), QLatin1String(look.name)));
        navigator->pop();
        settle();
    }
}

TEST_F(ToolsReviewTest, PreviewSheet)
{
    fill();
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        // The click on the pin button further down changes the stored pins, so they are cleared
        // for each look before the unpinned image is taken.
        await(scope.prefs->remove(kToolsPinnedKey));
        auto* hub = new ToolsScreen(scope);
        pushPage(hub);
        auto* tile = hub->findChild<ToolTile*>(QStringLiteral("toolTile.tuner"));
        // The menu event goes straight to the tile, with the tile's centre given in both local and
        // global coordinates.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, tile->rect().center(), tile->mapToGlobal(tile->rect().center()));
        QCoreApplication::sendEvent(tile, &menu);
        settle();
        saveReview(QStringLiteral("tools-preview-unpinned-") + QLatin1String(look.name));
        auto* sheet = window.findChild<ToolPreview*>();
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->pinButton(), Qt::LeftButton);
        flushPreferences();
        saveReview(QStringLiteral("tools-preview-pinned-") + QLatin1String(look.name));
        // Two pops are needed: the sheet lies on top of the hub.
        navigator->pop();
        settle();
        navigator->pop();
        settle();
    }
}

TEST_F(ToolsReviewTest, Chips)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        auto* page = new QWidget;
        // A plain child QWidget paints no background of its own; this fills it from the palette.
        page->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(page);
        column->addWidget(new ToolsForThis(*scope.tools,
            {QStringLiteral("rhymes"), QStringLiteral("prompts"), QStringLiteral("chords")},
            QStringLiteral("Tools for this")));
        column->addWidget(new ToolsForThis(*scope.tools,
            {QStringLiteral("tuner"), QStringLiteral("metronome"), QStringLiteral("loopLab")},
            QStringLiteral("Tools for this")));
        // The stretch takes the spare height, so both rows stay at the top.
        column->addStretch(1);
        pushPage(page);
        saveReview(QStringLiteral("tools-chips-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}

} // namespace
