/*
 * Renders small jobs through SoundFontEngine and checks the samples, the order of answers and what
 * happens when a bank cannot be loaded. A job holds programs by channel, notes and a frame count;
 * render() answers with a future of samples or nothing. The output is the frames plus a tail of
 * 22,050 samples, rounded up to blocks of 64, and a note sounds from the start of its block. Tests
 * that count workers or make a start fail build their own engine, because the first start settles
 * the bank path for good.
 */
#include "core/assets.h"
#include "features/practice/dsp/loop_sf.h"
#include "core/soundfont/soundfont_engine.h"
#include "support/console_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using Samples = SoundFontEngine::Samples;

QString bankPath() { return assetPath(QString::fromLatin1(kSoundFontAsset)); }

SfRenderJob chordJob(std::int64_t frames, int velocity = 100, std::int64_t length = 22'050)
{
    SfRenderJob job;
    job.programs = {{0, 0}};
    for (int key : {60, 64, 67})
        job.notes.push_back(SfNote{.channel = 0, .key = key, .velocity = velocity, .start = 0, .length = length});
    job.frames = frames;
    return job;
}

bool allZero(const Samples& s) { return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; }); }

TEST(SoundFontEngine, AnEmptyJobIsTheTailOfSilenceInWholeBlocks)
{
    SfRenderJob job;
    job.frames = 0;
    const std::optional<Samples> out = SoundFontEngine::instance().render(job).result();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), 22'080u); // 22,050 rounded up to 345 blocks of 64
    EXPECT_TRUE(allZero(*out));
    EXPECT_TRUE(SoundFontEngine::instance().ensureStarted().result());
}

