/*
 * Drives the tools hub through widget events and checks its sections, search, preview sheet,
 * reloads and tiles. Most tests seed the preferences, push the hub with openHub, act on a tile or
 * button, settle, and then read the tiles back as id lists through tilesIn. Preferences seeded
 * before the hub opens show at once; later changes show after a reload, which follows a closed
 * sheet or tool, or the shell turning to the tools space. Shell tab, reduced motion and text scale
 * outlive a single hub, so tests that change them set them back at the end.
 */
#include "tools_fixture.h"

#include "features/tools/screens/compact_tool_grid.h"
#include "features/tools/screens/tool_preview_sheet.h"
#include "features/tools/screens/tool_registry.h"
#include "features/tools/screens/tool_tile.h"
#include "features/tools/screens/tools_screen.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/shell_state.h"
#include "kit/furniture/space_header.h"
#include "kit/ui/button.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "support/await.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class ToolsHubTest : public ToolsTest
{
protected:
    ToolsScreen* openHub()
    {
        auto* hub = new ToolsScreen(scope);
        pushPage(hub, QStringLiteral("tools"));
        return hub;
    }
    // Clears the old query first, then sends real key events, so the search runs as it does for a
    // user. Blank text is typed as it stands, spaces included.
    void type(ToolsScreen* hub, const QString& text)
    {
        QLineEdit* field = hub->header()->searchPill()->field();
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
        settle();
    }
    // Ids of the tiles under the named part, in layout order (top to bottom, left to right).
    static QStringList tilesIn(QWidget* root, const QString& part)
    {
        // An empty part means root itself. A part that doesn't exist gives an empty list, the same
        // as one without tiles.
        QWidget* box = part.isEmpty() ? root : root->findChild<QWidget*>(part);
        if (!box)
            return {};
        QList<ToolTile*> tiles = box->findChildren<ToolTile*>();
        // findChildren follows the object tree, not the layout, so the tiles are sorted by
        // position. Positions are mapped to box because tiles may sit in different parents, whose
        // own coordinates can't be compared.
        std::sort(tiles.begin(), tiles.end(), [box](ToolTile* a, ToolTile* b) {
            const QPoint pa = a->mapTo(box, QPoint()), pb = b->mapTo(box, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList ids;
        for (ToolTile* tile : tiles)
            ids << tile->parts().toolId + (tile->parts().compact ? QStringLiteral("*") : QString());
        return ids;
    }
    // root must not be null. A missing label reads as empty text.
    static QString labelText(QWidget* root, const QString& name)
    {
        auto* label = root->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
};

TEST_F(ToolsHubTest, FreshHubShowsFamiliesLedByTheirFirstTools)
{
    ToolsScreen* hub = openHub();
    EXPECT_TRUE(hub->header()->subtitleLabel()->text().startsWith(
        QStringLiteral("15 tools · tuner to Loop Lab, one tap away")));
    EXPECT_TRUE(hub->isLoaded());
    EXPECT_EQ(hub->findChild<QWidget*>(QStringLiteral("toolsHub.pinned")), nullptr);
    EXPECT_EQ(hub->findChild<QWidget*>(QStringLiteral("toolsHub.recent")), nullptr);
    // The first tool of a family gets the full tile and the others compact ones, except in the
    // family of two, where both are full size. The five lists add up to the 15 tools named in the
    // subtitle.
    const QList<std::pair<QString, QStringList>> families{
        {"tuneTime", {"tuner", "metronome"}},
        {"chordsKeys", {"chords", "circleOfFifths*", "capo*"}},
        {"write", {"lyrics", "rhymes*", "prompts*"}},
        {"voice", {"warmup", "vocalRange*", "humCapture*", "earTraining*"}},
        {"groove", {"jamPad", "loopLab*", "strumming*"}},
    };
    for (const auto& [key, ids] : families) {
        EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.family.") + key), ids) << key.toStdString();
        EXPECT_EQ(labelText(hub->findChild<QWidget*>(QStringLiteral("toolsHub.family.") + key),
                      QStringLiteral("toolsHub.familyCount")),
            QString::number(ids.size()));
    }
}

TEST_F(ToolsHubTest, FirstLoadNotDoneShowsNoSectionsAndNoStatus)
{
    await(scope.prefs->setStringList(kToolsPinnedKey, {QStringLiteral("capo")}));
    await(scope.prefs->setInt(QStringLiteral("metronome.bpm"), 96));
    // Built without being pushed, so the state before the first load can be seen; load is then
    // called by hand. The stored pin and tempo must not show until that call.
    ToolsScreen hub(scope);
    EXPECT_FALSE(hub.isLoaded());
    EXPECT_EQ(hub.findChild<QWidget*>(QStringLiteral("toolsHub.pinned")), nullptr);
    for (ToolTile* tile : hub.findChildren<ToolTile*>())
        EXPECT_FALSE(tile->parts().status.has_value()) << tile->parts().toolId.toStdString();
    // The sections and status lines are in place when load returns, so no settling is needed
    // before the checks.
    hub.load();
    EXPECT_NE(hub.findChild<QWidget*>(QStringLiteral("toolsHub.pinned")), nullptr);
    EXPECT_EQ(hub.findChild<ToolTile*>(QStringLiteral("toolTile.metronome"))->parts().status, QStringLiteral("96 BPM"));
}

TEST_F(ToolsHubTest, SearchTable)
{
    ToolsScreen* hub = openHub();
    struct Case {
        QString query;
        QStringList ids; // empty: the bench shows
        QString header;
    };
    // Queries are trimmed and ignore case, so " TUNE " finds two tools. The header takes the
    // singular for one result, and a query of spaces counts as none, which brings the bench back.
    const QList<Case> cases{
        {" TUNE ", {"tuner", "metronome"}, "2 tools"},
        {"ear", {"tuner", "earTraining"}, "2 tools"},
        {"key", {"chords", "circleOfFifths", "capo"}, "3 tools"},
        {"hum", {"humCapture"}, "1 tool"},
        {"   ", {}, {}},
    };
    for (const Case& c : cases) {
        type(hub, c.query);
        if (c.ids.isEmpty()) {
            EXPECT_NE(hub->findChild<QWidget*>(QStringLiteral("toolsHub.bench")), nullptr);
            // With the bench showing there are no results or header to check.
            continue;
        }
        EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.results")), c.ids) << c.query.toStdString();
        // However few they are, the cards keep their own height and stand together, the room left
        // below them.
        QList<ToolTile*> cards = hub->findChild<QWidget*>(QStringLiteral("toolsHub.results"))->findChildren<ToolTile*>();
        // Sorted top to bottom, since the gap check below compares each card with the one before
        // it.
        std::sort(cards.begin(), cards.end(), [](ToolTile* a, ToolTile* b) { return a->y() < b->y(); });
        for (qsizetype i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(cards[i]->height(), cards[i]->sizeHint().height()) << c.query.toStdString() << " " << i;
            if (i > 0) {
                // QRect::bottom is the last row inside the card, hence the extra 1: a card at y 0
                // with height 60 has its bottom at 59, and the next one at 68 gives 68 - 59 - 1 =
                // 8.
                EXPECT_EQ(cards[i]->y() - cards[i - 1]->geometry().bottom() - 1, 8) << c.query.toStdString() << " " << i;
            }
        }
        auto* header = hub->findChild<QWidget*>(QStringLiteral("toolsHub.results.header"));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("sectionLabel.title"))->text(), c.header.toUpper());
    }
    // A single letter is enough to search, and this one matches all 15 tools, so the results have
    // no limit below that.
    type(hub, QStringLiteral("e"));
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.results")).size(), 15);
    // The message quotes the trimmed query, without the leading space.
    type(hub, QStringLiteral(" zzz"));
    EXPECT_EQ(labelText(hub, QStringLiteral("toolsHub.noMatchText")), QStringLiteral("No tool matches “zzz”."));
}

TEST_F(ToolsHubTest, RecentToolsLeadTheirFamilies)
{
    // The unknown "nope" must leave no tile in the recent section.
    await(scope.prefs->setStringList(kToolsRecentKey,
        {QStringLiteral("capo"), QStringLiteral("tuner"), QStringLiteral("rhymes"), QStringLiteral("nope")}));
    ToolsScreen* hub = openHub();
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.recent")),
        (QStringList{QStringLiteral("capo*"), QStringLiteral("tuner*"), QStringLiteral("rhymes*")}));
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.family.tuneTime")),
        (QStringList{QStringLiteral("tuner"), QStringLiteral("metronome")}));
    // capo moves to the front of its family and takes the full tile, while chords, which leads by
    // default, becomes compact. The rest keep their registry order.
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.family.chordsKeys")),
        (QStringList{QStringLiteral("capo"), QStringLiteral("chords*"), QStringLiteral("circleOfFifths*")}));
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.family.write")).value(0), QStringLiteral("rhymes"));
    // No voice tool was used, so that family keeps its default leader.
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.family.voice")).value(0), QStringLiteral("warmup"));
}

