/*
 * Runs the seeding of a sample groove against the DemoTest fixture with in-memory preferences and
 * a fake stem renderer, then checks the resulting projects, flags, files and console lines. The
 * fake answers a stem's own name as its sound bytes, so a saved layer file reveals which stem it
 * came from. A test brings the controller up with loaded(), or with make() to stay before the
 * load, and then calls seed(), which blocks until the work is done. Failures are steered from
 * outside, through the fake's failing and throwing fields or by making the store refuse a save.
 */
#include "features/practice/projects/sample_demo.h"

#include "core/preferences.h"
#include "models/is_app_seeded.h"
#include "performance_fixture.h"

namespace demotest {
namespace {

// Stems that are their own names, so each layer's file shows which stem it got.
class FakeStems
{
public:
    // The function captures this, so the FakeStems object must outlive every renderer taken from
    // it.
    SampleStemRenderer renderer()
    {
        return [this](SampleStem stem) { return render(stem); };
    }
    // The stem is recorded before the failure checks, so a stem that fails or throws still shows
    // up in calls.
    QCoro::Task<std::optional<QByteArray>> render(SampleStem stem)
    {
        calls.append(stem);
        // An empty optional equals no stem, so with both fields unset every render succeeds.
        if (stem == failing)
            co_return std::nullopt;
        if (stem == throwing)
            throw std::runtime_error("synth broke");
        co_return sampleStemName(stem).toUtf8();
    }

    QList<SampleStem> calls;
    std::optional<SampleStem> failing;
    std::optional<SampleStem> throwing;
};

class SampleDemo : public DemoTest
{
protected:
    void seed()
    {
        await(maybeSeedSampleDemo(*controller, audio, preferences, stems.renderer()));
        await(audio.folder());
    }
    // Picks the groove with isAppSeededGroove instead of counting projects, so other held projects
    // do not blur the result.
    RecordList<PerformanceProject> grooves() const
    {
        RecordList<PerformanceProject> out;
        for (const ProjectPtr& p : controller->heldProjects())
            if (isAppSeededGroove(*p))
                out.append(p);
        return out;
    }
    // Three answers are possible. EXPECT_FALSE(flag(key)) tests the optional itself and passes
    // only when the key is absent; a stored false would fail it. EXPECT_EQ(flag(key), true) needs
    // the key present and true.
    std::optional<bool> flag(const QString& key) const { return preferences.getBool(key); }

