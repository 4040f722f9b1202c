/*
 * Sends Loop Lab grooves into demos and checks the tracks, the files on disk and the order of
 * renders. Each test calls load() first, then passes a request to sendLoopToStudio with a scripted
 * renderer in place of real audio. Without a project in the request a new demo results. With a
 * project and the spec and id of one of its layers, the loop in that demo is updated. Removing
 * layers whose part is off is a second step, driven by the plan the send returns.
 */
#include "core/clock.h"
#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/practice/projects/performance_controller.h"
#include "features/tools/screens/loop_send.h"
#include "scripted_loop_renderer.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

class LoopSendTest : public TempHomeTest
{
protected:
    // The body runs after the member initialisers, so the stores get the path first and the folder
    // exists before load(). Answering at once is needed because no test here calls answer(); an
    // await on a pending render would not end.
    LoopSendTest()
    {
        QDir().mkpath(home.dataDir());
        state.addFirstPresetBar();
        renderer.answerAtOnce = true;
    }

    void load() { await(controller->load()); }

    // Fills in the fixture's state when the request has no bars, and stands for a page that stays
    // open by answering true throughout. Tests that expect a throw or an empty outcome call
    // sendLoopToStudio themselves, since an empty outcome is a failure here.
    LoopSendOutcome send(LoopSendRequest request)
    {
        request.state = request.state.seq.empty() ? state : request.state;
        auto outcome = await(sendLoopToStudio(*controller, audio, renderer, std::move(request), [] { return true; }));
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(LoopSendOutcome{});
    }

    QStringList recordings() const
    {
        return QDir(home.dataDir() + QStringLiteral("/recordings")).entryList(QDir::Files);
    }

    // Reads the list back from disk, not from the controller. A file that won't open gives null
    // and bad JSON gives a discarded value, without a throw, so callers check is_array() first.
    nlohmann::json storedDemos() const
    {
        QFile file(home.dataDir() + QStringLiteral("/performances.json"));
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::json();
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }

    ManualClock clock{LocalDateTime::fromMillisecondsSinceEpoch(1772000000000LL)};
    AudioStorage audio{home.dataDir(), clock};
    TrashStore trash{home.dataDir(), clock};
    JsonPerformanceRepository repository{home.dataDir()};
    // Declared after the repository, stores and clock it is built from, so it is destroyed before
    // them.
    std::unique_ptr<PerformanceController> controller =
        std::make_unique<PerformanceController>(repository, audio, trash, clock);
    ScriptedLoopRenderer renderer;
    LoopLabState state;
};

TEST_F(LoopSendTest, DefaultGrooveGoesToANewDemoAsThreeLoopLayers)
{
    load();
    // Four bars a pass times four passes is 16 bars. At 90 BPM a bar lasts 4 × 60 / 90 = 2.667 s,
    // so the text shows 42.7 s rounded to 0:43, without the count-in and ending bars.
    EXPECT_EQ(defaultLoopPasses(state), 4);
    EXPECT_EQ(loopBarsPerPass(state) * 4, 16);
    EXPECT_EQ(loopLengthText(state, 4), QStringLiteral("0:43"));

    const LoopSendOutcome out = send(LoopSendRequest{state});
    ASSERT_TRUE(out.target);
    EXPECT_EQ(out.target->title, QStringLiteral("Loop Lab groove"));
    EXPECT_EQ(out.target->bpm, 90);
    EXPECT_EQ(out.target->lyrics, QStringLiteral("[Am] [F] [C] [G]"));
    ASSERT_EQ(out.target->tracks.size(), 3);
    // Times are whole bars of 2667 ms. Drums span 18 bars (count-in, 16 of groove, ending): 18 ×
    // 2667 = 48006. Bass and pad skip the count-in, so they last 17 bars, 45339 ms, and start one
    // bar late. The scripted WAV holds a single sample, so these lengths can't come from the
    // rendered audio.
    const struct {
        const char* name;
        qint64 duration, offset;
        const char* role;
    } want[] = {{"Drums · Backbeat", 48006, 0, "drums"}, {"Bass · Root & fifth", 45339, 2667, "bass"},
        {"Chord pad", 45339, 2667, "pad"}};
    const QString group = out.target->tracks[0]->loopGroupId.value_or(QString());
    EXPECT_FALSE(group.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const DemoTrack& t = *out.target->tracks[i];
        EXPECT_EQ(t.name, QString::fromUtf8(want[i].name));
        EXPECT_EQ(t.durationMs, want[i].duration) << i;
        EXPECT_EQ(t.offsetMs, want[i].offset) << i;
        EXPECT_EQ(t.volume, 0.85);
        EXPECT_EQ(t.loopRole, QString::fromLatin1(want[i].role));
        EXPECT_EQ(t.loopGroupId, group);
        EXPECT_EQ(t.loopSpec, state.specJson());
    }
    // Three calls mean each SoundFont stem was accepted and no synthesised fallback was asked for.
    // The drums carry the one section four times, once for each pass.
    ASSERT_EQ(renderer.calls.size(), 3u);
    EXPECT_EQ(renderer.calls[0].songDrums->introBars, 1);
    EXPECT_EQ(renderer.calls[0].songDrums->sections.size(), 4u);
    EXPECT_EQ(renderer.calls[1].songBass->ending, kEndingHit);

    EXPECT_EQ(recordings().size(), 3);
    const nlohmann::json stored = storedDemos();
    ASSERT_TRUE(stored.is_array());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["tracks"].size(), 3u);
    EXPECT_EQ(stored[0]["tracks"][2]["loopRole"], "pad");
}