TEST_F(ToolsHubTest, PinThroughThePreviewThenReloadOnDismissal)
{
    // Five entries against the four places of the section: chords waits outside until capo is
    // pinned and leaves the list.
    await(scope.prefs->setStringList(kToolsRecentKey,
        {QStringLiteral("capo"), QStringLiteral("tuner"), QStringLiteral("rhymes"), QStringLiteral("lyrics"),
            QStringLiteral("chords")}));
    ToolsScreen* hub = openHub();
    // Searched inside the recent section because capo also has a tile in its family, under the
    // same object name.
    auto* capo = hub->findChild<QWidget*>(QStringLiteral("toolsHub.recent"))->findChild<ToolTile*>(
        QStringLiteral("toolTile.capo"));
    // A long press: the button stays down while the manual clock moves 500 ms, and this opens the
    // preview instead of the tool.
    QTest::mousePress(capo, Qt::LeftButton, {}, capo->rect().center());
    clock.advance(500);
    QTest::mouseRelease(capo, Qt::LeftButton, {}, capo->rect().center());
    settle();
    auto* sheet = window.findChild<ToolPreview*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->pinButton()->text(), QStringLiteral("Pin"));
    EXPECT_TRUE(sheet->pinButton()->isEnabled());
    QTest::mouseClick(sheet->pinButton(), Qt::LeftButton);
    // The click does not wait for the pin to be written, so the write is flushed before the sheet
    // and the file are checked.
    flushPreferences();
    settle();
    EXPECT_EQ(sheet->pinned(), true);
    EXPECT_EQ(sheet->pinButton()->text(), QStringLiteral("Unpin"));
    EXPECT_EQ(sheet->pinButton()->iconName(), QStringLiteral("star"));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(storedList(kToolsPinnedKey), QStringList{QStringLiteral("capo")});
    // Not yet reloaded while the sheet is open.
    EXPECT_EQ(hub->findChild<QWidget*>(QStringLiteral("toolsHub.pinned")), nullptr);

    // Escape goes to the widget with the focus, as a real key would, or to the sheet when nothing
    // has it.
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(window.findChild<ToolPreview*>(), nullptr);
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.pinned")), QStringList{QStringLiteral("capo*")});
    // Pinned tools are left out of the recent section, so capo is gone from it and chords fills
    // the free fourth place.
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.recent")),
        (QStringList{QStringLiteral("tuner*"), QStringLiteral("rhymes*"), QStringLiteral("lyrics*"),
            QStringLiteral("chords*")}));
    // Dismissal recorded no use.
    EXPECT_EQ(storedList(kToolsRecentKey).value(0), QStringLiteral("capo"));
    EXPECT_TRUE(storedList(kToolsUsedKey).isEmpty());
}

