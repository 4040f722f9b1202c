/*
 * Tests the sheet that keeps live notes and recordings for one song's row in a gig. The fixture
 * builds a gig with two songs and routes livePerformance to the real sheet, which is opened by gig
 * id and row index. Tests type, add or delete through the sheet's named widgets and read the
 * result from the controller's row, not from the widgets alone. Notes wait for a 900 ms delay or
 * for closing; files pass through the audio store, so their results are polled.
 */
#include "stage_view_fixture.h"

#include "features/notes/ui/audio_player_tile.h"
#include "features/setlist/screens/live_performance_sheet.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

class LiveSheet : public StageView
{
protected:
    LiveSheet()
    {
        scope.appRoutes.livePerformance = [this](QWidget* context, const QString& id, int index, const QString& title) {
            fireAndForget(showLivePerformanceSheet(context, scope, id, index, title));
        };
        a = song(QStringLiteral("Harbour Lights"));
        b = song(QStringLiteral("Paper Boats"));
        gig = addGig(QStringLiteral("Friday"), on(3, 14), {row(a), row(b)});
    }
    // The title handed over has to match the row: index 0 is a, and another index is taken as b,
    // so just 0 and 1 make sense here.
    LivePerformanceSheet* openSheet(int index = 0)
    {
        scope.appRoutes.livePerformance(firstPage, gig->id, index, index == 0 ? a->title : b->title);
        settle();
        return find<LivePerformanceSheet>(QStringLiteral("liveSheet"));
    }
    void closeSheet()
    {
        navigator->maybePop();
        settle();
    }
    // A file of exactly bytes (sparse) named name.
    QString audioFile(const QString& name, qint64 bytes)
    {
        const QString path = files.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Four real bytes, then resize() sets the length, so a 70 MB file needs no 70 MB of
        // writing. The checks use EXPECT because ASSERT cannot return from a function with a
        // result.
        file.write("RIFF");
        EXPECT_TRUE(file.resize(bytes));
        return path;
    }
    // Looks the gig up by id on each call, so it shows the current state. The reference points
    // into the controller's setlist: copy the row or recording if it is needed after a change.
    const SetlistItem& rowAt(int index) const { return scope.setlistController->setlistById(gig->id)->items.at(index); }
    int setlistWrites()
    {
        await(scope.setlistController->settleWrites());
        return writes;
    }
    void countWrites()
    {
        QObject::connect(scope.setlistController.get(), &SetlistController::changed, &window, [this] { ++writes; });
    }

    QTemporaryDir files;
    std::shared_ptr<Song> a, b;
    std::shared_ptr<Setlist> gig;
    int writes = 0;
};

TEST_F(LiveSheet, ShowsTheRowAndFollowsTheGigAway)
{
    openSheet();
    EXPECT_EQ(text(QStringLiteral("liveSheet.title")), QStringLiteral("Harbour Lights"));
    EXPECT_EQ(text(QStringLiteral("liveSheet.subtitle")), QStringLiteral("Live at Friday · 14 Mar 2026"));
    EXPECT_TRUE(find(QStringLiteral("liveSheet.empty"))->isVisible());
    // The gig is deleted under the open sheet, which must stay up and say so instead of showing a
    // stale title.
    await(scope.setlistController->deleteSetlist(scope.setlistController->setlistById(gig->id)));
    settle();
    EXPECT_TRUE(find(QStringLiteral("liveSheet.gone"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("liveSheet.title"))->isVisible());
}

TEST_F(LiveSheet, NotesSaveAfterTypingAndOnClosingOnlyToTheirSong)
{
    // Typed and closed at once: stored once, trimmed.
    openSheet();
    countWrites();
    find<QPlainTextEdit>(QStringLiteral("liveSheet.notes"))->setPlainText(QStringLiteral("  Crowd sang along  "));
    // 400 ms is inside the delay, so closing does the save. The 1000 ms after it would let a
    // leftover timer write a second time, which the count of 1 rules out.
    advance(400);
    closeSheet();
    advance(1000);
    EXPECT_EQ(rowAt(0).liveNotes, QStringLiteral("Crowd sang along"));
    EXPECT_EQ(setlistWrites(), 1);

    // Untouched: closing writes nothing.
    openSheet();
    closeSheet();
    advance(1000);
    EXPECT_EQ(setlistWrites(), 1);

    // Typing saves 900 ms after the last key.
    openSheet();
    find<QPlainTextEdit>(QStringLiteral("liveSheet.notes"))->setPlainText(QStringLiteral("Too fast"));
    advance(899);
    EXPECT_EQ(rowAt(0).liveNotes, QStringLiteral("Crowd sang along"));
    advance(1);
    EXPECT_EQ(rowAt(0).liveNotes, QStringLiteral("Too fast"));
    closeSheet();

    // The row moved away while the sheet was open: the notes reach no other song's row.
    openSheet();
    find<QPlainTextEdit>(QStringLiteral("liveSheet.notes"))->setPlainText(QStringLiteral("Wrong row?"));
    // Moves a from row 0 to row 1 while its notes wait to be saved. Row 0 is now b, so saving by
    // index would give b the text. The pending notes are dropped: b stays empty and a keeps "Too
    // fast".
    await(scope.setlistController->reorderItems(scope.setlistController->setlistById(gig->id), 0, 1));
    settle();
    advance(900);
    closeSheet();
    advance(1000);
    EXPECT_EQ(rowAt(0).songId, b->id);
    EXPECT_EQ(rowAt(0).liveNotes, QString());
    EXPECT_EQ(rowAt(1).liveNotes, QStringLiteral("Too fast"));
}

TEST_F(LiveSheet, BigFilesAskFirst)
{
    // The limit is 50 × 1024 × 1024 = 52,428,800 bytes, and a file of exactly that size is added
    // without asking. One byte more asks, with the size still rounded to 50 MB; 70 × 1,048,576
    // gives the last row.
    const struct {
        qint64 bytes;
        const char* asks; // the add button's label, or nothing
    } cases[] = {
        {52'428'800, nullptr},
        {52'428'801, "Add (50 MB)"},
        {73'400'320, "Add (70 MB)"},
    };
    // The cases share one row, so its recordings grow from case to case.
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        openSheet();
        scope.files->queueOpen({audioFile(QStringLiteral("night%1.mp3").arg(c.bytes), c.bytes)});
        find<QAbstractButton>(QStringLiteral("liveSheet.add"))->click();
        settle();
        auto* add = window.findChild<QAbstractButton*>(QStringLiteral("bigFileDialog.add"));
        if (c.asks) {
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(add->text(), QString::fromLatin1(c.asks));
            EXPECT_EQ(text(QStringLiteral("bigFileDialog.title")), QStringLiteral("Big file"));
            add->click();
        } else {
            EXPECT_EQ(add, nullptr);
        }
        ++added;
        ASSERT_TRUE(waitUntil([&] { return rowAt(0).liveRecordings.size() == added; }));
        const AudioAttachment& recording = rowAt(0).liveRecordings.last();
        // The label comes from the song's title, not from the name of the chosen file.
        EXPECT_EQ(recording.label, QStringLiteral("Harbour Lights — live"));
        EXPECT_TRUE(QFile::exists(await(scope.audio->resolve(recording.fileName))));
        closeSheet();
    }
}

