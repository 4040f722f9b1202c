/*
 * Shows a song tile for several songs and checks its texts, its object name and its response to a
 * click. Each case pairs a song with the title and subtitle expected from it.
 */
#include "songs_fixture.h"

#include "features/setlist/ui/song_tile.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

TEST_F(SongsTest, SongTileNamesTheSongAndItsArtistAndTempoAndRunsItsTap)
{
    struct Case {
        Song song;
        QString title;
        QString subtitle;
    };
    // Surrounding blanks are trimmed, and a title of blanks alone becomes "Untitled song". The
    // subtitle joins only the parts present: " Dolly " and 112 give "Dolly · 112 BPM", while 90
    // without an artist gives "90 BPM".
    const Case cases[] = {
        {Song{.category = SongCategory::covers, .title = QStringLiteral("  Jolene "), .artist = QStringLiteral(" Dolly "),
             .bpm = 112},
            QStringLiteral("Jolene"), QStringLiteral("Dolly · 112 BPM")},
        {Song{.category = SongCategory::covers, .title = QStringLiteral("   "), .artist = {}, .bpm = {}},
            QStringLiteral("Untitled song"), QString()},
        {Song{.category = SongCategory::covers, .title = QStringLiteral("<b>x</b>"), .artist = {}, .bpm = 90},
            QStringLiteral("<b>x</b>"), QStringLiteral("90 BPM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Declared before the tile, which holds a callback referring to it.
        int taps = 0;
        SongTile tile(c.song, {.onTap = [&] { ++taps; }});
        tile.resize(400, 80);
        tile.show();
        settle();
        EXPECT_EQ(tile.objectName(), QStringLiteral("songTile.") + c.song.id);
        auto* title = tile.findChild<QLabel*>(QStringLiteral("songTile.title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
        // As plain text, a title such as "<b>x</b>" appears as typed instead of turning bold.
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        auto* sub = tile.findChild<QLabel*>(QStringLiteral("songTile.subtitle"));
        EXPECT_EQ(sub ? sub->text() : QString(), c.subtitle) << "no subtitle line when there is nothing to say";
        // The middle of the 400 × 80 tile.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(200, 40));
        EXPECT_EQ(taps, 1);
    }
}