TEST_F(ToolsHubTest, OpenFromPreviewOpensTheToolAndReloadsWhenItCloses)
{
    scope.appRoutes.toolScreens.insert(
        QStringLiteral("metronome"), [](QWidget* parent) { return new QLabel(QStringLiteral("metro"), parent); });
    ToolsScreen* hub = openHub();
    auto* tile = hub->findChild<ToolTile*>(QStringLiteral("toolTile.metronome"));
    // A context menu request is the second way to the preview, beside the long press. The event is
    // sent straight to the tile, with its position in both local and global coordinates.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, tile->rect().center(), tile->mapToGlobal(tile->rect().center()));
    QCoreApplication::sendEvent(tile, &menu);
    settle();
    auto* sheet = window.findChild<ToolPreview*>();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->openButton(), Qt::LeftButton);
    settle();
    // Opened from the hub, a tool is a page named "tool." plus its id, not the "toolSheet" that
    // the chips open.
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("tool.metronome"));
    flushPreferences();
    EXPECT_EQ(storedList(kToolsRecentKey), QStringList{QStringLiteral("metronome")});
    navigator->pop();
    settle();
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.recent")), QStringList{QStringLiteral("metronome*")});
    // The reload after the pop puts the tool just used in the lead. Both tiles stay full size, as
    // the family has two tools.
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.family.tuneTime")),
        (QStringList{QStringLiteral("metronome"), QStringLiteral("tuner")}));
}

