// The sample groove with the real SoundFont, and the practice log, through demo_tool over a fresh
// home folder.

#include "core/json_read.h"
#include "support/temp_home.h"
#include "tool_run.h"

#include "build_tree.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using toolrun::Result;

// Each call is a process of its own, so only the files in the home folder carry anything from one
// call to the next.
Result demoTool(const QStringList& args) { return toolrun::run(test_build_tree::qtPath(DEMO_TOOL), args); }

QStringList lines(const std::string& text)
{
    // Empty parts are skipped, so the final newline does not add a line to the count.
    return QString::fromStdString(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A file that cannot be opened gives null, and text that does not parse gives a discarded value
// instead of an exception. Null has size 0, so a missing store and an empty one look alike to a
// size check.
Json readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

class DemoToolRun : public TempHomeTest
{
protected:
    Json demos() const { return readJson(home.dataDir() + "/performances.json"); }
    Json preferences() const { return readJson(home.configDir() + "/melvarra/preferences.json"); }
    bool seeded() const
    {
        const Json p = preferences();
        // The type is tested first because value() throws on anything but an object. The key is
        // one flat name containing a dot, not a path.
        return p.is_object() && p.value("studio.sampleSeeded", false);
    }
};

TEST_F(DemoToolRun, FreshHomeGetsTheSampleGrooveOnce)
{
    const Result seed = demoTool({"seed-sample"});
    ASSERT_EQ(seed.exitCode, 0) << seed.err;
    const QStringList out = lines(seed.out);
    // The demo's id comes first, then one line for each of the three tracks, starting with its
    // file name and a tab.
    ASSERT_EQ(out.size(), 4) << seed.out;
    const QString id = out[0];

    const Json stored = demos();
    ASSERT_EQ(stored.size(), 1u);
    const Json& groove = stored[0];
    EXPECT_EQ(groove["id"], id.toStdString());
    EXPECT_EQ(groove["title"], "Sample groove — press play");
    EXPECT_EQ(groove["lyrics"], "[Am] [F] [C] [G]");
    EXPECT_EQ(groove["bpm"], 74);
    EXPECT_EQ(groove["isSample"], true);
    ASSERT_EQ(groove["tracks"].size(), 3u);
    const char* names[] = {"Drums · Boom bap", "Bass · Fretless", "Keys · E. piano"};
    for (size_t i = 0; i < 3; ++i) {
        const Json& t = groove["tracks"][i];
        EXPECT_EQ(t["name"], names[i]);
        EXPECT_EQ(t["durationMs"], 25944);
        EXPECT_EQ(t["volume"], 0.85);
        const std::string file = t["fileName"];
        EXPECT_EQ(file.rfind("trim_", 0), 0u) << file;
        EXPECT_EQ(out[static_cast<qsizetype>(i) + 1].section('\t', 0, 0).toStdString(), file);
        const std::string path = (home.dataDir() + "/recordings/").toStdString() + file;
        // Asks sox about the file itself, independently of what the stored demo says: mono at
        // 44,100 Hz.
        EXPECT_EQ(toolrun::soxi("c", path), "1");
        EXPECT_EQ(toolrun::soxi("r", path), "44100");
        const std::vector<std::int16_t> samples = toolrun::soxSamples(path);
        // Compares by magnitude, so a deep negative peak counts as loud. The int parameters
        // matter: the magnitude of -32768 does not fit 16 bits.
        const auto loudest = std::max_element(samples.begin(), samples.end(),
                                              [](int a, int b) { return std::abs(a) < std::abs(b); });
        // An empty recording would give the end iterator, which must not be dereferenced below.
        ASSERT_NE(loudest, samples.end());
        EXPECT_GT(std::abs(*loudest), 1000) << names[i] << " is not silent";
    }
    EXPECT_TRUE(seeded());
    EXPECT_NE(seed.err.find("[studio] sample demo seeded"), std::string::npos);

    const Result deleted = demoTool({"delete", id});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    // Deleting takes the demo out of the store but leaves a record under its id in the trash.
    EXPECT_TRUE(QFileInfo::exists(home.dataDir() + "/trash/" + id + ".json"));
    EXPECT_EQ(demos().size(), 0u);

    // The store is as empty as in a fresh home, so an empty list cannot be what triggers seeding.
    // Declining is still a success with exit code 0.
    const Result again = demoTool({"seed-sample"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "no sample demo created\n");
    EXPECT_EQ(demos().size(), 0u) << "a deleted groove does not come back";
}

TEST_F(DemoToolRun, MissingSoundFontLeavesNoTraceAndTheNextRunSeeds)
{
    // A missing SoundFont is not an error for the tool either: it exits with 0 and says that
    // nothing was created.
    const Result missing = demoTool({"seed-sample", "--soundfont", home.path() + "/none.sf2"});
    ASSERT_EQ(missing.exitCode, 0) << missing.err;
    EXPECT_EQ(missing.out, "no sample demo created\n");
    EXPECT_FALSE(seeded());
    const Json stored = demos();
    // A store that was never written reads as null, which counts as empty here.
    EXPECT_TRUE(stored.is_discarded() || stored.empty()) << stored.dump();
    EXPECT_TRUE(QDir(home.dataDir() + "/recordings").entryList(QDir::Files).isEmpty());

    // Runs in the same home: the failed attempt must not have set the seeded flag, or this one
    // would create nothing.
    const Result real = demoTool({"seed-sample"});
    ASSERT_EQ(real.exitCode, 0) << real.err;
    EXPECT_EQ(lines(real.out).size(), 4) << real.out;
    EXPECT_TRUE(seeded());
}

TEST_F(DemoToolRun, PracticeLogSumsADayAndPrintsItsMinutes)
{
    // The tool goes by the real date, so it is read before and after the runs. If midnight falls
    // in between, the entries may lie on two days and the test is skipped.
    const QDate before = QDate::currentDate();
    // 95 + 95 = 190 s; the visit of 29 s is too short to be logged.
    for (const char* seconds : {"95", "95", "29"})
        ASSERT_EQ(demoTool({"practice-add", "p", seconds, "Song"}).exitCode, 0);
    const Result shown = demoTool({"practice"});
    const QDate after = QDate::currentDate();
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    if (before != after)
        GTEST_SKIP() << "the day changed during the run";

    const std::string log = preferences().value("practice.log", std::string());
    const std::string day =
        QStringLiteral("%1-%2-%3").arg(before.year()).arg(before.month()).arg(before.day()).toStdString();
    // The log is JSON kept as text inside a preference string, so it is compared character by
    // character.
    EXPECT_EQ(log, R"([{"d":")" + day + R"(","p":"p","t":"Song","s":190}])");
    // 190 s is 3.17 minutes, shown as 3 in the last of seven places, which is today.
    EXPECT_NE(shown.out.find("daily minutes: 0 0 0 0 0 0 3\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("streak: 1\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("top: Song (3 min)\n"), std::string::npos) << shown.out;
}

} // namespace
