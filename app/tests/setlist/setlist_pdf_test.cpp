/*
 * Checks the PDF of a setlist in its two modes, the running order alone and the songbook that adds
 * the songs' lyrics. The documents are built for real and then read back as bytes: two helpers
 * count page objects and collect font names with regular expressions. A separate test looks at the
 * job that gathers the setlist and its songs. The last one points the process-wide asset root at a
 * folder with a font missing and must put it back.
 */
#include "features/setlist/setlist_pdf.h"

#include "core/assets.h"
#include "support/await.h"

#include "export_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace exporttest;

// Pages and embedded fonts as the document's own objects name them.
int pageCount(const QByteArray& pdf)
{
    // Latin-1 maps every byte to one character, so binary streams pass through unharmed. The word
    // boundary keeps the page tree's /Pages from counting. The page objects must stand
    // uncompressed in the file for this to find them.
    int pages = 0;
    for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)")).globalMatch(QString::fromLatin1(pdf));
         it.hasNext(); it.next())
        ++pages;
    return pages;
}

QStringList fontNames(const QByteArray& pdf)
{
    QStringList names;
    // A subset font carries six capitals and a plus before its name. "ABCDEF+NotoSans-Bold" is
    // captured as "NotoSans-Bold", so the random-looking prefix cannot upset the comparison.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("/BaseFont\\s*/(?:[A-Z]{6}\\+)?([A-Za-z0-9-]+)")).globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names << name;
    }
    // Sorted, so the result does not depend on the order in which the fonts were written.
    names.sort();
    return names;
}

TEST(SetlistPdf, RunningOrderIsOneA4PageAndSongbookAddsOnePagePerFoundSong)
{
    const QByteArray running = await(buildSetlistPdf(friday(), fridayLibrary().lookup(), SetlistPdfMode::runningOrder));
    ASSERT_TRUE(running.startsWith("%PDF-"));
    EXPECT_EQ(pageCount(running), 1);
    // A4 is 595 by 842 points. The pattern accepts the numbers with or without zero decimals.
    EXPECT_TRUE(QString::fromLatin1(running).contains(QRegularExpression(QStringLiteral("/MediaBox \\[0 0 595(\\.0+)? 842(\\.0+)?\\]"))));
    EXPECT_EQ(fontNames(running), (QStringList{QStringLiteral("NotoSans-Bold"), QStringLiteral("NotoSans-Regular")}));

    const QByteArray book = await(buildSetlistPdf(friday(), fridayLibrary().lookup(), SetlistPdfMode::songbook));
    // One page of running order and one for each of the two songs found.
    EXPECT_EQ(pageCount(book), 3) << "the missing song makes no page";
    EXPECT_EQ(fontNames(book), (QStringList{QStringLiteral("NotoSans-Bold"), QStringLiteral("NotoSans-Regular")}));
}

TEST(SetlistPdf, JobCopiesOnlyTheSongsTheRowsFind)
{
    Library library = fridayLibrary();
    library.add(Song{.id = QStringLiteral("unused")});
    // A row without an id is looked up under the empty string, so this song is found by the bare
    // SetlistItem added below.
    library.add(Song{.id = QString(), .title = QStringLiteral("keyed by the empty id")});
    Setlist s = friday();
    // The second row for s1 must not add a second copy, as the job keeps its songs by id.
    s.items << SetlistItem{} << songRow(QStringLiteral("s1"));
    const SetlistPdfJob job = setlistPdfJob(s, library.lookup(), SetlistPdfMode::songbook);
    EXPECT_EQ(job.setlist, s);
    QStringList ids = job.songs.keys();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QString(), QStringLiteral("s1"), QStringLiteral("s2")}));
    EXPECT_EQ(job.songs.value(QStringLiteral("s1")), hallelujahRoad());
}

TEST(SetlistPdf, LongSetsAndLyricsOfAnyShapeFlowOverPages)
{
    Library library;
    Setlist s{.name = QString(300, u'N')};
    // Four kinds of lyrics take turns, 15 songs each. One song in three has a 250-character second
    // text and one in seven is followed by a long note, so wrapping is also tried in the running
    // order.
    for (int i = 0; i < 60; ++i) {
        const QString id = QString::number(i);
        QString lyrics;
        switch (i % 4) {
        case 0: lyrics = (QStringLiteral("[G]la la [C]la [Am]laaa\n")).repeated(120); break;
        // A word of 20000 letters offers no place to wrap and has to be cut. Bare carriage returns
        // and unpaired brackets follow it.
        case 1: lyrics = QString(20000, u'w') + QStringLiteral(" [D]end\r\rlone CR ]]] [[[ [Verse"); break;
        case 2: lyrics = QStringLiteral("plain line without chords\n").repeated(90); break;
        case 3: lyrics = QStringLiteral("\n \n\t\n"); break; // blank: the notice
        }
        library.add(Song{.id = id, .title = QString(i == 1 ? 400 : 10, u'T'), .artist = QStringLiteral("A"), .lyrics = lyrics,
                         .bpm = 100, .songKey = QStringLiteral("G"), .durationSec = 200});
        s.items << songRow(id, i % 3 == 0 ? QString(250, u'c') : QString());
        if (i % 7 == 0)
            s.items << noteRow(QString(500, u'n'));
    }
    const QByteArray running = await(buildSetlistPdf(s, library.lookup(), SetlistPdfMode::runningOrder));
    EXPECT_GE(pageCount(running), 2);
    const QByteArray book = await(buildSetlistPdf(s, library.lookup(), SetlistPdfMode::songbook));
    // The book holds the running order, at least one page for each of the 60 songs, blank ones
    // included, and at least 30 pages on which long lyrics continue.
    EXPECT_GE(pageCount(book), pageCount(running) + 60 + 15 * 2) << "long songs continue on further pages";
}

TEST(SetlistPdf, MissingFontFailsNamingTheFileAndMakesNoDocument)
{
    // The root is shared by the whole process, so it is kept here for restoring. The assertions
    // that can leave the test early come before it is changed.
    const QString assets = assetRoot();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("fonts")));
    ASSERT_TRUE(QFile::copy(assets + QStringLiteral("/fonts/NotoSans-Regular.ttf"),
                            elsewhere.filePath(QStringLiteral("fonts/NotoSans-Regular.ttf"))));
    setAssetRoot(elsewhere.path());
    try {
        await(buildSetlistPdf(friday(), fridayLibrary().lookup(), SetlistPdfMode::runningOrder));
        // This records the failure without leaving the test, so the asset root is still restored
        // below.
        ADD_FAILURE() << "built without the bold face";
    } catch (const SetlistPdfError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(elsewhere.filePath(QStringLiteral("fonts/NotoSans-Bold.ttf"))))
            << e.what();
    }
    setAssetRoot(assets);
}

} // namespace
