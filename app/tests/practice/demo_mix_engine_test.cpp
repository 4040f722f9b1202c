/*
 * Runs the offline renderers on real WAV files and checks the samples they write: the mixdown of
 * several layers, the single-layer stem, the resampler, and the head alignment that rewrites a
 * take in place. A typical case writes a synthetic signal into the private home folder, runs a job
 * on its path, reads the result back and compares it with values worked out by hand. Output names
 * are reused within a test, so a case that expects no file has to be sure that none is left from
 * an earlier render. At 44,100 Hz a time of 1 ms counts as 44 samples.
 */
#include "features/practice/dsp/demo_mix_engine.h"

#include "support/temp_home.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>

namespace {

using wavfiles::Bytes;
using wavfiles::Samples;

// A recognisable layer: 1 .. 15,000 then −1 .. −15,000 every 30,000 samples, so any shift shows, no
// sample is 0, and whole periods have no DC offset for the shaping step to remove.
Samples ramp(std::size_t n)
{
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The position within the period: 0 gives 1, 14,999 gives 15,000, 15,000 gives −1 and
        // 29,999 gives −15,000. A shift by a whole period of 30,000 would look the same, so
        // callers check the length and the first sample too.
        const auto v = static_cast<int>(i % 30'000);
        s[i] = static_cast<std::int16_t>(v < 15'000 ? v + 1 : 14'999 - v);
    }
    return s;
}

// Zero-mean, so the DC remover leaves it alone.
Samples alternating(std::size_t n, std::int16_t value)
{
    // Even indexes hold +value and odd ones −value, so the sign of a sample tells whether a cut
    // fell on an even or an odd source index.
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = i % 2 ? static_cast<std::int16_t>(-value) : value;
    return s;
}

// Answers the length of the signal when it is all zeros, so a silent result fails a comparison
// with an expected onset instead of passing as 0.
std::size_t firstNonZero(const Samples& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0)
            return i;
    return s.size();
}

