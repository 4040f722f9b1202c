// First-run sample content: what a fresh library gets, what other libraries keep, the stamping
// of earlier versions' examples, and a failing write.
#include "app/sample_content.h"
#include "models/is_app_seeded.h"
#include "startup_fixture.h"
#include "support/await.h"

#include <stdexcept>

namespace {

// The library is made on demand by seed(), or beforehand by a test that wants records in it. The
// preferences belong to the fixture, so the seed flags outlive a reopen().
class SeedingTest : public TempHomeTest
{
protected:
    void open() { library = std::make_unique<TestLibrary>(home.dataDir(), clock, prefs, true); }
    // A restart: new controllers over the stored records.
    void reopen()
    {
        // Built without loading, so the records can be copied in first. The old library must stay
        // alive until the copies are made; the assignment below then destroys it.
        auto next = std::make_unique<TestLibrary>(home.dataDir(), clock, prefs, false);
        next->noteStore.setRecords(library->noteStore.records());
        next->songStore.setRecords(library->songStore.records());
        next->setlistStore.setRecords(library->setlistStore.records());
        next->demoStore.setRecords(library->demoStore.records());
        library = std::move(next);
        await(library->notes.load());
        await(library->setlists.load());
        await(library->performances.load());
    }
    void seed()
    {
        // A library that the test has prepared is kept; otherwise an empty one is opened and
        // loaded, as on a first run.
        if (!library)
            open();
        await(seedSampleContentIfFirstRun(library->notes, library->performances, prefs, library->setlists));
    }

    ManualClock clock{*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 1, .hour = 10})};
    InMemoryPreferences prefs;
    std::unique_ptr<TestLibrary> library;
};

TEST(SampleTexts, AreExact)
{
    const QString lyrics = samplecontent::welcomeLyrics();
    const QStringList lines = lyrics.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 14) << "thirteen lines, each ending in a line feed";
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("[Verse]"));
    EXPECT_EQ(lines[2], QStringLiteral("[Em]Change a chord, change a [C]line, make it yours \u2014 it's [G]free"));
    EXPECT_TRUE(lines[4].isEmpty());
    EXPECT_EQ(lines[6], QStringLiteral("[C]Mel[D]varra \u2014 from a [G]hum to the [Em]stage"));
    EXPECT_TRUE(lines[8].isEmpty());
    EXPECT_EQ(lines[12], QStringLiteral("[D]Then build a setlist and [Em]take it to the [C]show"));
    const QStringList paragraphs = samplecontent::welcomeBody().split(QStringLiteral("\n\n"));
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_TRUE(paragraphs[0].endsWith(QStringLiteral("in Live \u2014 open it and tap the song to see the stage view scroll.")));
    EXPECT_EQ(paragraphs[1], QStringLiteral("Delete all of it whenever you like; it is a normal song."));
}