    InMemoryPreferences preferences;
    FakeStems stems;
};

PerformanceProject welcome()
{
    PerformanceProject p = demo("w", "Welcome to Melvarra");
    p.isSample = true;
    return p;
}

TEST_F(SampleDemo, DecidesFromTheStudioAndTheFlags)
{
    // An unset seeded or rearmed means the key is not written at all, which differs from writing
    // false. created says whether the first run adds one project.
    struct Row {
        const char* name;
        QList<PerformanceProject> projects;
        std::optional<bool> seeded, rearmed;
        bool created;
    };
    // The rearm flag decides for an empty studio that was seeded before: with both flags true
    // nothing is made, with only the seeded flag one groove is made. A project of the user's own
    // prevents the groove in either case.
    const Row rows[] = {
        {"empty_studio", {}, {}, {}, true},
        {"welcome_demo_only", {welcome()}, {}, {}, true},
        {"own_project", {demo("mine", "My song")}, {}, {}, false},
        {"groove_deleted", {}, true, true, false},
        {"flag_set_rearm_absent", {}, true, {}, true},
        {"flag_set_rearm_absent_own_project", {demo("mine", "x")}, true, {}, false},
        {"groove_present_flag_absent", {demo("g", " Sample groove — press play ")}, {}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, and each run ends with both flags true. Without this
        // clearing, the rows that need absent flags would start with them set.
        for (const QString& key : preferences.keys())
            await(preferences.remove(key));
        if (row.seeded)
            await(preferences.setBool(kSampleSeededKey, *row.seeded));
        if (row.rearmed)
            await(preferences.setBool(kSampleSeededRearmedKey, *row.rearmed));
        loaded(row.projects);
        // Counted after the load, so the check is relative: the welcome row goes from 1 to 2, the
        // own_project row stays at 1.
        const qsizetype before = controller->heldProjects().size();

        seed();
        EXPECT_EQ(controller->heldProjects().size(), before + (row.created ? 1 : 0));
        // Both flags end up true even in the rows where no groove is made.
        EXPECT_EQ(flag(kSampleSeededKey), true);
        EXPECT_EQ(flag(kSampleSeededRearmedKey), true);

        // Later runs change nothing.
        seed();
        EXPECT_EQ(controller->heldProjects().size(), before + (row.created ? 1 : 0));
        EXPECT_EQ(flag(kSampleSeededKey), true);
    }
}

TEST_F(SampleDemo, TheGrooveHasItsThreeLayers)
{
    loaded();
    testing::internal::CaptureStderr();
    seed();
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_EQ(grooves().size(), 1);
    const PerformanceProject& g = *grooves()[0];
    EXPECT_EQ(g.title, "Sample groove — press play");
    EXPECT_EQ(g.lyrics, "[Am] [F] [C] [G]");
    EXPECT_EQ(g.bpm, 74);
    EXPECT_TRUE(g.isSample);
    EXPECT_EQ(g.artist, "");
    EXPECT_FALSE(g.sourceNoteId);
    EXPECT_EQ(stems.calls, (QList<SampleStem>{SampleStem::drums, SampleStem::bass, SampleStem::keys}));
    ASSERT_EQ(g.tracks.size(), 3);
    EXPECT_EQ(namesOf(g.tracks), QStringList({"Drums · Boom bap", "Bass · Fretless", "Keys · E. piano"}));
    for (const TrackPtr& t : g.tracks) {
        EXPECT_EQ(t->durationMs, 25944);
        EXPECT_DOUBLE_EQ(t->volume, 0.85);
        EXPECT_TRUE(t->fileName.startsWith("trim_"));
        // The file holds the stem name the fake returned, so equality with the track name proves
        // that each layer got its own sound.
        EXPECT_EQ(readFile(live(t->fileName)), t->name.toUtf8());
        // Only the listed fields are set on the expected track, so any other field the comparison
        // covers must still have its default.
        EXPECT_EQ(*t, (DemoTrack{.id = t->id, .name = t->name, .fileName = t->fileName, .durationMs = 25944,
                                 .volume = 0.85}));
    }
    EXPECT_EQ(store.lastSaved().last().tracks.size(), 3);
    EXPECT_NE(console.find("[studio] sample demo seeded"), std::string::npos);
    EXPECT_EQ(logLines("track saved to").size(), 3);
}

TEST_F(SampleDemo, NothingBeforeTheLoad)
{
    make();
    seed();
    EXPECT_TRUE(controller->heldProjects().isEmpty());
    EXPECT_TRUE(preferences.keys().isEmpty());
    EXPECT_TRUE(stems.calls.isEmpty());
}

TEST_F(SampleDemo, AStemWithoutSoundLeavesNoTraceAndTheNextRunTriesAgain)
{
    loaded();
    stems.failing = SampleStem::bass;
    seed();
    // Drums had already rendered when bass gave no sound, yet no project or recording file may
    // remain. The flag stays absent, which lets the next run try again.
    EXPECT_TRUE(controller->heldProjects().isEmpty());
    EXPECT_FALSE(flag(kSampleSeededKey));
    EXPECT_EQ(stems.calls, (QList<SampleStem>{SampleStem::drums, SampleStem::bass}));
    EXPECT_TRUE(QDir(data() + "/recordings").entryList(QDir::Files).isEmpty());

    stems.failing.reset();
    seed();
    EXPECT_EQ(grooves().size(), 1);
}

TEST_F(SampleDemo, ARenderErrorIsPrintedAndNothingIsMade)
{
    loaded();
    // Keys is the last stem to be rendered, so the failure comes after the other two have
    // succeeded.
    stems.throwing = SampleStem::keys;
    testing::internal::CaptureStderr();
    seed();
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("[studio] sample demo seed failed: synth broke"), std::string::npos) << console;
    EXPECT_TRUE(controller->heldProjects().isEmpty());
    EXPECT_FALSE(flag(kSampleSeededKey));
}

TEST_F(SampleDemo, AHalfMadeGrooveIsKeptAndNotMadeAgain)
{
    loaded();
    // createProject and the first addTrack write; the second addTrack's write fails.
    auto failSecondLayer = QObject::connect(controller.get(), &PerformanceController::changed, [this]() {
        if (!grooves().isEmpty() && grooves()[0]->tracks.size() == 2)
            store.failNextSave(std::make_exception_ptr(std::runtime_error("disk full")));
    });
    testing::internal::CaptureStderr();
    seed();
    const std::string console = testing::internal::GetCapturedStderr();
    // The handler must be gone before the second run, or another change with two tracks present
    // would arm a new save failure.
    QObject::disconnect(failSecondLayer);
    EXPECT_NE(console.find("[studio] sample demo seed failed: disk full"), std::string::npos) << console;
    ASSERT_EQ(grooves().size(), 1);
    // The second layer was already in the project when its save was refused, and it stays there,
    // hence 2 and not 1.
    EXPECT_EQ(grooves()[0]->tracks.size(), 2) << "the third layer is not added after the failure";
    EXPECT_FALSE(flag(kSampleSeededKey));

    // This run finds the incomplete groove, makes no second one and only now sets the flag.
    seed();
    EXPECT_EQ(grooves().size(), 1);
    EXPECT_EQ(flag(kSampleSeededKey), true);
}

} // namespace
} // namespace demotest
