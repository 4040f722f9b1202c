// The offline mix engine and level tools as separate processes writing real files, checked with sox.

#include "support/temp_home.h"
#include "tool_run.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using toolrun::runJob;
using toolrun::soxi;
using wavfiles::Samples;

// Every name resolves inside the temporary home, so a file written by one job can be read back
// under the same short name by the next job or by sox.
class MixEngineFiles : public TempHomeTest
{
protected:
    std::string file(const std::string& name) const { return home.path().toStdString() + "/" + name; }
    QString qfile(const std::string& name) const { return QString::fromStdString(file(name)); }
    Json job(const Json& body) const { return runJob(file("job.json"), body); }
};

TEST_F(MixEngineFiles, MixdownOfOnlyAMissingLayerIsATenthOfASecondOfSilence)
{
    const Json answer = job({{"job", "mix"}, {"paths", {file("missing.wav")}}, {"offsets", {0}}, {"volumes", {1.0}},
                             {"outPath", file("mix.wav")}});
    EXPECT_EQ(answer, file("mix.wav"));
    // With no layer to set the length, the mix is still 0.1 s long: 0.1 × 44,100 = 4,410 samples.
    EXPECT_EQ(soxi("s", file("mix.wav")), "4410");
    EXPECT_EQ(soxi("c", file("mix.wav")), "1");
    EXPECT_EQ(soxi("r", file("mix.wav")), "44100");
    EXPECT_EQ(soxi("b", file("mix.wav")), "16");
}

