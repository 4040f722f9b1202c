/*
 * Drives the mixer's prepare step with a fake player and recorded render jobs, and checks which
 * path it takes: separate stems or one mixed file. stems.jobs and mixes.jobs show what work a
 * prepare caused, and the files in the fixture's folder show what it left behind. Tasks are run to
 * their answer with finish(), and advance() steps the time in milliseconds past deletion delays.
 * Later tests cover the age-based sweep of left-over files and the order of overlapping prepares.
 */
#include "demo_mixer_fixture.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace mixertest;
using wavfiles::constant;

namespace {

// Answers 0 for a file that cannot be read, so a broken mix shows up as a wrong frame count in the
// caller's check.
std::size_t framesOf(const QString& path)
{
    const auto wav = wavfiles::readWav(path.toStdString());
    return wav ? wav->frames() : 0;
}

} // namespace

// In this table only the plain row gets stems. A changed rate, a guide click or a recording each
// lead to one mixed file, and with nothing audible the prepare answers false.
TEST_F(DemoMixerTest, PathChoice)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 8000));
    struct Case {
        const char* name;
        bool slowRate;
        bool click;
        bool forRecording;
        bool allMuted;
        bool answer;
        bool stems;
        std::size_t mixLayers; // layers of the mixdown job, 0 when none was run
    } const cases[] = {
        {"plain", false, false, false, false, true, true, 0},
        {"rate 0.75", true, false, false, false, true, false, 1},
        {"guide click", false, true, false, false, true, false, 2},
        {"for recording", false, false, true, false, true, false, 1},
        {"all muted, no click", false, false, false, true, false, false, 0},
        {"all muted with a click", false, true, false, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rate and the prepared state live in the mixer, so each row starts with a new one;
        // the job list belongs to the fixture and is cleared separately.
        recreate();
        mixes.jobs.clear();
        if (c.slowRate)
            finish(mixer->cycleRate());
        // The click counts as a layer of its own: with one audible entry the job holds 2 paths,
        // and with that entry muted the click alone remains, which is still enough for a true
        // answer.
        mixer->setGuideClick(c.click ? std::optional<int>(120) : std::nullopt, {.leadInBar = true});
        MixEntry e = entry(QStringLiteral("a"), a);
        e.muted = c.allMuted;
        DemoMixer::PrepareOptions options;
        options.forRecording = c.forRecording;
        EXPECT_EQ(finish(mixer->prepare({e}, options)), c.answer);
        EXPECT_EQ(mixer->stemMode(), c.stems);
        EXPECT_EQ(mixer->mixPath().has_value(), c.mixLayers > 0);
        EXPECT_FALSE(mixer->preparing());
        EXPECT_EQ(mixes.jobs.empty() ? 0u : mixes.jobs.back().paths.size(), c.mixLayers);
        if (c.mixLayers > 0) {
            EXPECT_TRUE(QFileInfo::exists(*mixer->mixPath()));
        }
    }
}

// A failing stem engine still gives a true answer through a mixed file, whereas a failed mixdown
// has nothing behind it.
TEST_F(DemoMixerTest, StemFailuresFallBackToTheMixdownAndAFailedMixdownAnswersFalse)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 8000));
    engineFails = true;
    EXPECT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    EXPECT_FALSE(mixer->stemMode());
    EXPECT_TRUE(mixer->mixPath().has_value());

    engineFails = false;
    recreate();
    DemoMixer::PrepareOptions recording;
    recording.forRecording = true;
    // With forRecording set the prepare goes for the mixdown, so refusing the folder leaves no
    // path that could succeed. The job list staying empty shows that it fails before any mixing.
    folderRefused = true;
    notifications = 0;
    mixes.jobs.clear();
    EXPECT_FALSE(finish(mixer->prepare({entry(QStringLiteral("a"), a)}, recording)));
    EXPECT_FALSE(mixer->preparing());
    EXPECT_FALSE(mixer->mixPath().has_value());
    EXPECT_GE(notifications, 2) << "preparing on, then off";
    EXPECT_TRUE(mixes.jobs.empty());
}

