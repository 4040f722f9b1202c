// A new user's first minutes: the tour on a fresh home, search from the keyboard, a song written
// with chords, and a restart that keeps it.
#include "scenario/scenario_fixture.h"

#include <QDir>
#include <QFile>
#include <QMap>

namespace {

// Used as typed text, as the store key to look up and as the exact row text in the search results,
// so all three must agree letter for letter.
const QString kTitle = QStringLiteral("Harbour Lights");
// Two lines with bracketed chords, compared verbatim with the stored lyrics: a lost bracket or
// line break fails the test.
const QString kLyrics = QStringLiteral("[G]Down by the [C]harbour\n[D]lights are low");

using SongwritingScenario = ScenarioTest;

TEST_F(SongwritingScenario, TheFirstStartTourEndsOnHome)
{
    // The helpers return nothing, and a fatal failure inside one only leaves that helper; the
    // wrapper ends the test as well. GoogleTest builds a new fixture for each test, so every
    // scenario has a tour to pass.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    // The sample library is there to look at from the first minute.
    EXPECT_TRUE(storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), QStringLiteral("Welcome to Melvarra")));
}

TEST_F(SongwritingScenario, CtrlKThenTypingFindsASong)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    ASSERT_TRUE(key(QStringLiteral("ctrl+k")));
    // The field holds the focus as the page opens: the first letters are not lost.
    ASSERT_TRUE(waitForFocus(QStringLiteral("globalSearch.field")));
    ASSERT_TRUE(type(QStringLiteral("welcome")));
    // Polled, since the UI report can trail the key events.
    ASSERT_TRUE(waitUntil(QStringLiteral("the query in the field"),
        [this]() { return ui().text(QStringLiteral("globalSearch.field")) == QLatin1String("welcome"); }));
    ASSERT_TRUE(clickItem(QStringLiteral("globalSearch.results"), QStringLiteral("Welcome to Melvarra")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("songEditor")));
    EXPECT_TRUE(waitUntil(QStringLiteral("the found song open"),
        [this]() { return ui().text(QStringLiteral("songEditor.title")) == QLatin1String("Welcome to Melvarra"); }));
}

TEST_F(SongwritingScenario, ANewSongWithChordsIsStored)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    ASSERT_NO_FATAL_FAILURE(writeSong(kTitle, kLyrics));
    // Read once without polling: writeSong returns only when the store holds title and lyrics.
    const std::optional<QJsonObject> song = storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), kTitle);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(song);
    EXPECT_EQ(song->value(QStringLiteral("lyrics")).toString(), kLyrics);
    EXPECT_EQ(store(QStringLiteral("notes.json")).size(), 2) << "the sample and the new song";
}

TEST_F(SongwritingScenario, QuitAndRestartKeepsEverything)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    ASSERT_NO_FATAL_FAILURE(writeSong(kTitle, kLyrics));
    // The snapshot below needs the process gone, so that no write can land between reading two
    // files.
    ASSERT_NO_FATAL_FAILURE(quit());
    QMap<QString, QByteArray> before;
    // Only JSON files directly in the data folder are compared; subfolders such as logs are left
    // out.
    for (const QString& name : QDir(dataDir()).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dataDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        before.insert(name, file.readAll());
    }
    // Without this, an empty snapshot would let the comparison loop pass with nothing checked.
    ASSERT_TRUE(before.contains(QStringLiteral("notes.json")));

    ASSERT_NO_FATAL_FAILURE(launch());
    // No second tour: the start goes straight to Home.
    ASSERT_TRUE(waitUntil(QStringLiteral("Home"), [this]() { return ui().widget(QStringLiteral("home.header")).has_value(); }));
    // Checked only once Home shows, as a missing route proves nothing before the first report.
    EXPECT_FALSE(ui().hasRoute(QStringLiteral("onboardingTour")));
    // Walks the names from before the restart, so a changed or vanished file fails but an added
    // one goes unnoticed. The comparison is byte for byte.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile file(dataDir() + QLatin1Char('/') + it.key());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
        EXPECT_EQ(file.readAll(), it.value()) << it.key().toStdString() << " changed across the restart";
    }
    ASSERT_TRUE(key(QStringLiteral("ctrl+k")));
    ASSERT_TRUE(waitForFocus(QStringLiteral("globalSearch.field")));
    // Lower case on purpose of the match: "harbour" has to find "Harbour Lights".
    ASSERT_TRUE(type(QStringLiteral("harbour")));
    ASSERT_TRUE(clickItem(QStringLiteral("globalSearch.results"), kTitle));
    EXPECT_TRUE(waitUntil(QStringLiteral("the song open after the restart"),
        [this]() { return ui().text(QStringLiteral("songEditor.title")) == kTitle; }));
}

} // namespace