TEST_F(LoopSendTest, ResendFromTheDrumsLayerOverwritesAndRemovesThePad)
{
    load();
    const LoopSendOutcome first = send(LoopSendRequest{state});
    const ProjectPtr project = first.target;
    const TrackPtr drums = project->tracks[0];
    project->tracks[1]->name = QStringLiteral("My groove bass");
    // A trim and a name the user could have set. The resend must clear the trim, which belongs to
    // the old take, and keep the name.
    project->tracks[1]->trimEndMs = 90000;
    const QString firstGroup = *drums->loopGroupId;

    LoopLabState edited = state;
    edited.padOn = false;
    // The spec and id of the drums layer point the send at the existing loop, though bass is to be
    // updated as well. The options are four passes, a count-in and a final hit.
    const LoopSendOutcome again =
        send(LoopSendRequest{edited, drums->loopSpec, drums->id, LoopSendOptions{4, true, kEndingHit}, project});
    EXPECT_TRUE(again.plan.isEdit());
    // Drums and bass are replaced. The pad, now off, still counts among the three tracks below
    // until removeLoopLayers runs.
    EXPECT_EQ(again.plan.replace.size(), 2);
    ASSERT_EQ(project->tracks.size(), 3); // overwritten in place, nothing added
    EXPECT_EQ(project->tracks[0]->id, drums->id);
    EXPECT_EQ(project->tracks[0]->previousTakes.size(), 1);
    // A resend gives the layers a fresh group id, which is why the old one was copied beforehand.
    EXPECT_NE(project->tracks[0]->loopGroupId, firstGroup);
    EXPECT_EQ(project->tracks[1]->name, QStringLiteral("My groove bass")); // the user's name stays
    EXPECT_EQ(project->tracks[1]->trimEndMs, 0);
    EXPECT_EQ(project->tracks[1]->loopSpec, edited.specJson());

    const QList<RemovedLoopLayer> removed = await(removeLoopLayers(*controller, project, again.plan));
    ASSERT_EQ(project->tracks.size(), 2);
    EXPECT_EQ(loopRemovalMessage(removed), QStringLiteral("“Chord pad” removed — that part is off now"));
    await(restoreLoopLayers(*controller, project, removed));
    ASSERT_EQ(project->tracks.size(), 3);
    EXPECT_EQ(project->tracks[2]->name, QStringLiteral("Chord pad"));
    // The restored pad comes back as an ordinary track: without spec, group and role it no longer
    // belongs to the loop.
    EXPECT_FALSE(project->tracks[2]->loopSpec || project->tracks[2]->loopGroupId || project->tracks[2]->loopRole);
}