TEST_F(SeedingTest, AFreshLibraryGetsOneConnectedExample)
{
    seed();
    // An ASSERT and not an EXPECT, because first() on an empty list is undefined; the same holds
    // for the other size checks below.
    ASSERT_EQ(library->noteStore.records().size(), 1);
    const Note& note = library->noteStore.records().first();
    EXPECT_EQ(note.title, QStringLiteral("Welcome to Melvarra"));
    EXPECT_EQ(note.body, samplecontent::welcomeBody());
    EXPECT_EQ(note.lyrics, samplecontent::welcomeLyrics());
    EXPECT_EQ(note.key, QStringLiteral("G"));

    ASSERT_EQ(library->songStore.records().size(), 1);
    const Song& song = library->songStore.records().first();
    EXPECT_EQ(song.category, SongCategory::mySongs);
    EXPECT_EQ(song.songKey, QStringLiteral("G"));
    EXPECT_EQ(song.lyrics, note.lyrics);
    // This is one of the links that make the example connected: the song and the demo point to the
    // note by its id, and the setlist's only item points to the song.
    EXPECT_EQ(song.sourceNoteId, note.id);

    ASSERT_EQ(library->setlistStore.records().size(), 1);
    const Setlist& gig = library->setlistStore.records().first();
    EXPECT_EQ(gig.name, QStringLiteral("Sample gig"));
    EXPECT_FALSE(gig.date.has_value());
    EXPECT_FALSE(gig.isTemplate);
    EXPECT_TRUE(gig.isSample);
    ASSERT_EQ(gig.items.size(), 1);
    EXPECT_EQ(gig.items.first().songId, song.id);

    ASSERT_EQ(library->demoStore.records().size(), 1);
    const PerformanceProject& demo = library->demoStore.records().first();
    EXPECT_EQ(demo.title, QStringLiteral("Welcome to Melvarra"));
    EXPECT_EQ(demo.bpm, 96);
    EXPECT_TRUE(demo.isSample);
    EXPECT_EQ(demo.lyrics, note.lyrics);
    EXPECT_EQ(demo.sourceNoteId, note.id);

    EXPECT_EQ(prefs.getBool(QStringLiteral("seed.done")), true);
    EXPECT_FALSE(prefs.contains(QStringLiteral("seed.samplesStamped"))) << "the pass ran over an empty library";

    // The next start stamps (nothing changes) and seeds nothing.
    const QList<Setlist> setlistsBefore = library->setlistStore.records();
    reopen();
    seed();
    EXPECT_EQ(library->noteStore.records().size(), 1);
    // Whole records are compared, so this also shows that the stamping pass leaves a gig that is
    // already marked as it was.
    EXPECT_EQ(library->setlistStore.records(), setlistsBefore);
    // The pass found records this time, so it sets its flag, which the first start had left unset.
    EXPECT_EQ(prefs.getBool(QStringLiteral("seed.samplesStamped")), true);
}

TEST_F(SeedingTest, ALibraryWithOneIdeaSeedsNothing)
{
    library = std::make_unique<TestLibrary>(home.dataDir(), clock, prefs, false);
    // The records go in before the loads, as controllers loaded from empty stores would make this
    // look like a fresh library.
    library->noteStore.setRecords({Note{.title = QStringLiteral("An idea")}});
    await(library->notes.load());
    await(library->setlists.load());
    await(library->performances.load());
    seed();
    EXPECT_EQ(library->noteStore.records().size(), 1);
    // The saves are checked and not only the records, so an attempted write would show as well.
    EXPECT_TRUE(library->songStore.saves().isEmpty());
    EXPECT_TRUE(library->setlistStore.saves().isEmpty());
    EXPECT_TRUE(library->demoStore.saves().isEmpty());
    // The flag is set even though nothing was seeded. As the next test shows, it stops seeding for
    // good, so emptying this library later doesn't bring the example in.
    EXPECT_EQ(prefs.getBool(QStringLiteral("seed.done")), true);
}

TEST_F(SeedingTest, DeletedSampleContentIsNotSeededAgain)
{
    // seed() opens an empty library here, so the flag alone is what holds the seeding back.
    await(prefs.setBool(QStringLiteral("seed.done"), true));
    seed();
    EXPECT_TRUE(library->noteStore.saves().isEmpty());
    EXPECT_TRUE(library->demoStore.saves().isEmpty());
}

