// The built program on fresh homes under a virtual display: the first run's log line and sample
// library, a second run that changes no store, a library with one idea, an unreadable store; and
// what loads with the program's library.
#include "models/note.h"

#include "build_tree.h"
#include "support/virtual_display.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A file that is missing or can't be opened reads as empty bytes, so the polls below can start
// before the program has written anything.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that don't parse give an empty array, as does a missing file. A poll on the size therefore
// means "not there yet" instead of failing, and isEmpty() holds both for an absent store and for
// one holding [].
QJsonArray storeArray(const QString& path) { return QJsonDocument::fromJson(readAll(path)).array(); }
QJsonObject prefsObject(const QString& path) { return QJsonDocument::fromJson(readAll(path)).object(); }

// Each test gets a temporary home of its own, while the display is shared by the suite. Files stay
// in that home between two runUntil() calls of one test, which is what makes a second start
// possible.
class WholeProgramTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { display = new VirtualDisplay; }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
    }

    // These paths have to agree with the HOME and XDG_CONFIG_HOME that runUntil() hands to the
    // program.
    QString data() const { return home.path() + QStringLiteral("/Documents/melvarra"); }
    QString store(const char* name) const { return data() + QLatin1Char('/') + QLatin1String(name); }
    QString prefsPath() const { return home.path() + QStringLiteral("/.config/melvarra/preferences.json"); }

    // Runs the program until ready() holds (at most 30 s), then ends it with SIGTERM.
    void runUntil(const std::function<bool()>& ready)
    {
        ASSERT_TRUE(display->error().isEmpty()) << display->error().toStdString();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        // Values inherited from the session could point outside the temporary home. Unset, both
        // folders fall back to places below HOME.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.insert(QStringLiteral("DISPLAY"), display->name());
        // The virtual display is reached through DISPLAY, so the X11 platform plugin is forced
        // whatever the session would choose.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        // Error output joins standard output, so the failure message below shows both in the order
        // they came.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(test_build_tree::qtPath(MELVARRA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        bool done = false;
        // 300 rounds of up to 100 ms make the 30 s. waitForFinished() serves as the pause and
        // returns early when the program ends; ready() is still asked once after that, and then
        // the state check stops the loop.
        for (int i = 0; i < 300 && !done && program.state() == QProcess::Running; ++i) {
            program.waitForFinished(100);
            done = ready();
        }
        // Read before the assertion so that the message can show it. When the assertion fails, the
        // function returns and the destructor of program kills the process.
        const QByteArray output = program.readAll();
        ASSERT_TRUE(done) << "the program did not get there in 30 s:\n" << output.toStdString();
        // A write still in flight is atomic: the files stay whole.
        program.terminate();
        // waitForFinished() also returns false for a process that is already over, so a program
        // that quit by itself fails here even if ready() held.
        ASSERT_TRUE(program.waitForFinished(10000));
    }

    // The stores and the preferences are separate files that can appear at different moments. All
    // six conditions must hold before the program is ended, or the checks could meet a half-seeded
    // home.
    bool allSeeded() const
    {
        return storeArray(store("performances.json")).size() == 1 && storeArray(store("setlists.json")).size() == 1 &&
               storeArray(store("songs.json")).size() == 1 && storeArray(store("notes.json")).size() == 1 &&
               prefsObject(prefsPath()).contains(QStringLiteral("cloud.lastLocalChangeAt")) &&
               prefsObject(prefsPath()).value(QStringLiteral("seed.done")).toBool();
    }

    static VirtualDisplay* display;
    QTemporaryDir home;
};

VirtualDisplay* WholeProgramTest::display = nullptr;

const char* const kStores[] = {"notes.json", "songs.json", "setlists.json", "performances.json"};

