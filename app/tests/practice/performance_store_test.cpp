// The controller over the real performances.json store.

#include "performance_fixture.h"

#include "data/repositories.h"

namespace demotest {
namespace {

// Gives a test two ways to the same store: through the repository, as the controller reaches it,
// and as raw bytes through file().
class DemoFile : public DemoTest
{
protected:
    QString file() const { return data() + "/performances.json"; }
    JsonPerformanceRepository repository{data()};
};

TEST_F(DemoFile, DemoMadeWhileTheFirstLoadRunsIsSavedWithTheStoredOnes)
{
    const TrackPtr vox = layer("t1", "v.wav", "Vox");
    vox->previousTakes = {QStringLiteral("old.wav")};
    vox->effects = TrackEffects{.reverb = 0.25};
    PerformanceProject first = demo("s1", "Stored", {vox});
    first.takes = {take("k1", "k.wav", "Take")};
    const RecordList<PerformanceProject> stored{std::make_shared<PerformanceProject>(first),
                                                std::make_shared<PerformanceProject>(demo("s2", "Other"))};
    await(repository.saveAll(stored));
    // Taken before the controller exists, so it holds the repository's own output. Comparing whole
    // elements with it later shows up any field lost on the way through load and save, such as the
    // reverb of 0.25 or the previous take.
    const Json before = Json::parse(readFile(file()).toStdString());

    PerformanceController c(repository, audio, trash, clock);
    auto loading = c.load(); // reads on a worker: still running below
    auto creating = c.createProject(QStringLiteral("Quick"), QString());
    await(std::move(loading));
    const ProjectPtr quick = await(std::move(creating));

    const Json after = Json::parse(readFile(file()).toStdString());
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].dump(), before[0].dump()) << "stored demos are written back unchanged";
    EXPECT_EQ(after[1].dump(), before[1].dump());
    EXPECT_EQ(after[2]["id"], quick->id.toStdString());
}

TEST_F(DemoFile, AnUnreadableFileIsNeverOverwritten)
{
    // The text breaks off inside an object, so the file exists but does not parse.
    writeFile(file(), "[{\"id\":");
    PerformanceController c(repository, audio, trash, clock);
    QSignalSpy failed(&c, &PerformanceController::loadFailed);
    EXPECT_ANY_THROW(await(c.load()));
    EXPECT_FALSE(c.loaded());
    EXPECT_FALSE(c.loadError().isEmpty());
    EXPECT_EQ(failed.count(), 1);

    // The exception tells the caller that nothing reached the disk, while the new demo stays held
    // for a later load.
    EXPECT_THROW(await(c.createProject(QStringLiteral("New"), QString())), DemosNotLoadedError);
    EXPECT_EQ(c.heldProjects().size(), 1) << "kept in memory";
    EXPECT_EQ(readFile(file()), QByteArray("[{\"id\":"));

    // Once the file reads, the demo made meanwhile joins it.
    writeFile(file(), "[]");
    // The same controller loads again: no stored demos plus the held one make one. The load itself
    // must write it, as no other save is called.
    await(c.load());
    EXPECT_EQ(Json::parse(readFile(file()).toStdString()).size(), 1u);
}

} // namespace
} // namespace demotest