TEST_F(MixEngineFiles, LayerLandsAtOffsetPlusTrimAndAPanMakesItStereo)
{
    wavfiles::writeWav(file("const.wav"), Samples(88'200, 10'000));
    wavfiles::writeWav(file("silent.wav"), Samples(1'000, 0));
    job({{"job", "mix"}, {"paths", {file("const.wav")}}, {"offsets", {1000}}, {"volumes", {1.0}},
         {"trimStarts", {250}}, {"outPath", file("mono.wav")}});
    const Samples mono = toolrun::soxSamples(file("mono.wav"));
    // The offset of 1,000 ms plus the trim of 250 ms puts the first kept sample at 1.25 s × 44,100
    // = 55,125. The trim drops 11,025 of the 88,200 samples and leaves 77,175, so the mix ends at
    // 132,300, the same 3 s as without a trim.
    ASSERT_EQ(mono.size(), 55'125u + 88'200 - 11'025);
    EXPECT_EQ(mono[55'124], 0);
    EXPECT_EQ(mono[55'125], 10'000);

    // The second layer is silent and matters only for its pan: 0.01 on one layer is enough to turn
    // the whole mix to stereo. The trim list has one entry for two paths, so a shorter list is
    // accepted here.
    job({{"job", "mix"}, {"paths", {file("const.wav"), file("silent.wav")}}, {"offsets", {1000, 0}},
         {"volumes", {1.0, 1.0}}, {"pans", {0.0, 0.01}}, {"trimStarts", {250}}, {"outPath", file("stereo.wav")}});
    EXPECT_EQ(soxi("c", file("stereo.wav")), "2");
    const Samples stereo = toolrun::soxSamples(file("stereo.wav"));
    ASSERT_EQ(stereo.size(), 2 * mono.size());
    EXPECT_EQ(stereo[2 * 55'124], 0);
    // Samples are interleaved, so frame n starts at index 2n. A centred layer goes to both sides
    // at √½ of its level: 10,000 × 0.7071 = 7,071.
    EXPECT_EQ(stereo[2 * 55'125], 7'071);
    EXPECT_EQ(stereo[2 * 55'125 + 1], 7'071);
}

TEST_F(MixEngineFiles, CraftedHeadersAreRefusedEverywhereAndLeftAlone)
{
    wavfiles::writeWav(file("good.wav"), Samples(4'410, 0));
    for (const auto& [name, bytes] :
         {std::pair{"zero.wav", wavfiles::craftedWav(0, 44'100, 16, wavfiles::sine(440, 0.1, 44'100))},
          std::pair{"onehz.wav", wavfiles::craftedWav(1, 1, 16, wavfiles::sine(440, 0.1, 44'100))}}) {
        const std::string path = file(name);
        wavfiles::writeBytes(path, bytes);
        // The second copy is what cmp compares with at the end, since align, lift and master work
        // on the file in place.
        const std::string copy = file(std::string("orig_") + name);
        wavfiles::writeBytes(copy, bytes);

        job({{"job", "mix"}, {"paths", {path, file("good.wav")}}, {"offsets", {0, 0}}, {"volumes", {1.0, 1.0}},
             {"outPath", file("mix.wav")}});
        // The mix is as long as good.wav alone, so a refused layer adds no time and does not fail
        // the job.
        EXPECT_EQ(soxi("s", file("mix.wav")), "4410") << name;
        // Stem and align answer a length in milliseconds, so a refusal reads 0. Lift and master
        // answer whether they did their work, so it reads false.
        EXPECT_EQ(job({{"job", "stem"}, {"sourcePath", path}, {"outPath", file("stem.wav")}}), 0) << name;
        EXPECT_EQ(job({{"job", "align"}, {"path", path}, {"trimMs", -20}, {"drift", 1.01}}), 0) << name;
        EXPECT_EQ(job({{"job", "lift"}, {"path", path}}), false) << name;
        EXPECT_EQ(job({{"job", "master"}, {"path", path}}), false) << name;
        EXPECT_EQ(toolrun::run(QStringLiteral("cmp"), {QString::fromStdString(path), QString::fromStdString(copy)}).exitCode, 0)
            << name;
    }
}

TEST_F(MixEngineFiles, MasteringAndLiftReachTheirLevels)
{
    toolrun::sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-b"),
                  QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"), qfile("square.wav"),
                  QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("square"), QStringLiteral("220")});
    EXPECT_EQ(job({{"job", "master"}, {"path", file("square.wav")}}), true);
    // 29,196 is about 0.891 of 32,768, roughly −1 dBFS, and no sample may lie above it after
    // mastering.
    EXPECT_LE(wavfiles::peakOf(toolrun::soxSamples(file("square.wav"))), 29'196);

    // A tone of RMS 0.005: 440 Hz at amplitude 0.005 × √2.
    toolrun::sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-b"),
                  QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-D"), qfile("tone.wav"),
                  QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440"),
                  QStringLiteral("vol"), QString::number(0.005 * std::sqrt(2.0), 'f', 8)});
    EXPECT_EQ(job({{"job", "lift"}, {"path", file("tone.wav")}}), true);
    // From 0.005 to 0.0325 is a gain of 6.5, about 16 dB, met within one percent.
    EXPECT_NEAR(wavfiles::rms(toolrun::soxSamples(file("tone.wav"))), 0.0325, 0.0325 * 0.01);
}

TEST_F(MixEngineFiles, CleanupMatchesSoxHighpass)
{
    // −20 dBFS tones around the 80 Hz corner and in the voice band.
    toolrun::sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-b"),
                  QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-D"), qfile("in.wav"),
                  QStringLiteral("synth"), QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("50"),
                  QStringLiteral("sine"), QStringLiteral("90"), QStringLiteral("sine"), QStringLiteral("700"),
                  QStringLiteral("remix"), QStringLiteral("-"), QStringLiteral("gain"), QStringLiteral("-n"),
                  QStringLiteral("-20")});
    // The answer is the stem's length in milliseconds, here the 2 s that sox made.
    EXPECT_EQ(job({{"job", "stem"}, {"sourcePath", file("in.wav")}, {"outPath", file("ours.wav")},
                   {"effects", {{"cleanup", true}}}}),
              2'000);
    // Dither is off in both sox runs, because its noise would blur a comparison this tight.
    toolrun::sox({QStringLiteral("-D"), qfile("in.wav"), qfile("ref.wav"), QStringLiteral("highpass"),
                  QStringLiteral("80"), QStringLiteral("0.707q")});
    const Samples ours = toolrun::soxSamples(file("ours.wav"));
    const Samples ref = toolrun::soxSamples(file("ref.wav"));
    ASSERT_EQ(ours.size(), ref.size());
    // The reference must still be loud after the filter, otherwise two nearly silent files would
    // pass the comparison below.
    EXPECT_GT(wavfiles::peakOf(ref), 2'000);
    // Two steps of 16 bits leave room for rounding but not for another corner frequency or slope.
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], ref[i], 2) << i;
}

} // namespace