// Two runs over the same home: the first run's files are checked field by field, then the second
// run must leave the four stores byte for byte the same.
TEST_F(WholeProgramTest, AFreshHomeGetsTheSampleLibraryAndASecondStartChangesNoStore)
{
    runUntil([this]() { return allSeeded(); });

    const QJsonObject note = storeArray(store("notes.json")).first().toObject();
    EXPECT_EQ(note.value("title").toString(), QStringLiteral("Welcome to Melvarra"));
    EXPECT_EQ(note.value("key").toString(), QStringLiteral("G"));
    const QString lyrics = note.value("lyrics").toString();
    const QStringList lines = lyrics.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("[Verse]"));
    EXPECT_EQ(lines[6], QStringLiteral("[C]Mel[D]varra \u2014 from a [G]hum to the [Em]stage"));
    EXPECT_EQ(lines[12], QStringLiteral("[D]Then build a setlist and [Em]take it to the [C]show"));
    EXPECT_TRUE(note.value("body").toString().contains(QStringLiteral("\n\nDelete all of it")));
    const QString noteId = note.value("id").toString();

    // The song and the demo both carry the idea's id and its exact lyrics, which ties the samples
    // together.
    const QJsonObject song = storeArray(store("songs.json")).first().toObject();
    EXPECT_EQ(song.value("category").toString(), QStringLiteral("mySongs"));
    EXPECT_EQ(song.value("songKey").toString(), QStringLiteral("G"));
    EXPECT_EQ(song.value("lyrics").toString(), lyrics);
    EXPECT_EQ(song.value("sourceNoteId").toString(), noteId);

    const QJsonObject gig = storeArray(store("setlists.json")).first().toObject();
    EXPECT_EQ(gig.value("name").toString(), QStringLiteral("Sample gig"));
    EXPECT_TRUE(gig.value("date").isNull());
    EXPECT_TRUE(gig.value("isSample").toBool());
    // The rows are compared as whole objects, so an extra key fails, and so does a missing "note",
    // since an absent key is not the same as null.
    const QJsonObject row{{"songId", song.value("id")}, {"note", QJsonValue::Null}, {"played", false}};
    EXPECT_EQ(gig.value("items").toArray(), QJsonArray{row});

    const QJsonObject demo = storeArray(store("performances.json")).first().toObject();
    EXPECT_EQ(demo.value("title").toString(), QStringLiteral("Welcome to Melvarra"));
    EXPECT_EQ(demo.value("bpm").toInt(), 96);
    EXPECT_TRUE(demo.value("isSample").toBool());
    EXPECT_EQ(demo.value("lyrics").toString(), lyrics);
    EXPECT_EQ(demo.value("sourceNoteId").toString(), noteId);

    const QJsonObject prefs = prefsObject(prefsPath());
    EXPECT_TRUE(prefs.value("seed.done").toBool());
    // The second run waits for this key. Were it already set by the first run, that wait could end
    // before the second start had done anything.
    EXPECT_FALSE(prefs.contains("seed.samplesStamped"));

    const QString firstLine = QString::fromUtf8(readAll(data() + QStringLiteral("/logs/melvarra.log"))).section('\n', 0, 0);
    // The pattern covers the whole line: a first word without spaces, the tag, version and build
    // number, the build time to the minute, the platform, and some text after it.
    static const QRegularExpression start(QStringLiteral(
        "^\\S+ \\[app\\] \u2500\u2500 session start \u2500\u2500 v1\\.2\\.3 \\(57\\) \u00b7 built "
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \u00b7 linux \u00b7 .+$"));
    EXPECT_TRUE(start.match(firstLine).hasMatch()) << firstLine.toStdString();

    // Raw bytes are kept instead of parsed values, so a rewrite with other spacing or key order
    // counts as a change too.
    QList<QByteArray> before;
    for (const char* name : kStores)
        before << readAll(store(name));
    // seed.done is left over from the first run and would hold at once; this key shows that the
    // second start got this far.
    runUntil([this]() { return prefsObject(prefsPath()).value("seed.samplesStamped").toBool(); });
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(readAll(store(kStores[i])), before[i]) << kStores[i];
}

// The idea is on disk before the program starts. seed.done must still become true, while the other
// three stores stay absent or empty.
TEST_F(WholeProgramTest, ALibraryWithOneIdeaIsNotSeeded)
{
    ASSERT_TRUE(QDir().mkpath(data()));
    QFile notes(store("notes.json"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    Note idea;
    idea.title = QStringLiteral("An idea");
    // The model's own toJson() writes the entry, so the store has the shape that the Note class
    // gives it.
    notes.write(QByteArray::fromStdString(Json::array({idea.toJson()}).dump()));
    notes.close();
    const QByteArray written = readAll(store("notes.json"));

    runUntil([this]() { return prefsObject(prefsPath()).value("seed.done").toBool(); });
    EXPECT_EQ(readAll(store("notes.json")), written);
    EXPECT_TRUE(storeArray(store("songs.json")).isEmpty());
    EXPECT_TRUE(storeArray(store("setlists.json")).isEmpty());
    EXPECT_TRUE(storeArray(store("performances.json")).isEmpty());
}

// The array is cut off before its closing brackets, so it can't be parsed. The log line is what
// the wait looks for, as this run must leave no seed.done to poll.
TEST_F(WholeProgramTest, AnUnreadableStoreSeedsNothingAndStaysAsItWas)
{
    ASSERT_TRUE(QDir().mkpath(data()));
    const QByteArray broken("[{\"title\": \"half a song\"");
    QFile notes(store("notes.json"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(broken);
    notes.close();

    runUntil([this]() { return readAll(data() + QStringLiteral("/logs/melvarra.log")).contains("[crash] uncaught: "); });
    EXPECT_EQ(readAll(store("notes.json")), broken);
    // The key must be absent, not just false: a failed read doesn't count as a finished seeding.
    EXPECT_FALSE(prefsObject(prefsPath()).contains("seed.done"));
    EXPECT_TRUE(storeArray(store("songs.json")).isEmpty());
}

// FFmpeg, FluidSynth and PocketSphinx are opened by the features that use them; linked, they and the libraries
// they pull in would load before the first frame.
TEST(ProgramLibraries, NoneOfTheLibrariesOpenedOnDemandLoadsWithTheApp)
{
    // ldd lists the indirect dependencies as well as the direct ones, so a library pulled in by
    // another one is found too.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {test_build_tree::qtPath(MELVARRA_APP_LIBRARY)});
    ASSERT_TRUE(ldd.waitForFinished(30'000));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString loaded = QString::fromUtf8(ldd.readAllStandardOutput());
    // Shows that the list is a real one; without this, empty output would pass the check below.
    ASSERT_TRUE(loaded.contains(QStringLiteral("libQt6Core"))) << loaded.toStdString();
    // The multiline option lets ^ match at the start of each line of the list, and the \S* after
    // .so takes in a version suffix.
    static const QRegularExpression onDemand(QStringLiteral("^\\s*(libfluidsynth|libavformat|libavcodec|libavfilter|libavutil|"
                                                            "libswresample|libpocketsphinx|libsphinxbase)\\.so\\S*"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch found = onDemand.match(loaded);
    EXPECT_FALSE(found.hasMatch()) << found.captured(0).toStdString() << " loads with the app";
}

} // namespace