// Back from a tool, "Pick up again" appears above the families; the tiles the user aims at
// next stay where they were on screen, and scrolling up shows the new section.
TEST_F(ToolsHubTest, ASectionThatAppearsOnReturnFromAToolMovesNoTile)
{
    scope.appRoutes.toolScreens.insert(
        QStringLiteral("tuner"), [](QWidget* parent) { return new QLabel(QStringLiteral("tuner"), parent); });
    ToolsScreen* hub = openHub();
    // The test means nothing if the section is already there, so it stops here in that case.
    ASSERT_EQ(hub->findChild<QWidget*>(QStringLiteral("toolsHub.recent")), nullptr);
    // Measures in window coordinates, which take in the scroll offset, so equal points mean that
    // the tile did not move on screen. The tile is looked up anew on each call, so a hub that
    // rebuilt its tiles on reload is measured correctly too.
    auto tileAt = [this, hub](const QString& family, const QString& id) {
        auto* tile = hub->findChild<QWidget*>(QStringLiteral("toolsHub.family.") + family)->findChild<ToolTile*>(id);
        return tile ? tile->mapTo(&window, QPoint(0, 0)) : QPoint(-1, -1);
    };
    const QPoint metronome = tileAt(QStringLiteral("tuneTime"), QStringLiteral("toolTile.metronome"));
    const QPoint chords = tileAt(QStringLiteral("chordsKeys"), QStringLiteral("toolTile.chords"));
    auto* tuner = hub->findChild<ToolTile*>(QStringLiteral("toolTile.tuner"));
    QTest::mouseClick(tuner, Qt::LeftButton, {}, tuner->rect().center());
    settle();
    ASSERT_EQ(navigator->top()->name(), QStringLiteral("tool.tuner"));
    // The use must be stored before the pop, because the reload that follows reads the recent list
    // from the preferences.
    flushPreferences();
    navigator->pop();
    settle();
    ASSERT_EQ(tilesIn(hub, QStringLiteral("toolsHub.recent")), QStringList{QStringLiteral("tuner*")});
    EXPECT_EQ(tileAt(QStringLiteral("tuneTime"), QStringLiteral("toolTile.metronome")), metronome);
    EXPECT_EQ(tileAt(QStringLiteral("chordsKeys"), QStringLiteral("toolTile.chords")), chords);

    auto* scroll = hub->findChild<QScrollArea*>(QStringLiteral("toolsHub.scroll"));
    // The new section lies above the place the hub kept on return, so the view is scrolled to the
    // top to reach it.
    scroll->verticalScrollBar()->setValue(0);
    settle();
    QWidget* recent = hub->findChild<QWidget*>(QStringLiteral("toolsHub.recent"));
    EXPECT_GE(recent->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0) << "the new section is there above them";
}

TEST_F(ToolsHubTest, GearPushesTheSettingsRoute)
{
    ToolsScreen* hub = openHub();
    auto* gear = hub->findChild<QAbstractButton*>(QStringLiteral("toolsHub.settings"));
    QTest::mouseClick(gear, Qt::LeftButton);
    settle();
    // With no settings route set, the click still pushes a page.
    EXPECT_EQ(navigator->depth(), 2);
    // Set after the hub was built: the route is looked up at the click, not when the screen is
    // made.
    scope.appRoutes.settings = [] { return new QLabel(QStringLiteral("settings")); };
    QTest::mouseClick(gear, Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("settings"));
}

TEST_F(ToolsHubTest, ReloadsWhenTheShellShowsTheToolsSpace)
{
    // Starts away from the tools tab, so that setting index 3 later is a real change.
    ShellState::instance().setTabIndex(0);
    ToolsScreen* hub = openHub();
    await(scope.prefs->setStringList(kToolsPinnedKey, {QStringLiteral("strumming")}));
    // Moving to another tab must not reload the hub, so the new pin stays out of sight until index
    // 3.
    ShellState::instance().setTabIndex(2);
    EXPECT_EQ(hub->findChild<QWidget*>(QStringLiteral("toolsHub.pinned")), nullptr);
    ShellState::instance().setTabIndex(3);
    EXPECT_EQ(tilesIn(hub, QStringLiteral("toolsHub.pinned")), QStringList{QStringLiteral("strumming*")});
    // The shell state is a singleton, so the index is put back for the tests that follow.
    ShellState::instance().setTabIndex(0);
}