TEST_F(LiveSheet, OnlyWavRecordingsOfferTrimming)
{
    // The three files get the same content, so the ending alone decides, and "WAV" in capitals
    // counts too.
    const struct {
        const char* file;
        bool trims;
    } cases[] = {{"desk.WAV", true}, {"phone.wav", true}, {"phone.mp3", false}};
    const QString folder = await(scope.audio->folder());
    for (const auto& c : cases) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        file.close();
        AudioAttachment recording;
        recording.fileName = QString::fromLatin1(c.file);
        recording.label = QString::fromLatin1(c.file);
        await(scope.setlistController->addLiveRecording(scope.setlistController->setlistById(gig->id), 0, recording));
    }
    openSheet();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto& list = rowAt(0).liveRecordings;
        // The id was not set when the recording was added, so it is found by file name first; the
        // tile is named after the id.
        const auto it = std::find_if(list.begin(), list.end(), [&](const AudioAttachment& r) { return r.fileName == QLatin1String(c.file); });
        ASSERT_NE(it, list.end());
        auto* tile = find<AudioPlayerTile>(QStringLiteral("liveSheet.tile.") + it->id);
        ASSERT_NE(tile, nullptr);
        // A tile looks up its file after it is shown, so its state and menu are read once that is
        // done.
        ASSERT_TRUE(waitUntil([tile] { return tile->isResolved(); }));
        EXPECT_FALSE(tile->isMissing());
        EXPECT_EQ(tile->menuValues().contains(QStringLiteral("trim")), c.trims);
    }
}

TEST_F(LiveSheet, DeletingARecordingAsksAndRemovesItsFile)
{
    openSheet();
    scope.files->queueOpen({audioFile(QStringLiteral("desk.wav"), 1000)});
    find<QAbstractButton>(QStringLiteral("liveSheet.add"))->click();
    ASSERT_TRUE(waitUntil([&] { return rowAt(0).liveRecordings.size() == 1; }));
    settle();
    // A copy, since the entry is about to leave the list. The path is resolved now for the same
    // reason: it is needed to see that the file is gone.
    const AudioAttachment recording = rowAt(0).liveRecordings.first();
    const QString path = await(scope.audio->resolve(recording.fileName));
    auto* tile = find<AudioPlayerTile>(QStringLiteral("liveSheet.tile.") + recording.id);
    ASSERT_NE(tile, nullptr);
    // Not awaited, because the dialog it opens is answered further down.
    fireAndForget(tile->runMenuValue(QStringLiteral("delete")));
    settle();
    EXPECT_EQ(text(QStringLiteral("deleteLiveDialog.title")), QStringLiteral("Delete this live recording?"));
    find<QAbstractButton>(QStringLiteral("deleteLiveDialog.delete"))->click();
    // Both must come true: the row loses its entry and the file leaves the disk.
    ASSERT_TRUE(waitUntil([&] { return rowAt(0).liveRecordings.isEmpty() && !QFile::exists(path); }));
}

} // namespace