TEST_F(DemoMixerTest, AMediaPlayerThatCannotOpenTheMixLeavesNothingPrepared)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 8000));
    DemoMixerPlatform p = platform();
    p.makePlayer = [this]() -> std::unique_ptr<MixPlayer> {
        auto player = std::make_unique<FakeMixPlayer>(clock, playerCalls);
        player->failSource = true;
        return player;
    };
    // The platform is handed over at construction, so another player factory means replacing the
    // fixture's mixer and pointing guard at the new one.
    delete mixer;
    mixer = new DemoMixer(p);
    guard = mixer;
    DemoMixer::PrepareOptions recording;
    recording.forRecording = true;
    EXPECT_FALSE(finish(mixer->prepare({entry(QStringLiteral("a"), a)}, recording)));
    EXPECT_FALSE(mixer->preparing());
    finish(mixer->start());
    EXPECT_FALSE(mixer->playing());
}

// A bar is four beats of 60,000 / bpm ms: at 120 bpm 4 x 500 = 2,000 ms, or 88,200 frames at
// 44,100 per second. The lead-in delays the layers by that bar.
TEST_F(DemoMixerTest, GuideClickLengthsAndTheCountInShift)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(4'410, 8000));
    // In both rows with clickThrough the click runs 2,000 ms past the song: 2,000 + 180,000 +
    // 2,000 = 184,000 ms makes 8,114,400 frames, and without a lead-in 500 + 2,000 = 2,500 ms
    // makes 110,250. In the other rows the lead-in bar alone sets the length, as 8,000 ms at 30
    // bpm gives 352,800.
    struct Case {
        int bpm;
        bool leadIn;
        bool through;
        qint64 songMs;
        std::size_t clickFrames;
        qint64 leadInMs;
    } const cases[] = {
        {120, true, false, 0, 88'200, 2000},
        {120, true, true, 180'000, 8'114'400, 2000},
        {30, true, false, 0, 352'800, 8000},
        {300, true, false, 0, 35'280, 800},
        {120, false, true, 500, 110'250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, song " << c.songMs);
        mixer->setGuideClick(c.bpm, {.clickThrough = c.through, .clickVolume = 0.0, .leadInBar = c.leadIn, .songMs = c.songMs});
        // The lead-in follows from the settings alone, before a prepare has written a click file.
        EXPECT_EQ(mixer->guideLeadInMs(), c.leadInMs);
        ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
        ASSERT_TRUE(mixer->clickPath().has_value());
        EXPECT_TRUE(QFileInfo(*mixer->clickPath()).fileName().startsWith(QStringLiteral("guide_click_")));
        EXPECT_EQ(framesOf(*mixer->clickPath()), c.clickFrames);
        const MixJob& job = mixes.jobs.back();
        ASSERT_EQ(job.paths.size(), 2u);
        // The click comes first in the job, so index 0 is the click and index 1 the layer in
        // offsets and volumes too.
        EXPECT_EQ(job.paths[0], QFile::encodeName(*mixer->clickPath()).toStdString());
        EXPECT_EQ(job.offsets, (std::vector<std::int64_t>{0, c.leadInMs}));
        EXPECT_EQ(job.volumes[0], 0.0);
    }

    // With the click at volume 0, the layer is all the mix holds: it starts 2,000 ms in.
    mixer->setGuideClick(120, {.clickVolume = 0.0, .leadInBar = true});
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    const auto mix = wavfiles::readWav(mixer->mixPath()->toStdString());
    ASSERT_TRUE(mix);
    // One channel makes a sample index equal to a frame index. 2,000 ms x 44.1 = 88,200, so 88,199
    // is the last silent frame and 88,200 the first of the layer.
    ASSERT_EQ(mix->channels, 1);
    ASSERT_GT(mix->samples.size(), 88'201u);
    EXPECT_EQ(mix->samples[88'199], 0);
    EXPECT_EQ(mix->samples[88'200], 8000);

    // The click volume reaches the job as 0.9 of the setting, clamped to 0..1.
    mixer->setGuideClick(120, {.clickVolume = 1.7, .leadInBar = true});
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    // 1.7 is clamped to 1 before the factor applies. Multiplying first would give 1.53, clamped to
    // 1.0, so this value pins the order.
    EXPECT_DOUBLE_EQ(mixes.jobs.back().volumes[0], 0.9);
}

// 90 ms calibrated gives 54,000 us on both paths, 0.6 of it. At that ratio 30 ms would be 18,000,
// but lower limits hold: 40,000 for the mix and 46,000 for stems. 500 ms would be 300,000 and
// stops at 250,000; over Bluetooth 1,500 ms would be 900,000 and stops at 600,000.
TEST_F(DemoMixerTest, OutputLatency)
{
    struct Case {
        bool bluetooth;
        bool calibrated;
        double compMs;
        qint64 mixUs;
        qint64 stemUs;
    } const cases[] = {
        {false, true, 90, 54'000, 54'000},
        {false, true, 30, 40'000, 46'000},
        {false, true, 500, 250'000, 250'000},
        {true, true, 1500, 600'000, 600'000},
        {true, false, 1500, 140'000, 58'440},
    };
    for (const Case& c : cases) {
        recreate();
        mixer->setOutputLatency(c.bluetooth, c.calibrated, c.compMs);
        EXPECT_EQ(mixer->mixLatencyUs(), c.mixUs) << c.compMs;
        EXPECT_EQ(mixer->stemLatencyUs(), c.stemUs) << c.compMs;
    }
}

// Counts render jobs to show that a stem is kept while its key stays the same, and that one
// changed entry costs one new render, not two.
TEST_F(DemoMixerTest, StemsAreReusedUntilWhatShapesTheirAudioChanges)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(44'100, 8000));
    const QString b = layer(QStringLiteral("b.wav"), constant(44'100, 4000));
    QList<MixEntry> entries{entry(QStringLiteral("a"), a), entry(QStringLiteral("b"), b, 500)};
    ASSERT_TRUE(finish(mixer->prepare(entries)));
    ASSERT_TRUE(mixer->stemMode());
    const QStringList first = filesWithPrefix(QStringLiteral("melvarra_stem_"));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(stems.jobs.size(), 2u);

    entries[0].volume = 0.3;
    entries[1].pan = -0.6;
    entries[0].muted = true;
    ASSERT_TRUE(finish(mixer->prepare(entries)));
    EXPECT_EQ(stems.jobs.size(), 2u) << "volume, pan and mute render nothing";
    EXPECT_EQ(filesWithPrefix(QStringLiteral("melvarra_stem_")), first);

    entries[1].trimStartMs = 100;
    ASSERT_TRUE(finish(mixer->prepare(entries)));
    ASSERT_EQ(stems.jobs.size(), 3u);
    EXPECT_EQ(stems.jobs.back().sourcePath, b.toStdString());
    const QStringList after = filesWithPrefix(QStringLiteral("melvarra_stem_"));
    ASSERT_EQ(after.size(), 2) << "the replaced stem of b is deleted";
    // Jobs 0 and 1 are the first renders and job 2 is b's replacement. With two files left,
    // finding those of jobs 0 and 2 means that the one of job 1 is gone.
    EXPECT_TRUE(after.contains(QFileInfo(QString::fromStdString(stems.jobs[0].outPath)).fileName()));
    EXPECT_TRUE(after.contains(QFileInfo(QString::fromStdString(stems.jobs[2].outPath)).fileName()));

    // A stem file that vanished is rendered again.
    QFile::remove(QString::fromStdString(stems.jobs[0].outPath));
    ASSERT_TRUE(finish(mixer->prepare(entries)));
    // The count grows by one, from 3: an unchanged key is not enough for reuse when the file is no
    // longer on disk.
    EXPECT_EQ(stems.jobs.size(), 4u);
}

// The key decides whether a stem can be reused, so a shaping member left out of it would let an
// outdated stem be played. A new shaping member needs a line in the list below.
TEST_F(DemoMixerTest, StemKeyHoldsTheIdFirstAndEveryShapingMemberButNoLevels)
{
    MixEntry e = entry(QStringLiteral("id1"), QStringLiteral("/r/a.wav"), -20);
    const QString key = stemKey(e);
    EXPECT_TRUE(key.startsWith(QStringLiteral("id1|")));
    MixEntry levels = e;
    levels.volume = 0.1;
    levels.pan = 0.9;
    levels.muted = true;
    EXPECT_EQ(stemKey(levels), key);
    const std::vector<std::function<void(MixEntry&)>> shaping{
        [](MixEntry& m) { m.path = QStringLiteral("/r/b.wav"); },
        [](MixEntry& m) { m.offsetMs = 20; },
        [](MixEntry& m) { m.trimStartMs = 1; },
        [](MixEntry& m) { m.trimEndMs = 1; },
        [](MixEntry& m) { m.fadeInMs = 1; },
        [](MixEntry& m) { m.fadeOutMs = 1; },
        [](MixEntry& m) { m.effects.reverb = 0.4; },
    };
    for (std::size_t i = 0; i < shaping.size(); ++i) {
        // Starts from a fresh copy of e, so a differing key can be put down to this one member.
        MixEntry changed = e;
        shaping[i](changed);
        EXPECT_NE(stemKey(changed), key) << "member " << i;
    }
}

// A file that cannot be read or has an unusable header lands in unplayableIds(); a readable one
// whose audio is cut away entirely does not. Neither kind makes prepare() fail while a good layer
// is present.
TEST_F(DemoMixerTest, UnreadableLayersAreUnplayableButATrimmedAwayLayerIsOnlySilent)
{
    const QString good = layer(QStringLiteral("good.wav"), constant(44'100, 8000));
    const QString shortLayer = layer(QStringLiteral("short.wav"), constant(4'410, 8000));
    const QString noChannels = QDir(layers).filePath(QStringLiteral("zero.wav"));
    // The header claims zero channels here and a rate of 1 in the next file; the samples are
    // ordinary, so the header alone makes them unusable.
    wavfiles::writeBytes(noChannels.toStdString(), wavfiles::craftedWav(0, 44'100, 16, constant(4'410, 8000)));
    const QString badRate = QDir(layers).filePath(QStringLiteral("rate.wav"));
    wavfiles::writeBytes(badRate.toStdString(), wavfiles::craftedWav(1, 1, 16, constant(4'410, 8000)));

    // 4,410 frames are 100 ms, so trimming 100 ms from the start leaves nothing. The offset of
    // -500 ms below reaches past the end of the same layer.
    MixEntry trimmed = entry(QStringLiteral("trimmed"), shortLayer);
    trimmed.trimStartMs = 100;
    MixEntry cutByOffset = entry(QStringLiteral("cut"), shortLayer, -500);
    const QList<MixEntry> entries{entry(QStringLiteral("good"), good),
                                  trimmed,
                                  cutByOffset,
                                  entry(QStringLiteral("zero"), noChannels),
                                  entry(QStringLiteral("rate"), badRate),
                                  entry(QStringLiteral("missing"), QDir(layers).filePath(QStringLiteral("none.wav")))};
    ASSERT_TRUE(finish(mixer->prepare(entries)));
    EXPECT_TRUE(mixer->stemMode());
    EXPECT_EQ(mixer->unplayableIds(),
              (QSet<QString>{QStringLiteral("zero"), QStringLiteral("rate"), QStringLiteral("missing")}));

    // The good layer is heard.
    finish(mixer->start());
    captureOutput = true;
    advance(100);
    // 8000 of 32,768 is about 0.24, well over the 0.1 asked for.
    EXPECT_TRUE(std::any_of(captured.begin(), captured.end(), [](float v) { return v > 0.1f; }));
    finish(mixer->stop());

    // In a mixdown they are skipped and the rest is mixed; the set is left as it was.
    DemoMixer::PrepareOptions recording;
    recording.forRecording = true;
    ASSERT_TRUE(finish(mixer->prepare(entries, recording)));
    // This is the good layer's length alone; the skipped entries add nothing.
    EXPECT_EQ(framesOf(*mixer->mixPath()), 44'100u);
    EXPECT_EQ(mixer->unplayableIds().size(), 3);
}

TEST_F(DemoMixerTest, MixAndClickFilesGoOneSecondAfterTheStopOr120sWhenKept)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(4'410, 8000));
    mixer->setGuideClick(120, {.leadInBar = true});
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
        // Copied before the stop, because the mixer gives up both paths at once while the files
        // live on until the delay is over.
        const QString mix = *mixer->mixPath();
        const QString click = *mixer->clickPath();
        DemoMixer::StopOptions options;
        options.keepPreparedFile = keep;
        finish(mixer->stop(options));
        EXPECT_FALSE(mixer->mixPath().has_value());
        EXPECT_FALSE(mixer->clickPath().has_value());
        const qint64 after = keep ? 120'000 : 1'000;
        // Checks both sides of the deadline: one millisecond before it the files must exist, at it
        // they must be gone.
        advance(after - 1);
        EXPECT_TRUE(QFileInfo::exists(mix));
        EXPECT_TRUE(QFileInfo::exists(click));
        advance(1);
        EXPECT_FALSE(QFileInfo::exists(mix));
        EXPECT_FALSE(QFileInfo::exists(click));
    }
}

namespace {

// Backdates a file's access and modification times to ageSeconds before nowUs. With link set,
// lutimes changes the link itself, where utimes would follow it to the target. A failing ASSERT
// returns from this helper only; the calling test goes on.
void setAge(const QString& path, qint64 nowUs, qint64 ageSeconds, bool link = false)
{
    const qint64 at = nowUs - ageSeconds * 1'000'000;
    timeval times[2];
    for (timeval& t : times) {
        t.tv_sec = static_cast<time_t>(at / 1'000'000);
        t.tv_usec = static_cast<suseconds_t>(at % 1'000'000);
    }
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(link ? ::lutimes(name.constData(), times) : ::utimes(name.constData(), times), 0) << name.constData();
}

// Writing renews the modification time, and the byte may reach the disk only when f closes on
// return, so setAge() has to come after this call.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// The age limit lies around 86,400 s, one day: 86,401 goes and 86,399 stays. Age alone is not
// enough: other_1.wav stays at 90,000 s for its name, and the folder and the link stay despite a
// matching prefix.
TEST_F(DemoMixerTest, StaleFileSweep)
{
    const qint64 now = clock.now().microsecondsSinceEpoch();
    const QDir dir(folder);
    struct Case {
        const char* name;
        qint64 ageSeconds;
        bool removed;
    } const cases[] = {
        {"melvarra_stem_1_1.wav", 86'401, true},
        {"melvarra_mix_1.wav", 86'401, true},
        {"guide_click_1.wav", 86'401, true},
        {"melvarra_stem_2_2.wav", 86'399, false},
        {"melvarra_mix_2.wav", 86'399, false},
        {"other_1.wav", 90'000, false},
    };
    for (const Case& c : cases) {
        touch(dir.filePath(QString::fromLatin1(c.name)));
        setAge(dir.filePath(QString::fromLatin1(c.name)), now, c.ageSeconds);
    }
    // A sub-folder with our prefix, and a link with our prefix to an old file outside.
    dir.mkdir(QStringLiteral("melvarra_stem_dir"));
    touch(dir.filePath(QStringLiteral("melvarra_stem_dir/melvarra_stem_9_9.wav")));
    setAge(dir.filePath(QStringLiteral("melvarra_stem_dir/melvarra_stem_9_9.wav")), now, 90'000);
    // The folder is aged after its content, since creating a file in it renews the folder's own
    // time.
    setAge(dir.filePath(QStringLiteral("melvarra_stem_dir")), now, 90'000);
    const QString outside = QDir(home.path()).filePath(QStringLiteral("precious.wav"));
    touch(outside);
    setAge(outside, now, 90'000);
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral("melvarra_mix_link.wav"))));
    // The link itself needs the old time; with only its target aged, the link could be spared just
    // for being young.
    setAge(dir.filePath(QStringLiteral("melvarra_mix_link.wav")), now, 90'000, true);

    EXPECT_EQ(sweepStaleMixerFiles(folder, now), 3);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("melvarra_stem_dir/melvarra_stem_9_9.wav"))));
    // isSymLink() looks at the link itself, where exists() would follow it to the target.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("melvarra_mix_link.wav"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// The sweep is tied to the process and not to a mixer, so a new mixer from recreate() must not run
// it again.
TEST_F(DemoMixerTest, TheFirstStemPrepareOfTheProcessSweepsOnce)
{
    const qint64 now = clock.now().microsecondsSinceEpoch();
    const QString a = layer(QStringLiteral("a.wav"), constant(4'410, 8000));
    const QString old1 = QDir(folder).filePath(QStringLiteral("melvarra_mix_1.wav"));
    touch(old1);
    setAge(old1, now, 100'000);
    ASSERT_TRUE(finish(mixer->prepare({entry(QStringLiteral("a"), a)})));
    // The prepare's answer does not say that the sweep is finished, so without this wait the check
    // could look too early.
    lastMixerSweepForTest().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(old1));

    const QString old2 = QDir(folder).filePath(QStringLiteral("melvarra_mix_2.wav"));
    touch(old2);
    setAge(old2, now, 100'000);
    recreate();
    // The new offset changes the stem key, so this prepare needs a stem of its own. At 100,000 s
    // old2 is over the limit and a second sweep would delete it.
    MixEntry moved = entry(QStringLiteral("a"), a, 10);
    ASSERT_TRUE(finish(mixer->prepare({moved})));
    lastMixerSweepForTest().waitForFinished();
    EXPECT_TRUE(QFileInfo::exists(old2)) << "once per process";
}

TEST_F(DemoMixerTest, PreparesRunOneAtATimeInCallOrder)
{
    const QString a = layer(QStringLiteral("a.wav"), constant(4'410, 8000));
    std::vector<QString> order;
    stems.onJob = [&] { order.push_back(QStringLiteral("render")); };
    // Renders now wait for releaseOne(), which keeps the first prepare unfinished for as long as
    // the test needs.
    stems.hold = true;
    // The coroutine reaches order through the lambda object, so tracked has to outlive both tasks.
    // task and name are taken by value and live in the coroutine's frame.
    auto tracked = [&](QCoro::Task<bool> task, QString name) -> QCoro::Task<bool> {
        const bool ok = co_await std::move(task);
        order.push_back(name);
        co_return ok;
    };
    // A different offset means a different stem key; with the same one the second prepare could
    // reuse the stem and log no render.
    MixEntry second = entry(QStringLiteral("a"), a, 250);
    // QCoro tasks start running when called, so both prepares are under way before either is
    // waited for.
    auto first = tracked(mixer->prepare({entry(QStringLiteral("a"), a)}), QStringLiteral("first answered"));
    auto next = tracked(mixer->prepare({second}), QStringLiteral("second answered"));
    // Gives a second prepare that wrongly runs in parallel time to show itself as another render
    // in the log.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    advance(100);
    EXPECT_EQ(order, std::vector<QString>{QStringLiteral("render")});
    EXPECT_TRUE(mixer->preparing());
    stems.releaseOne();
    EXPECT_TRUE(finish(std::move(first)));
    // The second render starts only after the first prepare is done, so events are processed until
    // it is held, for at most 50 turns.
    for (int i = 0; i < 50 && stems.held() == 0; ++i)
        QCoreApplication::processEvents();
    stems.releaseOne();
    EXPECT_TRUE(finish(std::move(next)));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("render"), QStringLiteral("first answered"),
                                           QStringLiteral("render"), QStringLiteral("second answered")}));
    EXPECT_EQ(mixer->entries().front().offsetMs, 250);
}