TEST_F(ToolsHubTest, TilesEnterAfterTheirDelayOnTheClock)
{
    // Entrance delays apply with reduced motion off; the fixture's clock then decides when a tile
    // appears, so no real time passes.
    setReducedMotion(false);
    const QList<int> delays{0, 30, 60, 90, 120, 150, 180, 180};
    QList<ToolTile*> tiles;
    for (int delay : delays)
        tiles << new ToolTile({.toolId = QStringLiteral("tuner"), .compact = true, .appearDelayMs = delay});
    // A delay of 0 shows the tile at once and at full opacity, without waiting for the clock.
    EXPECT_TRUE(tiles[0]->isShown());
    EXPECT_EQ(tiles[0]->opacity(), 1.0);
    EXPECT_FALSE(tiles[1]->isShown());
    clock.advance(30);
    EXPECT_TRUE(tiles[1]->isShown());
    EXPECT_FALSE(tiles[2]->isShown());
    // 30 + 150 = 180 ms, exactly the longest delay, so a tile is due at its delay and not after
    // it.
    clock.advance(150);
    for (ToolTile* tile : tiles)
        EXPECT_TRUE(tile->isShown());
    // The tiles have no parent to delete them.
    qDeleteAll(tiles);
    // With reduced motion on, a tile is shown at full opacity at once, whatever its delay. The
    // setting is also left on for later tests.
    setReducedMotion(true);
    ToolTile reduced({.toolId = QStringLiteral("tuner"), .compact = true, .appearDelayMs = 150});
    EXPECT_TRUE(reduced.isShown());
    EXPECT_EQ(reduced.opacity(), 1.0);
}

TEST_F(ToolsHubTest, CompactTitleWrapsToTwoLinesThenElides)
{
    ToolTile tile({.toolId = QStringLiteral("tuner"),
        .title = QStringLiteral("A very long short title that keeps on going well past two lines"), .compact = true});
    // The width decides where the title breaks, so the size is set before the lines are read; the
    // tile need not be shown.
    tile.resize(120, 104);
    const QStringList lines = tile.titleLines();
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the ellipsis: text that doesn't fit on the second line is cut there, and no third
    // line is added.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    ToolTile shortOne({.toolId = QStringLiteral("tuner"), .title = QStringLiteral("Ear"), .compact = true});
    shortOne.resize(120, 104);
    EXPECT_EQ(shortOne.titleLines(), QStringList{QStringLiteral("Ear")});
}

TEST_F(ToolsHubTest, KeyboardActivatesOnlyTheFocusedTile)
{
    // Declared before the tile, whose onTap holds a reference to it.
    int taps = 0;
    ToolTile tile({.toolId = QStringLiteral("tuner"), .title = QStringLiteral("Tuner"),
        .subtitle = QStringLiteral("Tune by ear with your mic"), .onTap = [&taps] { ++taps; }});
    // The accessible name joins title and subtitle with a full stop, so a screen reader pauses
    // between them.
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Tuner. Tune by ear with your mic"));
    QTest::keyClick(&tile, Qt::Key_Return);
    QTest::keyClick(&tile, Qt::Key_Space);
    QTest::keyClick(&tile, Qt::Key_A);
    // Return and Space each activate the tile once, and the letter does nothing.
    EXPECT_EQ(taps, 2);
}

TEST_F(ToolsHubTest, GridRowsFollowTheTextScale)
{
    // Set before the hub is opened, so the grid is laid out with the larger text from the start.
    setTextScaleFactor(1.25);
    await(scope.prefs->setStringList(kToolsPinnedKey, {QStringLiteral("capo")}));
    ToolsScreen* hub = openHub();
    auto* grid = hub->findChild<QWidget*>(QStringLiteral("toolsHub.pinned"))->findChild<CompactToolGrid*>();
    // 104 * 1.25 = 130: the row height grows with the text, while the width stays within the
    // grid's maximum.
    EXPECT_EQ(grid->findChild<ToolTile*>()->height(), 130);
    EXPECT_LE(grid->findChild<ToolTile*>()->width(), CompactToolGrid::kMaxTileWidth);
    // The factor is not tied to this hub, so it is set back for the tests that follow.
    setTextScaleFactor(0);
}

} // namespace