TEST(SoundFontEngine, RendersNotesFromTheBlockThatHoldsThem)
{
    SfRenderJob job = chordJob(44'100);
    for (SfNote& n : job.notes)
        n.start = 1'000; // inside the block starting at 960
    const Samples out = *SoundFontEngine::instance().render(job).result();
    EXPECT_EQ(out.size(), 66'176u); // 66,150 rounded up to 64
    // 1,000 / 64 is 15.6, so the notes fall in block 15, which begins at 960. What comes before
    // must be exact zeros.
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 960, [](std::int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::any_of(out.begin() + 960, out.begin() + 1'200, [](std::int16_t v) { return v != 0; }));
    const auto peak = std::max_element(out.begin(), out.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*peak), 2'063); // louder than -24 dBFS with synth.gain 1.0
}

TEST(SoundFontEngine, ANoteFarIntoALongJobSoundsFromTheBlockThatHoldsIt)
{
    // Sample 20,000 lies beyond the first runs of blocks a render makes in one call.
    SoundFontEngine& engine = SoundFontEngine::instance();
    const SfRenderJob alone = chordJob(44'100);
    SfRenderJob later = alone;
    later.notes.push_back(SfNote{.channel = 0, .key = 72, .velocity = 110, .start = 20'000, .length = 10'000});
    const Samples a = *engine.render(alone).result();
    const Samples b = *engine.render(later).result();
    ASSERT_EQ(a.size(), b.size());
    // The chord is held until 22,050, so silence cannot mark where the new note enters; the first
    // sample where the two renders part does. 20,000 / 64 is 312.5, and block 312 starts at
    // 19,968.
    const auto firstDifference = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    EXPECT_GE(firstDifference, 19'968); // the block starting at 19,968 holds it
    EXPECT_LT(firstDifference, 19'968 + 64);
}

TEST(SoundFontEngine, VelocityAndLengthRulesShapeTheEvents)
{
    SoundFontEngine& engine = SoundFontEngine::instance();
    // Velocity 200 must give the same samples as 127, so a value above the MIDI maximum is
    // clamped, not dropped.
    EXPECT_EQ(engine.render(chordJob(44'100, 200)).result(), engine.render(chordJob(44'100, 127)).result());
    const std::optional<Samples> silent = engine.render(chordJob(44'100, 0)).result();
    ASSERT_TRUE(silent);
    EXPECT_TRUE(allZero(*silent));
    EXPECT_TRUE(allZero(*engine.render(chordJob(44'100, 100, 0)).result()));
    // Keys and channels FluidSynth refuses are skipped, never fatal.
    SfRenderJob odd = chordJob(4'410);
    odd.notes.push_back(SfNote{.channel = 40, .key = 60, .velocity = 90, .start = 0, .length = 100});
    odd.notes.push_back(SfNote{.channel = 0, .key = 300, .velocity = 90, .start = 0, .length = 100});
    odd.programs[-3] = 7;
    EXPECT_TRUE(engine.render(odd).result());
}

TEST(SoundFontEngine, JobsStartFromAResetSynthesiser)
{
    SoundFontEngine& engine = SoundFontEngine::instance();
    // The notes last 1,000,000 samples but the job ends after 2,000 plus the tail, so their end is
    // not reached. Were the voices not cleared between jobs, the empty job queued next would pick
    // up their sound.
    const auto first = engine.render(chordJob(2'000, 110, 1'000'000)); // still held at its end
    SfRenderJob empty;
    empty.frames = 1'000;
    const auto second = engine.render(empty);
    EXPECT_FALSE(allZero(*first.result()));
    EXPECT_TRUE(allZero(*second.result()));
    EXPECT_EQ(engine.render(chordJob(30'000)).result(), engine.render(chordJob(30'000)).result());
}

TEST(SoundFontEngine, AJobSoundsTheSameWhateverRanBefore)
{
    // Drums whose open hat still rings when the job ends, the case that left traces in the voices.
    DrumBar bar;
    bar.kick[0] = 2;
    bar.openHat[15] = 2;
    const SfRenderJob drums =
        planSfPreview({.bars = 2, .bpm = 120, .drumKit = 0, .drumBars = std::vector<DrumBar>{bar}})->job;
    SfRenderJob busy = chordJob(20'000);
    busy.programs[1] = 33;
    busy.programs[9] = 0;
    // k % 3 sends the notes to channels 9, 1 and 2 in turn. One starts every 500 samples and lasts
    // at least 3,000, so many voices overlap.
    for (int k = 0; k < 20; ++k)
        busy.notes.push_back(SfNote{.channel = k % 3 == 0 ? 9 : k % 3, .key = 36 + k, .velocity = 100,
                                    .start = k * 500, .length = 3'000 + 100 * k});

    // Private engines have a known history: one renders the drums first, the other after the busy
    // job. The last check repeats the drums after their own ring.
    SoundFontEngine fresh(bankPath());
    SoundFontEngine used(bankPath());
    const Samples first = *fresh.render(drums).result();
    (void)used.render(busy).result();
    EXPECT_EQ(*used.render(drums).result(), first);
    EXPECT_EQ(*fresh.render(drums).result(), first);
}

TEST(SoundFontEngine, AnswersRequestsInArrivalOrder)
{
    SoundFontEngine engine(bankPath());
    std::mutex mutex;
    std::vector<int> order;
    std::vector<QFuture<void>> done;
    for (int i = 0; i < 5; ++i) {
        // Longest first: a worker that served short jobs early would answer out of order.
        QFuture<std::optional<Samples>> reply = engine.render(chordJob(44'100 * (5 - i)));
        // With a Sync launch this runs in the thread that completes the reply, or here if it is
        // already complete, so order needs the lock. A failed render records -1.
        done.push_back(reply.then(QtFuture::Launch::Sync, [&mutex, &order, i](const std::optional<Samples>& s) {
            std::lock_guard lock(mutex);
            order.push_back(s ? i : -1);
        }));
    }
    for (QFuture<void>& f : done)
        f.waitForFinished();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(engine.workersStarted(), 1);
}

TEST(SoundFontEngine, StartsOnceForEveryCaller)
{
    SoundFontEngine engine(bankPath());
    EXPECT_EQ(engine.workersStarted(), 0);
    QFuture<bool> first = engine.ensureStarted();
    QFuture<bool> second = engine.ensureStarted();
    // The path is fixed once a start has been asked for, finished or not; before that, as in the
    // next test, it can be changed.
    EXPECT_FALSE(engine.setSoundFontPath(QStringLiteral("/elsewhere.sf2")));
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_TRUE(engine.ensureStarted().result());
    EXPECT_EQ(engine.workersStarted(), 1);
}

TEST(SoundFontEngine, AMissingBankFailsForGoodAndRendersNothing)
{
    ConsoleCapture console;
    SoundFontEngine engine(bankPath());
    // The engine was built with the good bank, so the failure also shows that the replacement path
    // is the one loaded.
    ASSERT_TRUE(engine.setSoundFontPath(QStringLiteral("/nonexistent/melvarra/GM.sf2")));
    EXPECT_FALSE(engine.ensureStarted().result());
    const QStringList lines = console.taken().filter(QStringLiteral("[soundfont] start failed: "));
    ASSERT_EQ(lines.size(), 1) << console.taken().join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[soundfont] start failed: ")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("/nonexistent/melvarra/GM.sf2")));

    QFuture<std::optional<Samples>> reply = engine.render(chordJob(1'000));
    EXPECT_TRUE(reply.isFinished()); // answered at once, nothing sent
    EXPECT_FALSE(reply.result());
    EXPECT_FALSE(engine.ensureStarted().result());
    EXPECT_EQ(engine.workersStarted(), 1); // never retried
}

TEST(SoundFontEngine, RendersQueuedDuringAFailedStartAnswerNone)
{
    SoundFontEngine engine(QStringLiteral("/nonexistent/melvarra/GM.sf2"));
    // No ensureStarted() comes first: the render itself sets off the start. When that fails the
    // render must still be answered, or result() would block for good.
    QFuture<std::optional<Samples>> early = engine.render(chordJob(1'000));
    EXPECT_FALSE(early.result());
    EXPECT_FALSE(engine.ensureStarted().result());
}

TEST(SoundFontEngine, ARejectedBankOnlyAnswersFalse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.sf2"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The size is passed because the header holds zero bytes; read as a C string it would end
    // after five bytes instead of 16.
    f.write(QByteArray("RIFF\x10\0\0\0sfbkLIST", 16) + QByteArray(200, 'x'));
    f.close();

    ConsoleCapture console;
    SoundFontEngine engine(path);
    EXPECT_FALSE(engine.ensureStarted().result());
    EXPECT_TRUE(console.taken().filter(QStringLiteral("[soundfont] start failed")).isEmpty());
    EXPECT_FALSE(engine.render(chordJob(1'000)).result());
}

TEST(SoundFontEngine, AnOverlongRenderAnswersNoneAndTheEngineStaysReady)
{
    ConsoleCapture console;
    SoundFontEngine engine(bankPath());
    SfRenderJob huge;
    // 2^40 samples of 16 bits would take 2 TiB. The failure stays with this job: the ordinary
    // render after it must succeed on the same engine.
    huge.frames = std::int64_t{1} << 40; // e.g. a corrupt stored length
    EXPECT_FALSE(engine.render(huge).result());
    EXPECT_EQ(console.taken().filter(QStringLiteral("[soundfont] render failed: ")).size(), 1);
    EXPECT_TRUE(engine.render(chordJob(1'000)).result());
}

} // namespace
