/*
 * Checks a list tile from outside, through mouse and key events and through its child widgets:
 * which input reaches the clicked signal as the tile becomes clickable and then disabled, and how
 * its trailing mark and its labels follow later changes.
 */
#include "ui_fixture.h"

#include "kit/ui/circular_progress.h"
#include "kit/ui/list_tile.h"

#include <QSignalSpy>
#include <QTest>

TEST_F(UiTest, AListTileIsClickedOnlyWhenClickableAndEnabled)
{
    auto* tile = new ListTile(QStringLiteral("backup"), QStringLiteral("Back up now"), {}, ListTileTrailing::chevron,
        firstPage);
    tile->setGeometry(0, 0, 400, 64);
    tile->show();
    QSignalSpy clicks(tile, &ListTile::clicked);
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0) << "not clickable yet";
    tile->setClickable(true);
    QTest::mouseClick(tile, Qt::LeftButton);
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Return);
    // The spy's count runs through the whole test: one click from the mouse and one from Return.
    // The click made before setClickable() is not delivered late.
    EXPECT_EQ(clicks.count(), 2);
    tile->setEnabled(false);
    QTest::mouseClick(tile, Qt::LeftButton);
    QTest::keyClick(tile, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(UiTest, AListTileSwapsItsTrailingMarkAndNamesItsTexts)
{
    auto* tile = new ListTile(QStringLiteral("backup"), QStringLiteral("Back up now"),
        QStringLiteral("No backup from this device yet"), ListTileTrailing::progress, firstPage);
    tile->setObjectName(QStringLiteral("cloudTiles.backUpNow"));
    tile->show();
    EXPECT_EQ(tile->findChildren<CircularProgress*>().size(), 1);
    tile->setTrailing(ListTileTrailing::none);
    settle();
    EXPECT_TRUE(tile->findChildren<CircularProgress*>().isEmpty());
    // The label's name is the tile's own name with ".subtitle" added, although the tile was named
    // only after it was constructed.
    auto* subtitle = tile->findChild<QLabel*>(QStringLiteral("cloudTiles.backUpNow.subtitle"));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->text(), QStringLiteral("No backup from this device yet"));
    EXPECT_TRUE(richLabels(tile).isEmpty());
}