TEST_F(LoopSendTest, PadSwitchedOnAddsOneLayerToALoopWithoutIt)
{
    load();
    LoopLabState noPad = state;
    noPad.padOn = false;
    const LoopSendOutcome first = send(LoopSendRequest{noPad});
    const ProjectPtr project = first.target;
    ASSERT_EQ(project->tracks.size(), 2);
    const TrackPtr bass = project->tracks[1];
    // Starting from the bass layer works as well as from the drums. The pad has no track to
    // overwrite, so it is planned as an addition: 2 + 1 = 3 tracks.
    const LoopSendOutcome again = send(LoopSendRequest{state, bass->loopSpec, bass->id, {}, project});
    EXPECT_EQ(again.plan.addRoles, QStringList{QStringLiteral("pad")});
    EXPECT_TRUE(again.plan.removeTracks.isEmpty());
    EXPECT_EQ(project->tracks.size(), 3);
}

TEST_F(LoopSendTest, WithoutSoundFontStemsFollowTheChordLineWithCountInOffAndStop)
{
    load();
    renderer.noSoundFont = true;
    // A second section makes this a song: the default drops to one pass, and title, lyrics and
    // drum name change with it. Four bars plus two give the 6 × 2667 ms expected of each track.
    state.sections.append(LoopSection{QStringLiteral("Chorus"), QStringLiteral("C G")});
    EXPECT_EQ(defaultLoopPasses(state), 1);
    const LoopSendOutcome out = send(LoopSendRequest{state, {}, {}, LoopSendOptions{1, false, kEndingNone}});
    EXPECT_EQ(out.target->title, QStringLiteral("Loop Lab song"));
    EXPECT_EQ(out.target->lyrics, QStringLiteral("[Loop]\n[Am] [F] [C] [G]\n\n[Chorus]\n[C] [G]"));
    EXPECT_EQ(out.target->tracks[0]->name, QStringLiteral("Drums · Song"));
    for (const auto& t : out.target->tracks) {
        EXPECT_EQ(t->durationMs, 6 * 2667);
        EXPECT_EQ(t->offsetMs, 0);
    }
    QStringList kinds;
    for (const auto& c : renderer.calls)
        kinds.append(c.kind);
    // Each SoundFont stem is tried first and its synthesised counterpart follows when the answer
    // is none, part by part. The indexes below rely on this order: 1 is the drum loop, 3 the bass
    // line.
    EXPECT_EQ(kinds.join(QLatin1Char(' ')),
        QStringLiteral("sfSongDrumStem drumLoop sfSongBassStem bassLine sfSongPadStem chordPad"));
    EXPECT_EQ(renderer.calls[3].bassJob->chords, (std::vector<std::string>{"Am", "F", "C", "G"}));
    EXPECT_EQ(renderer.calls[3].bassJob->bars, 6);
    EXPECT_EQ(renderer.calls[1].drumJob->introBars, 0);
}

TEST_F(LoopSendTest, AnUnreadableDemoListIsNeitherWrittenNorGivenRecordings)
{
    QDir().mkpath(home.dataDir());
    QFile file(home.dataDir() + QStringLiteral("/performances.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    // The parse failure reaches the test through await, and the controller keeps the error. The
    // later send must refuse on it before storing audio, or the user's damaged but perhaps
    // recoverable list would be overwritten.
    EXPECT_ANY_THROW(load());
    ASSERT_FALSE(controller->loadError().isEmpty());
    EXPECT_THROW(await(sendLoopToStudio(*controller, audio, renderer, LoopSendRequest{state}, [] { return true; })),
        DemosNotLoadedError);
    EXPECT_TRUE(recordings().isEmpty());
    QFile again(home.dataDir() + QStringLiteral("/performances.json"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("{not json"));
}

TEST_F(LoopSendTest, APageClosedBeforeTheTempoStepEndsTheSend)
{
    load();
    bool shown = false;
    // The callback answers false from its first call. The send then ends with an empty outcome,
    // not an exception, before a render is requested or a recording stored.
    const auto out = await(sendLoopToStudio(*controller, audio, renderer, LoopSendRequest{state}, [&] { return shown; }));
    EXPECT_FALSE(out.has_value());
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_TRUE(recordings().isEmpty());
}

} // namespace