// Gives the cases a folder of their own and two round trips: mix() for several layers and shaped()
// for one. Both fill in the output path themselves and hand back samples read from disk, not from
// memory.
class MixEngine : public TempHomeTest
{
protected:
    std::string file(const std::string& name) const { return home.path().toStdString() + "/" + name; }
    std::string layer(const std::string& name, const Samples& s, int rate = 44'100, int channels = 1) const
    {
        wavfiles::writeWav(file(name), s, rate, channels);
        return file(name);
    }
    wavfiles::Wav mix(MixJob job) const
    {
        // The job is a copy, so a path set by the caller is replaced here and the caller's job
        // stays as it was. The renderer has to answer the very path it was given.
        job.outPath = file("mix.wav");
        EXPECT_EQ(mixTracksToWav(job), job.outPath);
        auto wav = wavfiles::readWav(job.outPath);
        EXPECT_TRUE(wav);
        EXPECT_EQ(wav->rate, 44'100);
        return wav.value_or(wavfiles::Wav{});
    }
    // The shaped layer as a stem placed at 0.
    Samples shaped(const std::string& path, StemJob job = {}) const
    {
        job.sourcePath = path;
        job.outPath = file("shaped.wav");
        // The name is shared by successive calls. Without the removal, a render that writes
        // nothing would hand back the samples of the call before it, and the check for an empty
        // result could not work.
        std::filesystem::remove(job.outPath);
        renderStemToWav(job);
        const auto wav = wavfiles::readWav(job.outPath);
        // No file reads as an empty signal, which is how a layer trimmed away completely shows up.
        return wav ? wav->samples : Samples{};
    }
};

// One layer's place on the timeline. The layer's start is offset plus head trim: 1,000 ms + 250 ms
// puts source sample 11,025 at output sample 55,125.
struct PlacementCase {
    const char* name;
    std::int64_t offsetMs, trimStartMs;
    std::size_t firstOut;  // first output sample of the layer
    std::size_t firstSource; // the source sample heard there
};
// GoogleTest finds this by argument type and prints the case name in a failure instead of raw
// bytes, so it must stay in the namespace of the struct.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }
class MixPlacement : public MixEngine, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(MixPlacement, PutsTheTrimmedLayerAtOffsetPlusTrim)
{
    const PlacementCase& c = GetParam();
    const Samples src = ramp(90'000);
    const auto out = mix({.paths = {layer("a.wav", src)}, .offsets = {c.offsetMs}, .volumes = {1.0},
                          .trimStarts = {c.trimStartMs}});
    ASSERT_EQ(out.channels, 1);
    // The ramp has no zero sample, so the first non-zero output sample is the first one taken from
    // the layer.
    EXPECT_EQ(firstNonZero(out.samples), c.firstOut);
    // What is left of the source after the cut, plus the silence in front: for offsetPlusTrimStart
    // 55,125 + 90,000 − 11,025 = 134,100 samples.
    ASSERT_EQ(out.samples.size(), c.firstOut + src.size() - c.firstSource);
    // Spot checks across the whole layer. The stride shares no factor with the ramp's period, so
    // the checks land at different points of it.
    for (std::size_t k = 0; k < out.samples.size() - c.firstOut; k += 997)
        ASSERT_EQ(out.samples[c.firstOut + k], src[c.firstSource + k]) << k;
}

// Negative offsets cut the head: −500 ms drops 22,050 samples. A trim moves the start later by the
// same amount, so −300 ms with a 300 ms trim starts at output 0 with source sample 13,230.
INSTANTIATE_TEST_SUITE_P(
    Layers, MixPlacement,
    ::testing::Values(PlacementCase{"negativeOffsetDropsTheHead", -500, 0, 0, 22'050},
                      PlacementCase{"offsetPlusTrimStart", 1'000, 250, 55'125, 11'025},
                      PlacementCase{"headTrimKeepsTheRestInPlace", 0, 1'000, 44'100, 44'100},
                      PlacementCase{"oneMsIs44Samples", 1, 0, 44, 0},
                      PlacementCase{"minusOneMsDrops44Samples", -1, 0, 0, 44},
                      PlacementCase{"trimCancelsNegativeOffset", -300, 300, 0, 13'230}));

// The gain is given as stored, including values out of range; out is the expected level of the
// positive samples, and the negative ones must mirror it.
struct VolumeCase {
    const char* name;
    double volume;
    std::int16_t in, out;
};
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.name; }
class MonoVolume : public MixEngine, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(MonoVolume, ScalesRoundsAndClamps)
{
    const VolumeCase& c = GetParam();
    const auto out = mix({.paths = {layer("a.wav", alternating(10, c.in))}, .offsets = {0}, .volumes = {c.volume}});
    ASSERT_EQ(out.samples.size(), 10u);
    EXPECT_EQ(out.samples[0], c.out);
    // Rounding has to be symmetric: −6,172.5 becomes −6,173, where rounding half up would give
    // −6,172.
    EXPECT_EQ(out.samples[1], -c.out);
}

// Unity has a small tolerance: 0.9995 leaves 12,345 as it is, though a real multiplication would
// give 12,339, while 0.998 already scales. Above 1 is held at 1, and both a negative gain and NaN
// mean silence.
INSTANTIATE_TEST_SUITE_P(Layers, MonoVolume,
                         ::testing::Values(VolumeCase{"nearUnityAddsUnchanged", 0.9995, 12'345, 12'345},
                                           VolumeCase{"aboveOneIsOne", 1.7, 12'345, 12'345},
                                           VolumeCase{"negativeIsSilence", -0.2, 12'345, 0},
                                           VolumeCase{"halvesRoundAwayFromZero", 0.5, 12'345, 6'173},
                                           VolumeCase{"justBelowUnityScales", 0.998, 10'000, 9'980},
                                           VolumeCase{"notANumberIsSilence", std::nan(""), 12'345, 0}));

// The two partner layers differ by one step, which puts the sum on either side of the 16-bit
// limit: 20,000 + 12,767 = 32,767 fits, 20,000 + 12,768 = 32,768 does not.
TEST_F(MixEngine, BusThatFitsIsCopiedAndOverflowIsLimitedAndDithered)
{
    const auto a = layer("a.wav", alternating(44'100, 20'000));
    const auto fits = layer("fits.wav", alternating(44'100, 12'767));
    const auto over = layer("over.wav", alternating(44'100, 12'768));

    const auto exact = mix({.paths = {a, fits}, .offsets = {0, 0}, .volumes = {1, 1}});
    // Exact equality shows that neither limiter nor dither touches a bus that fits.
    EXPECT_EQ(exact.samples, alternating(44'100, 32'767));

    const auto limited = mix({.paths = {a, over}, .offsets = {0, 0}, .volumes = {1, 1}});
    ASSERT_EQ(limited.samples.size(), 44'100u);
    // 32,700 / 32,768 of full scale, then at most one LSB of dither.
    EXPECT_LE(wavfiles::peakOf(limited.samples), 32'701);
    // The lower bound keeps the limiter from turning the mix down further than its ceiling asks
    // for.
    EXPECT_GE(wavfiles::peakOf(limited.samples), 32'698);
    const Samples firstRun = limited.samples;
    // A second render of the same job must match sample for sample, so the dither has to be
    // repeatable and not seeded afresh.
    EXPECT_EQ(mix({.paths = {a, over}, .offsets = {0, 0}, .volumes = {1, 1}}).samples, firstRun);
}

// The silent second layer carries the pan, so the audible one stays centred and shows what the
// switch to stereo alone does to its level.
TEST_F(MixEngine, AnyPanMakesTheMixStereoWithConstantPower)
{
    const auto centred = layer("c.wav", alternating(1000, 10'000));
    const auto quiet = layer("q.wav", Samples(500, 0));

    const auto mono = mix({.paths = {centred, quiet}, .offsets = {0, 0}, .volumes = {1, 1}, .pans = {0.0, 0.0}});
    EXPECT_EQ(mono.channels, 1);

    // Even a pan of 0.01 makes the output stereo. NaN does so too, without spoiling the samples.
    for (const double pan : {0.01, std::nan("")}) {
        const auto stereo = mix({.paths = {centred, quiet}, .offsets = {0, 0}, .volumes = {1, 1}, .pans = {0.0, pan}});
        ASSERT_EQ(stereo.channels, 2) << pan;
        ASSERT_EQ(stereo.frames(), 1000u);
        // A centred layer gets cos 45° = 0.7071 on either side, so 10,000 becomes 7,071. Samples
        // are interleaved: index 2 is the left side of the second frame, where the source is
        // negative.
        EXPECT_EQ(stereo.samples[0], 7'071);
        EXPECT_EQ(stereo.samples[1], 7'071);
        EXPECT_EQ(stereo.samples[2], -7'071);
    }

    // Hard left at half volume: cos 0 × 0.5 on the left, nothing on the right.
    const auto left = mix({.paths = {centred}, .offsets = {0}, .volumes = {0.5}, .pans = {-3.0}});
    ASSERT_EQ(left.channels, 2);
    EXPECT_EQ(left.samples[0], 5'000);
    EXPECT_EQ(left.samples[1], 0);
}

// The unreadable files come first and have other gains than the good one. If skipping them shifted
// the lists, the last layer would be mixed at volume 1 and come out as 10,000 instead of 5,000.
TEST_F(MixEngine, UnreadableLayersAreSkippedButKeepTheirIndex)
{
    const auto good = layer("good.wav", alternating(100, 10'000));
    const auto noChannels = file("zero.wav");
    // Two files whose headers cannot be used although samples follow: one claims no channels, the
    // other a rate of 1 Hz. Their level of 20,000 would stand out in the mix.
    wavfiles::writeBytes(noChannels, wavfiles::craftedWav(0, 44'100, 16, alternating(100, 20'000)));
    const auto oneHz = file("onehz.wav");
    wavfiles::writeBytes(oneHz, wavfiles::craftedWav(1, 1, 16, alternating(100, 20'000)));

    const auto out = mix({.paths = {file("missing.wav"), noChannels, oneHz, good},
                          .offsets = {0, 0, 0, 0},
                          .volumes = {1, 1, 1, 0.5}});
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.samples, alternating(100, 5'000));
}

TEST_F(MixEngine, NothingReadableWritesATenthOfASecondOfMonoSilence)
{
    const auto out = mix({.paths = {file("missing.wav")}, .offsets = {0}, .volumes = {1}});
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.samples, Samples(4'410, 0));
    // An empty job ends the same way as a job whose only layer is missing.
    EXPECT_EQ(mix({}).samples, Samples(4'410, 0));
}

// A list shorter than paths is refused before any output exists. The message names the list and
// both lengths, and the texts are compared in full, so a change of wording fails here.
TEST_F(MixEngine, ShortOffsetsOrVolumesFailNamingListAndLengths)
{
    const auto a = layer("a.wav", alternating(10, 1));
    for (const auto& [job, name] : {std::pair{MixJob{.paths = {a, a}, .offsets = {0}, .volumes = {1, 1}}, "offsets"},
                                    std::pair{MixJob{.paths = {a, a}, .offsets = {0, 0}, .volumes = {1}}, "volumes"}}) {
        // The loop hands out const jobs, so the output path goes into a copy.
        MixJob j = job;
        j.outPath = file("never.wav");
        try {
            mixTracksToWav(j);
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string(name) + " has 1 entries but paths has 2");
        }
        EXPECT_FALSE(std::filesystem::exists(j.outPath));
    }
}

TEST_F(MixEngine, UnwritableOutputFailsWithThePath)
{
    // The parent folders do not exist, so the write must fail even though an empty job has nothing
    // to read.
    MixJob job{.paths = {}, .offsets = {}, .volumes = {}, .outPath = file("no/such/folder/mix.wav")};
    try {
        mixTracksToWav(job);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(job.outPath), std::string::npos) << e.what();
    }
}

TEST_F(MixEngine, TrimsFadesAndDcRemovalShapeTheLayer)
{
    const auto flat = layer("flat.wav", alternating(44'100, 1'000));
    // Fades of 1 ms = 44 samples: sample i becomes round(i × s / 44), the last one silent.
    const Samples faded = shaped(flat, {.fadeInMs = 1, .fadeOutMs = 1});
    ASSERT_EQ(faded.size(), 44'100u);
    EXPECT_EQ(faded[0], 0);
    EXPECT_EQ(faded[1], -23);  // −1,000 / 44 = −22.7
    EXPECT_EQ(faded[43], -977);
    EXPECT_EQ(faded[44], 1'000);
    EXPECT_EQ(faded[44'099], 0);
    // Index 44,098 is one step before the silent last sample and even, so it is +1,000 / 44 =
    // 22.7, rounded to 23.
    EXPECT_EQ(faded[44'098], 23);

    const Samples cut = shaped(flat, {.trimStartMs = 10, .trimEndMs = 20});
    EXPECT_EQ(cut.size(), 44'100u - 441 - 882 + 441); // the head trim is put back as silence in front
    EXPECT_EQ(firstNonZero(cut), 441u);
    EXPECT_EQ(cut[441], -1'000); // source sample 441 is odd

    // 600 ms from either end is more than the one second there is, so nothing remains and no file
    // is written.
    EXPECT_TRUE(shaped(flat, {.trimStartMs = 600, .trimEndMs = 600}).empty());

    // A clear DC offset under real audio is removed; a small one, or a signal that is all offset, stays.
    Samples offset = alternating(1000, 1'000);
    // The samples become 1,100 and −900, whose mean of 100 must be taken out again. Further down,
    // a mean of 32 is left in place.
    for (auto& s : offset)
        s = static_cast<std::int16_t>(s + 100);
    EXPECT_EQ(shaped(layer("dc.wav", offset)), alternating(1000, 1'000));
    Samples small = alternating(1000, 1'000);
    for (auto& s : small)
        s = static_cast<std::int16_t>(s + 32);
    EXPECT_EQ(shaped(layer("small.wav", small)), small);
    EXPECT_EQ(shaped(layer("const.wav", Samples(1000, 5'000))), Samples(1000, 5'000));
}

TEST_F(MixEngine, MultiChannelFramesAverageTowardZero)
{
    // −301 + 300 = −1 → 0 when truncating (floor would give −1).
    Samples stereo;
    for (int i = 0; i < 1000; ++i)
        stereo.insert(stereo.end(), {-301, 300});
    EXPECT_EQ(shaped(layer("st.wav", stereo, 44'100, 2)), Samples(1000, 0));
    Samples three;
    for (int i = 0; i < 10; ++i)
        three.insert(three.end(), {3000, 3000, -3001});
    // Three channels divide by three: 2,999 / 3 = 999.67, cut to 999 where rounding would give
    // 1,000.
    EXPECT_EQ(shaped(layer("three.wav", three, 44'100, 3)), Samples(10, 999)); // 2,999 / 3
}

TEST_F(MixEngine, OtherRatesAreResampledToTheEngineRate)
{
    // 48 kHz stereo: averaged, then 1 s becomes exactly 44,100 samples.
    Samples stereo;
    const Samples tone = wavfiles::sine(1000, 0.5, 48'000, 48'000);
    for (const std::int16_t s : tone)
        stereo.insert(stereo.end(), {s, s});
    const Samples out = shaped(layer("48k.wav", stereo, 48'000, 2));
    ASSERT_EQ(out.size(), 44'100u);
    // A sine of peak 0.5 has an RMS of 0.5 / √2 = 0.354. The window leaves out about 1,000 samples
    // at either end, where the filter reaches past the signal.
    EXPECT_NEAR(wavfiles::rms(out, 1000, 43'000), 0.5 / std::sqrt(2.0), 0.002);

    // A 23 kHz tone has no place below the new Nyquist: the cutoff at 0.91875 of the input band takes it
    // down by more than 10 dB (a filter at the input's own band would fold it to 21.1 kHz almost whole).
    const Samples high = shaped(layer("23k.wav", wavfiles::sine(23'000, 0.5, 48'000, 48'000), 48'000));
    // A factor of 0.3 in amplitude is −10.5 dB.
    EXPECT_LT(wavfiles::rms(high, 1000, 43'000), 0.5 / std::sqrt(2.0) * 0.3);

    // 22,050 Hz up to 44,100: length doubles, and a smooth tone stays the same tone.
    const Samples up = shaped(layer("22k.wav", wavfiles::sine(441, 0.5, 22'050, 22'050), 22'050));
    ASSERT_EQ(up.size(), 44'100u);
    const Samples expected = wavfiles::sine(441, 0.5, 44'100);
    for (std::size_t i = 1000; i < 43'000; i += 101)
        ASSERT_NEAR(up[i], expected[i], 40) << i;
}

// A single non-zero input sample shows the reach of the filter: whichever outputs are not zero had
// that sample within their window.
TEST(HqResample, ImpulseSpreadsOverFourteenInputSamplesWhenDownsampling)
{
    Samples in(2000, 0);
    in[1000] = 30'000;
    const double step = 48'000.0 / 44'100.0;
    // 2,000 / 1.0884 = 1,837.5, so 1,838 outputs cover the input.
    const Samples out = hqResampleToLength(in, 1838, step);
    ASSERT_EQ(out.size(), 1838u);
    std::size_t widest = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0)
            continue;
        // Distance in whole input samples from the impulse: output 919 stands at 1,000.27, which
        // floors to 1,000 and gives 0; output 932 stands at 1,014.42 and gives 14.
        const double distance = std::abs(std::floor(static_cast<double>(i) * step) - 1000.0);
        EXPECT_LE(distance, 14.0) << i;
        widest = std::max(widest, static_cast<std::size_t>(distance));
    }
    EXPECT_GT(widest, 12u); // more than the 12 taps of upsampling
}

TEST(HqResample, EmptyInputOrNoLengthGivesNothing)
{
    EXPECT_TRUE(hqResampleToLength({}, 100, 1.0).empty());
    const Samples one{5};
    EXPECT_TRUE(hqResampleToLength(one, 0, 1.0).empty());
    EXPECT_TRUE(hqResampleToLength(one, -3, 1.0).empty());
    // Positions 0, 0.5 and 1.0 over one sample all answer 5: the ends neither fade toward zero nor
    // read outside the input.
    EXPECT_EQ(hqResampleToLength(one, 3, 0.5), Samples(3, 5));
}

// The answer of the renderer is the length of the stem in ms with the offset counted in: 1,000 ms
// of audio gives 1,100 at +100 and 750 at −250. One job is changed from step to step, so the order
// of the steps matters.
TEST_F(MixEngine, StemIsTheShapedLayerPlacedOnTheTimeline)
{
    const Samples src = alternating(44'100, 3'000);
    const auto path = layer("a.wav", src);

    const Samples plain = shaped(path);
    EXPECT_EQ(plain, src);
    StemJob job{.sourcePath = path, .outPath = file("stem.wav")};
    EXPECT_EQ(renderStemToWav(job), 1'000);

    job.offsetMs = 100;
    EXPECT_EQ(renderStemToWav(job), 1'100);
    const Samples late = wavfiles::readWav(job.outPath)->samples;
    EXPECT_EQ(firstNonZero(late), 4'410u);

    job.offsetMs = -250;
    EXPECT_EQ(renderStemToWav(job), 750);
    EXPECT_EQ(wavfiles::readWav(job.outPath)->samples.front(), src[11'025]);

    job.offsetMs = -2'000;
    // The render before left a stem here. It has to go first, or the check below could not tell
    // that an offset past the whole layer writes nothing.
    std::filesystem::remove(job.outPath);
    EXPECT_EQ(renderStemToWav(job), 0);
    EXPECT_FALSE(std::filesystem::exists(job.outPath));

    // A stored offset past what a WAV file can size (about 13.5 hours of mono) fails the job instead
    // of writing hours of silence.
    job.offsetMs = 14LL * 3'600'000;
    EXPECT_THROW(renderStemToWav(job), std::length_error);
    EXPECT_FALSE(std::filesystem::exists(job.outPath));
    EXPECT_FALSE(std::filesystem::exists(job.outPath + ".part"));
}

// The offset of 500 ms would be half a second of silence if it were rendered alone. Without audio
// it must not produce a file either.
TEST_F(MixEngine, UnreadableOrEmptyStemAnswersZeroAndWritesNothing)
{
    const auto noChannels = file("zero.wav");
    wavfiles::writeBytes(noChannels, wavfiles::craftedWav(0, 44'100, 16, alternating(100, 100)));
    const auto empty = layer("empty.wav", {});
    for (const auto& src : {file("missing.wav"), noChannels, empty}) {
        const StemJob job{.sourcePath = src, .outPath = file("stem.wav"), .offsetMs = 500};
        EXPECT_EQ(renderStemToWav(job), 0) << src;
        EXPECT_FALSE(std::filesystem::exists(job.outPath)) << src;
    }
}

TEST_F(MixEngine, StemRunsTheEffectChain)
{
    const auto path = layer("a.wav", alternating(4'410, 3'000));
    const StemJob job{.sourcePath = path, .outPath = file("stem.wav"), .effects = {.delayMs = 100}};
    EXPECT_GT(renderStemToWav(job), 100);
    // The source is 100 ms long, so a longer stem means that the tail of the delay was kept and
    // not cut at the end of the layer.
    EXPECT_GT(wavfiles::readWav(job.outPath)->samples.size(), 4'410u);
}

// A take and what alignment makes of it. Counts are in frames, so for stereo they are multiplied
// by the channels before they index samples.
struct AlignCase {
    const char* name;
    int rate, channels;
    std::int64_t trimMs;
    double drift;
    std::size_t silentFrames; // put in front
    std::size_t cutFrames;    // taken from the head
    std::size_t frames;       // in the result
};
void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }
class HeadAlignment : public MixEngine, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(HeadAlignment, TrimsPadsAndCorrectsDrift)
{
    const AlignCase& c = GetParam();
    // One second of audio at the case's rate, interleaved when there are two channels.
    Samples take = ramp(static_cast<std::size_t>(c.rate) * static_cast<std::size_t>(c.channels));
    const auto path = layer("take.wav", take, c.rate, c.channels);
    const std::int64_t ms = alignWavHead({.path = path, .trimMs = c.trimMs, .drift = c.drift});
    const auto out = wavfiles::readWav(path);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->rate, c.rate);
    EXPECT_EQ(out->channels, c.channels);
    ASSERT_EQ(out->frames(), c.frames);
    EXPECT_EQ(ms, static_cast<std::int64_t>(std::round(static_cast<double>(c.frames) / c.rate * 1000)));
    // Drift correction resamples a mono take, so its samples no longer match the source one to one
    // and just the length is checked. Stereo goes on to the exact comparison, which proves that
    // its drift was ignored.
    if (c.drift != 1.0 && c.channels == 1)
        return;
    const std::size_t ch = static_cast<std::size_t>(c.channels);
    EXPECT_EQ(firstNonZero(out->samples), c.silentFrames * ch);
    EXPECT_EQ(out->samples[c.silentFrames * ch], take[c.cutFrames * ch]);
    EXPECT_EQ(out->samples.back(), take.back());
}

// A positive trim cuts and a negative one pads: −20 ms at 48 kHz adds 960 frames. Drift multiplies
// what the trim leaves: 8,000 − 800 = 7,200 frames × 0.5 = 3,600. The mono drift cases return
// before silentFrames and cutFrames are read.
INSTANTIATE_TEST_SUITE_P(
    Takes, HeadAlignment,
    ::testing::Values(AlignCase{"negativeTrimPadsAt48k", 48'000, 1, -20, 1.0, 960, 0, 48'960},
                      AlignCase{"trimCutsWholeStereoFrames", 44'100, 2, 20, 1.0, 0, 882, 43'218},
                      AlignCase{"unchanged", 44'100, 1, 0, 1.0, 0, 0, 44'100},
                      AlignCase{"stereoIgnoresDrift", 44'100, 2, 10, 1.02, 0, 441, 43'659},
                      AlignCase{"monoDriftStretches", 44'100, 1, 0, 1.001, 0, 0, 44'144},
                      AlignCase{"monoDriftAfterTrim", 8'000, 1, 100, 0.5, 0, 0, 3'600}));

TEST_F(MixEngine, DriftCorrectionKeepsTheSound)
{
    const auto path = layer("take.wav", wavfiles::sine(441, 0.5, 44'100));
    EXPECT_EQ(alignWavHead({.path = path, .drift = 1.01}), 1'010);
    const auto out = wavfiles::readWav(path);
    // 44,100 × 1.01 = 44,541 samples, which is the 1,010 ms answered above.
    ASSERT_EQ(out->samples.size(), 44'541u);
    // The same tone, a hair lower: 441 / 1.01 Hz.
    const Samples expected = wavfiles::sine(441.0 / 1.01, 0.5, 44'541);
    for (std::size_t i = 1000; i < 43'000; i += 97)
        ASSERT_NEAR(out->samples[i], expected[i], 40) << i;
}

// Alignment replaces the recording itself, so a take it cannot read has to keep its exact bytes.
// The trim and the drift given here would both change a readable file.
TEST_F(MixEngine, UnreadableTakeIsLeftAloneAndAnswersZero)
{
    const Bytes noChannels = wavfiles::craftedWav(0, 44'100, 16, ramp(1000));
    const Bytes oneHz = wavfiles::craftedWav(1, 1, 16, ramp(1000));
    const Bytes twentyFour = wavfiles::craftedWav(1, 44'100, 24, ramp(1000));
    const Bytes junk{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', ' ', 'f', 'i', 'l', 'e'};
    for (const Bytes& bytes : {noChannels, oneHz, twentyFour, junk}) {
        const auto path = file("take.wav");
        wavfiles::writeBytes(path, bytes);
        EXPECT_EQ(alignWavHead({.path = path, .trimMs = -20, .drift = 1.01}), 0);
        EXPECT_EQ(wavfiles::readBytes(path), bytes);
    }
    EXPECT_EQ(alignWavHead({.path = file("missing.wav"), .trimMs = 10}), 0);
    EXPECT_FALSE(std::filesystem::exists(file("missing.wav")));
}

} // namespace
