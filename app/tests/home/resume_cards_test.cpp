/*
 * Checks the two Home cards that lead back to earlier work: the rows that resume a song, demo or
 * setlist, and the latest recording with its play button. Tests fill the stores through the
 * fixture, call load() so the controllers see the records, and only then build the card. The last
 * place is saved in the preferences before the card that reads it is built, and recordings are
 * real files in the audio folder because the card depends on them being there.
 */
#include "home_fixture.h"

#include "features/home/jump_back_in.h"
#include "features/home/latest_capture.h"
#include "kit/furniture/last_location.h"
#include "models/song.h"
#include "support/await.h"

#include <QFile>
#include <QThreadPool>

// Jump back in and Latest recording over a small library.
namespace {

class ResumeCardsTest : public HomeTest
{
protected:
    // Saves over the previous place under a fixed label; songId is given for the stage view, whose
    // own id is that of a setlist.
    void remember(const QString& kind, const QString& id, std::optional<QString> songId = std::nullopt)
    {
        await(LastLocation::save(scope->prefs, id, kind, QStringLiteral("t"), songId));
    }
    // Pairs captions and titles by position, giving strings such as "CONTINUE RECORDING: Demo B".
    // A missing title comes out as empty text through value(), so the comparison fails instead of
    // the index going out of range.
    QStringList rows(const JumpBackIn* card) const
    {
        const QStringList captions = textsOf(card, QStringLiteral("jumpBackIn.caption"));
        const QStringList titles = textsOf(card, QStringLiteral("jumpBackIn.title"));
        QStringList out;
        for (int i = 0; i < captions.size(); ++i)
            out << captions.at(i) + QStringLiteral(": ") + titles.value(i);
        return out;
    }
};

TEST_F(ResumeCardsTest, RowsFollowTheLastPlaceAndLeaveOutWhatItRepeats)
{
    const QString finished = addSong({.title = QStringLiteral("Done deal"), .body = QStringLiteral("x"), .finished = true});
    const QString open = addSong({.title = QStringLiteral("  Half a song "), .body = QStringLiteral("x")});
    // Demo B is offered because it is the newest unfinished demo: Demo A is a day older, and the
    // still newer "Demo done" is finished.
    const QString demo = addDemo({.title = QStringLiteral("Demo B"), .updatedAt = at(2026, 3, 9)});
    addDemo({.title = QStringLiteral("Demo A"), .updatedAt = at(2026, 3, 8)});
    addDemo({.title = QStringLiteral("Demo done"), .finished = true, .updatedAt = at(2026, 3, 10)});
    const QString gig = addGig({.name = QStringLiteral("Friday"), .date = at(2026, 3, 13, 20)});
    load();

    struct Case {
        const char* kind;
        QString id;
        QStringList expected;
    };
    // The last place comes first and takes the place of the general row for the same thing, so the
    // demo or the setlist is listed once. A finished song and an unknown kind add no row, and the
    // open song's title is shown trimmed.
    const Case cases[] = {
        {"none", {}, {"CONTINUE RECORDING: Demo B", "CONTINUE THE SETLIST: Friday"}},
        {"song", finished, {"CONTINUE RECORDING: Demo B", "CONTINUE THE SETLIST: Friday"}},
        {"song", open, {"CONTINUE WRITING: Half a song", "CONTINUE RECORDING: Demo B", "CONTINUE THE SETLIST: Friday"}},
        {"demo", demo, {"CONTINUE IN THE STUDIO: Demo B", "CONTINUE THE SETLIST: Friday"}},
        {"setlist", gig, {"BACK TO THE SETLIST: Friday", "CONTINUE RECORDING: Demo B"}},
        {"unknown", gig, {"CONTINUE RECORDING: Demo B", "CONTINUE THE SETLIST: Friday"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (QLatin1String(c.kind) == QLatin1String("none"))
            scope->prefs.remove(LastLocation::preferenceKey());
        else
            remember(QString::fromLatin1(c.kind), c.id);
        // Built anew for each case, after the place is saved, so that it reads that place.
        JumpBackIn card(*scope);
        EXPECT_EQ(rows(&card), c.expected);
    }
}

TEST_F(ResumeCardsTest, BackOnStageWithoutItsSetlistOpensOnlyTheStageView)
{
    const QString song = addLibrarySong({.title = QStringLiteral("Hey Jude")});
    load();
    // No setlist with this id exists, so the row has to fall back on the song id saved beside it.
    remember(QStringLiteral("stage"), QStringLiteral("gone-setlist"), song);
    auto* card = host(new JumpBackIn(*scope));
    EXPECT_EQ(rows(card), QStringList{"BACK ON STAGE: Hey Jude"});
    clickOn(card, QStringLiteral("jumpBackIn.row.0"));
    // The stage view gets the song with no setlist, and the page list below shows that no setlist
    // page was opened along with it.
    EXPECT_EQ(opened, QStringList{"stageView Hey Jude <none> 0 0"});
    EXPECT_EQ(pages(), QStringList{"stageView"});
}

TEST_F(ResumeCardsTest, TheSetlistRowOffersTheEarliestGigAheadElseOneHalfPlayed)
{
    // Five items of which the first played are marked: rows(2) is a half-played setlist, rows(5)
    // one played to the end.
    const auto rows = [](int played) {
        QList<SetlistItem> items;
        for (int i = 0; i < 5; ++i)
            items << SetlistItem{.songId = QStringLiteral("s%1").arg(i), .played = i < played};
        return items;
    };
    struct Case {
        const char* name;
        QList<Setlist> gigs;
        QString expected; // "" for no row
    };
    // On 10 March the 18:00 gig comes before the 20:00 one, and the gig on the 11th is skipped as
    // finished. A gig at 23:00 the day before is already past, so the undated setlist with 2 of 5
    // played is offered; with 5 of 5 there is nothing to resume.
    const Case cases[] = {
        {"earliest today",
            {{.name = QStringLiteral("Late"), .date = at(2026, 3, 10, 20)},
                {.name = QStringLiteral("Early"), .date = at(2026, 3, 10, 18)},
                {.name = QStringLiteral("Done"), .date = at(2026, 3, 11, 18), .finished = true}},
            QStringLiteral("Early")},
        {"yesterday is past, a half-played one is offered",
            {{.name = QStringLiteral("Past"), .date = at(2026, 3, 9, 23)},
                {.name = QStringLiteral("Half"), .items = rows(2)}},
            QStringLiteral("Half")},
        {"all played", {{.name = QStringLiteral("Full"), .items = rows(5)}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setRecords replaces what the previous case stored, and load() brings the new list into
        // the controllers before resumeRows reads them.
        scope->setlistStore.setRecords(c.gigs);
        load();
        const QList<ResumeRow> found = resumeRows(*scope, std::nullopt, clock.now());
        // No songs or demos are stored, so the last row, if there is one, is the setlist's.
        EXPECT_EQ(found.isEmpty() ? QString() : found.last().title, c.expected);
    }
}

TEST_F(ResumeCardsTest, NothingToResumeTakesNoRoom)
{
    load();
    auto* card = host(new JumpBackIn(*scope));
    EXPECT_TRUE(card->isEmpty());
}

class LatestCaptureTest : public HomeTest
{
protected:
    // Writes a file of just the four bytes "RIFF", which is enough to exist but not to play, and
    // returns the name for use in an attachment.
    QString recording(const QString& name)
    {
        const QString path = await(scope->audio.resolve(name));
        QFile file(path);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        return name;
    }
    static AudioAttachment take(const QString& file, const QString& label, const LocalDateTime& made)
    {
        return {.createdAt = made, .fileName = file, .durationMs = 1000, .label = label};
    }
};

TEST_F(LatestCaptureTest, ShowsTheLastRecordingOfTheNewestSongWithOne)
{
    // This take was made after all the others, but its song was last updated on 1 February, so the
    // song updated on 9 March wins.
    addSong({.title = QStringLiteral("Older"),
        .attachments = {take(recording("late.wav"), QStringLiteral("Made later"), at(2026, 3, 10))},
        .updatedAt = at(2026, 2, 1)});
    // The last of the three attachments is shown. Its label is only spaces, so the title falls
    // back to "Latest recording", and "yesterday" comes from the song's update on 9 March, not
    // from the take's own date of 3 January.
    addSong({.title = QStringLiteral("Newest"),
        .attachments = {take(recording("a.wav"), QStringLiteral("One"), at(2026, 1, 1)),
            take(recording("b.wav"), QStringLiteral("Two"), at(2026, 1, 2)),
            take(recording("c.wav"), QStringLiteral("  "), at(2026, 1, 3))},
        .updatedAt = at(2026, 3, 9, 19)});
    load();
    auto* card = host(new LatestCapture(*scope));
    settle();
    ASSERT_FALSE(card->isEmpty());
    EXPECT_EQ(textsOf(card, QStringLiteral("latestCapture.title")), QStringList{"Latest recording"});
    EXPECT_EQ(textsOf(card, QStringLiteral("latestCapture.subtitle")), QStringList{"Newest · yesterday"});
    clickOn(card, QStringLiteral("latestCapture.title"));
    EXPECT_EQ(opened, QStringList{"songEditor Newest"});
}

TEST_F(LatestCaptureTest, AMissingOrUnsafeFileHidesTheCard)
{
    // The first name has no file behind it and the second points above the audio folder; either
    // way the card stays empty.
    for (const char* file : {"missing.wav", "../outside.wav"}) {
        const QString name = QString::fromLatin1(file);
        SCOPED_TRACE(name.toStdString());
        scope->noteStore.setRecords({{.title = QStringLiteral("S"), .attachments = {take(name, {}, at(2026, 3, 1))}}});
        load();
        auto card = std::make_unique<LatestCapture>(*scope);
        settle();
        EXPECT_TRUE(card->isEmpty());
    }
}

TEST_F(LatestCaptureTest, AFileThatCannotPlayLeavesTheButtonOnPlay)
{
    // The file exists, so the card is shown, but its four bytes hold no sound, so the failure
    // comes only after Play is clicked.
    addSong({.title = QStringLiteral("Broken"), .attachments = {take(recording("broken.wav"), {}, at(2026, 3, 1))}});
    load();
    auto* card = host(new LatestCapture(*scope));
    settle();
    ASSERT_FALSE(card->isEmpty());
    clickOn(card, QStringLiteral("latestCapture.play"));
    // The file is opened on a worker; its failure comes back once the pool is idle.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_FALSE(card->isPlaying());
    auto* play = card->findChild<QWidget*>(QStringLiteral("latestCapture.play"));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->toolTip().contains(QStringLiteral("Play")));
}

TEST(RecordingAge, CountsElapsedDaysThenNamesTheMonth)
{
    const LocalDateTime now = *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 19, .minute = 30});
    struct Case {
        qint64 secondsAgo;
        const char* expected;
    };
    // Age is counted in full spans of 86400 seconds, so 86399 is still today and one second more
    // is yesterday. A time in the future also reads as today. From 30 days on the month is named:
    // 30 days before 10 March 2026 is 8 February 2026, and 400 days before is 3 February 2025.
    const Case cases[] = {
        {-3600, "today"},
        {0, "today"},
        {86399, "today"},
        {86400, "yesterday"},
        {29 * 86400, "29 days ago"},
        {30 * 86400, "February 2026"},
        {400 * 86400, "February 2025"},
    };
    // The sign is turned round, so -3600 gives a time one hour after now.
    for (const Case& c : cases)
        EXPECT_EQ(recordingAge(now.addSeconds(-c.secondsAgo), now), QString::fromUtf8(c.expected)) << c.secondsAgo;
}

} // namespace