TEST_F(SeedingTest, ExamplesOfEarlierVersionsAreMarked)
{
    library = std::make_unique<TestLibrary>(home.dataDir(), clock, prefs, false);
    // The spaces around the title test that it is trimmed before matching, and the artist and
    // tempo stand for a user's own edits that must survive.
    const PerformanceProject legacyDemo{.title = QStringLiteral("  Welcome to Melvarra "), .artist = QStringLiteral("Me"),
        .bpm = 90};
    // Starts with the sample's title but goes on, so it must not be marked: the whole trimmed
    // title has to match, not its beginning.
    const PerformanceProject ownDemo{.title = QStringLiteral("Welcome to Melvarra live")};
    const Setlist reusable{.name = QStringLiteral("Sample gig"), .isTemplate = true};
    // A venue does not keep the gig from being marked; the name and not being a template decide.
    const Setlist legacyGig{.name = QStringLiteral("Sample gig"), .venue = QStringLiteral("Pub")};
    library->demoStore.setRecords({legacyDemo, ownDemo});
    library->setlistStore.setRecords({reusable, legacyGig});
    await(library->notes.load());
    await(library->setlists.load());
    await(library->performances.load());
    seed();

    const QList<PerformanceProject> demos = library->demoStore.records();
    ASSERT_EQ(demos.size(), 2) << "a library with examples is not empty: nothing is seeded";
    // The expected record is a copy with the flag set, so the comparison covers the remaining
    // fields, such as the 90 bpm.
    PerformanceProject expected = legacyDemo;
    expected.isSample = true;
    EXPECT_EQ(demos[0], expected) << "only the flag changes";
    EXPECT_FALSE(demos[1].isSample);
    const QList<Setlist> setlists = library->setlistStore.records();
    EXPECT_FALSE(setlists[0].isSample) << "a reusable setlist is not a sample gig";
    EXPECT_TRUE(setlists[1].isSample);
    EXPECT_EQ(setlists[1].venue, QStringLiteral("Pub"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("seed.samplesStamped")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("seed.done")), true);
}

TEST_F(SeedingTest, AFailingSetlistWriteEndsTheSeedingThere)
{
    library = std::make_unique<TestLibrary>(home.dataDir(), clock, prefs, true);
    // Only the setlist store fails, and only on its next save. The note and the song are written
    // before it and stay; the demo comes after it and is not tried.
    library->setlistStore.failNextSave(std::make_exception_ptr(std::runtime_error("disk full")));
    // The error comes out through the await in seed(), so the seeding passes it on to its caller.
    EXPECT_THROW(seed(), std::runtime_error);
    // With the flag set this early, a later start does not seed again, so a library with half of
    // the example is not given a second copy of the rest.
    EXPECT_EQ(prefs.getBool(QStringLiteral("seed.done")), true) << "set before anything was seeded";
    EXPECT_EQ(library->noteStore.records().size(), 1);
    EXPECT_EQ(library->songStore.records().size(), 1);
    EXPECT_TRUE(library->setlistStore.records().isEmpty());
    EXPECT_TRUE(library->demoStore.saves().isEmpty()) << "the steps after the failure are not done";
}

struct SeededCase {
    const char* name;
    QString title;
    bool isSample;
    // The expected answers for the two questions. In the rows below, each groove is also a seeded
    // demo, but not the other way round.
    bool demo;
    bool groove;
};

class AppSeededTest : public ::testing::TestWithParam<SeededCase>
{
};

TEST_P(AppSeededTest, Decides)
{
    const PerformanceProject project{.title = GetParam().title, .isSample = GetParam().isSample};
    EXPECT_EQ(isAppSeededDemo(project), GetParam().demo);
    EXPECT_EQ(isAppSeededGroove(project), GetParam().groove);
}

// Titles are matched after trimming and with the em dash, so the hyphen row matches neither way.
// The isSample flag makes a demo count as seeded under any title, as "My demo" shows, but does not
// make it a groove.
INSTANTIATE_TEST_SUITE_P(Demos, AppSeededTest,
    ::testing::Values(SeededCase{"groove", QStringLiteral("Sample groove \u2014 press play"), false, true, true},
        SeededCase{"grooveSpaced", QStringLiteral(" Sample groove \u2014 press play  "), false, true, true},
        SeededCase{"grooveHyphen", QStringLiteral("Sample groove - press play"), false, false, false},
        SeededCase{"welcome", QStringLiteral(" Welcome to Melvarra "), false, true, false},
        SeededCase{"markedOwnTitle", QStringLiteral("My demo"), true, true, false},
        SeededCase{"own", QStringLiteral("My demo"), false, false, false}),
    [](const ::testing::TestParamInfo<SeededCase>& info) { return std::string(info.param.name); });

} // namespace
