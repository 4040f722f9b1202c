/*
 * Checks the step from stored practice data to audio jobs, and the asynchronous calls that run
 * those jobs. Stored effects and mix entries are plain values, compared after conversion or
 * copying. The audio tests write small WAV files into a temporary home, start jobs that return a
 * QFuture, and wait for each through settle and await. Results and exceptions both arrive that
 * way, and the files are read only after their futures have finished.
 */
#include "features/practice/jobs/effect_settings_of.h"
#include "features/practice/jobs/mix_entry.h"
#include "features/practice/jobs/mix_jobs.h"

#include "support/await.h"
#include "support/temp_home.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <QList>

namespace {

using wavfiles::Samples;

// Turns a QFuture into a QCoro task, the form the tests hand to await. An exception stored in the
// future is thrown again at the co_await and so reaches the test's own catch.
template<class T>
QCoro::Task<T> settle(QFuture<T> future)
{
    co_return co_await future;
}

class AudioJobs : public TempHomeTest
{
protected:
    std::string file(const std::string& name) const { return home.path().toStdString() + "/" + name; }
};

TEST(EffectSettingsOf, CarriesEveryMemberAndTheActiveTest)
{
    const TrackEffects stored{.cleanup = true, .reverb = 0.3, .reverbSize = 0.7, .tone = QStringLiteral("warm"),
                              .compress = 0.5, .modType = QStringLiteral("flanger"), .modAmount = 0.2,
                              .delayMs = 350, .delayFeedback = 0.4, .delayMix = 0.25};
    // The text members change from QString to std::string on the way, while the numbers must
    // arrive unchanged.
    EXPECT_EQ(effectSettingsOf(stored),
              (EffectSettings{.cleanup = true, .reverb = 0.3, .reverbSize = 0.7, .tone = "warm", .compress = 0.5,
                              .modType = "flanger", .modAmount = 0.2, .delayMs = 350, .delayFeedback = 0.4,
                              .delayMix = 0.25}));
    EXPECT_EQ(effectSettingsOf(TrackEffects{}), EffectSettings{});
    // The rows include an unknown tone and side values such as a reverb size without a reverb
    // amount. Both types must agree on whether there is anything to render, whatever the answer
    // is.
    for (const TrackEffects& fx :
         {TrackEffects{}, TrackEffects{.tone = QStringLiteral("foo")}, TrackEffects{.modType = QStringLiteral("chorus")},
          TrackEffects{.reverbSize = 0.9, .modAmount = 0.1, .delayFeedback = 0.9, .delayMix = 1.0}})
        EXPECT_EQ(effectSettingsOf(fx).isActive(), fx.isActive());
}

TEST(MixEntry, CopyWithReplacesOnlyTheGivenMembers)
{
    const MixEntry entry{.id = QStringLiteral("l1"), .path = QStringLiteral("/r/a.wav"), .offsetMs = -200,
                         .volume = 0.8, .pan = -0.5, .effects = TrackEffects{.compress = 0.3}, .trimStartMs = 10,
                         .trimEndMs = 20, .fadeInMs = 30, .fadeOutMs = 40};
    EXPECT_EQ(entry.copyWith({}), entry);
    MixEntry expected = entry;
    expected.muted = true;
    // Each copy starts from entry and not from the copy before it, so muted has to be given again
    // in the next call.
    EXPECT_EQ(entry.copyWith({.muted = true}), expected);
    expected.pan = 0.25;
    expected.volume = 0.0;
    // A volume of 0.0 counts as given: zero replaces the old 0.8 and is not taken for an absent
    // value.
    EXPECT_EQ(entry.copyWith({.muted = true, .pan = 0.25, .volume = 0.0}), expected);
    EXPECT_FALSE(entry.muted);
}

TEST_F(AudioJobs, AnswerOnTheCallersThreadThroughAFuture)
{
    wavfiles::writeWav(file("a.wav"), Samples(44'100, 0));
    const MixJob job{.paths = {file("a.wav")}, .offsets = {500}, .volumes = {1}, .outPath = file("mix.wav")};
    EXPECT_EQ(await(settle(mixTracksToWavAsync(job))), QString::fromStdString(job.outPath));
    // 500 ms of offset is 22,050 samples, and with the 44,100 of the layer that makes 66,150.
    EXPECT_EQ(wavfiles::readWav(job.outPath)->samples.size(), 66'150u);

    const StemJob stem{.sourcePath = file("a.wav"), .outPath = file("stem.wav"), .offsetMs = 500};
    EXPECT_EQ(await(settle(renderStemToWavAsync(stem))), 1'500);
    // This needs the stem written just above: 1,500 ms less a head of 500 ms leaves 1,000 ms.
    EXPECT_EQ(await(settle(alignWavHeadAsync({.path = file("stem.wav"), .trimMs = 500}))), 1'000);
    // The file holds only zeros, so there is no level to raise and mastering answers false.
    EXPECT_FALSE(await(settle(masterWavInPlaceAsync(QString::fromStdString(file("a.wav"))))));
}

TEST_F(AudioJobs, ErrorsReachTheFutureWithJobAndReason)
{
    wavfiles::writeWav(file("a.wav"), Samples(100, 1000));
    struct Failing {
        MixJob job;
        // Left empty where the wording of the reason is not pinned down; then only the job's
        // prefix is checked.
        std::string message;
    };
    const std::string out = file("mix.wav");
    // In the second case the empty lists agree in length, so the job gets as far as opening its
    // output and fails on the folder that does not exist.
    const std::vector<Failing> cases{
        {{.paths = {file("a.wav")}, .offsets = {0}, .volumes = {}, .outPath = out},
         "mixdown " + out + ": volumes has 0 entries but paths has 1"},
        {{.paths = {}, .offsets = {}, .volumes = {}, .outPath = file("none/mix.wav")},
         "mixdown " + file("none/mix.wav") + ": cannot write " + file("none/mix.wav") + ": No such file or directory"},
        // A position no machine can hold, as a restored store might carry.
        {{.paths = {file("a.wav")}, .offsets = {9'000'000'000'000'000}, .volumes = {1}, .outPath = out}, ""},
        // An effect tail of a million years, failing while the layers are shaped side by side.
        {{.paths = {file("a.wav"), file("a.wav")}, .offsets = {0, 0}, .volumes = {1, 1}, .outPath = out,
          .effects = {EffectSettings{}, EffectSettings{.reverb = 0.5, .reverbSize = 1e12}}},
         ""},
    };
    for (const Failing& c : cases) {
        try {
            await(settle(mixTracksToWavAsync(c.job)));
            ADD_FAILURE() << c.message;
        } catch (const AudioJobError& e) {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a test for the prefix.
            if (c.message.empty())
                EXPECT_EQ(e.message().toStdString().rfind("mixdown " + out + ": ", 0), 0u) << e.what();
            else
                EXPECT_EQ(e.what(), c.message);
        }
    }
    // Three of the cases share this output path, and none may leave a file there.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(AudioJobs, ConcurrentJobsDitherFromTheirOwnSeed)
{
    // Overflowing mixdowns and masterings in parallel on pooled threads give what one job alone gives.
    Samples loud(44'100);
    // Two layers of ±30,000 add up to ±60,000, far past the 16-bit limit of 32,767, so each
    // mixdown has to bring its peaks down.
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = static_cast<std::int16_t>(i % 2 ? -30'000 : 30'000);
    wavfiles::writeWav(file("loud.wav"), loud);
    QList<QFuture<QString>> mixes;
    QList<QFuture<bool>> masters;
    for (int i = 0; i < 6; ++i) {
        const std::string name = file("mix" + std::to_string(i) + ".wav");
        mixes.append(mixTracksToWavAsync(
            {.paths = {file("loud.wav"), file("loud.wav")}, .offsets = {0, 0}, .volumes = {1, 1}, .outPath = name}));
        // Mastering rewrites its file, so each job needs its own copy. The mixdowns only read
        // loud.wav and can share it.
        wavfiles::writeWav(file("m" + std::to_string(i) + ".wav"), loud);
        masters.append(masterWavInPlaceAsync(QString::fromStdString(file("m" + std::to_string(i) + ".wav"))));
    }
    // All futures must be finished before the files are compared, or a half-written one could be
    // read.
    for (auto& f : mixes)
        await(settle(f));
    for (auto& f : masters)
        EXPECT_TRUE(await(settle(f)));
    for (int i = 1; i < 6; ++i) {
        // Equal bytes show that no job's noise depends on how the others were scheduled; a
        // generator shared between threads would break this.
        EXPECT_EQ(wavfiles::readBytes(file("mix" + std::to_string(i) + ".wav")), wavfiles::readBytes(file("mix0.wav")));
        EXPECT_EQ(wavfiles::readBytes(file("m" + std::to_string(i) + ".wav")), wavfiles::readBytes(file("m0.wav")));
    }
    // The two kinds of job must differ from each other, so the equalities above do not come from
    // every job writing the same bytes.
    EXPECT_NE(wavfiles::readBytes(file("mix0.wav")), wavfiles::readBytes(file("m0.wav")));
}

} // namespace
