// The built-in backing synthesiser as separate job processes writing real files, read back by sox.

#include "support/temp_home.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using toolrun::runJob;
using toolrun::soxi;

class InstrumentFiles : public TempHomeTest
{
protected:
    std::string file(const std::string& name) const { return home.path().toStdString() + "/" + name; }
    // All jobs of a test share one job.json, so they have to run one after the other.
    Json job(const Json& body) const { return runJob(file("job.json"), body); }
    // soxi answers text, so the numbers are compared as strings. The files must be mono, 44,100 Hz
    // and 16 bits, which makes the sample count a direct measure of length.
    void expectFormat(const std::string& path, const std::string& samples) const
    {
        EXPECT_EQ(soxi("s", path), samples) << path;
        EXPECT_EQ(soxi("c", path), "1");
        EXPECT_EQ(soxi("r", path), "44100");
        EXPECT_EQ(soxi("b", path), "16");
    }
};

TEST_F(InstrumentFiles, DrumLoopsHaveTheirBarsAndRenderByteForByteAlike)
{
    // Style 5 is the waltz: at 120 BPM a beat is 22,050 samples, so four bars of three beats make
    // 264,600.
    EXPECT_EQ(job({{"job", "drumLoop"}, {"style", 5}, {"bpm", 120}, {"bars", 4}, {"outPath", file("waltz.wav")}}),
              file("waltz.wav"));
    expectFormat(file("waltz.wav"), "264600");

    // The ending adds a bar: five bars of 88,200 samples make 441,000.
    const Json rock{{"job", "drumLoop"}, {"style", 0}, {"bpm", 120}, {"bars", 4}, {"ending", 1}};
    Json first = rock, second = rock;
    first["outPath"] = file("rock1.wav");
    second["outPath"] = file("rock2.wav");
    job(first);
    job(second);
    expectFormat(file("rock1.wav"), "441000");
    // cmp exits with 0 when all bytes match, headers included, so rendering must not depend on the
    // run, for example through an unseeded random source.
    const toolrun::Result same = toolrun::run(QStringLiteral("cmp"), {QString::fromStdString(file("rock1.wav")),
                                                                      QString::fromStdString(file("rock2.wav"))});
    EXPECT_EQ(same.exitCode, 0) << same.out;
    const auto samples = toolrun::soxSamples(file("rock1.wav"));
    // Two silent files would pass the length and equality checks; this makes sure there is sound.
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 16'000);
}

TEST_F(InstrumentFiles, CustomBarsComeFromTheirStoredForm)
{
    // No style is given, and the extra "n" key must be ignored. The extra braces make drumBars an
    // array holding one bar object.
    job({{"job", "drumLoop"},
         {"bpm", 120},
         {"bars", 2},
         {"drumBars", {{{"hc", {0, 2}}, {"n", "mine"}}}},
         {"swing", 1.0},
         {"outPath", file("bars.wav")}});
    const auto s = toolrun::soxSamples(file("bars.wav"));
    ASSERT_EQ(s.size(), 176'400u);
    // The one hat on step 1 of each bar, swung by 0.6 of a step: 8,820 samples into the bar.
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    // A step is 5,512.5 samples at 120 BPM; 0.6 of that is 3,307.5, and together they give 8,820.
    EXPECT_EQ(first - s.begin(), 8'820);
}

TEST_F(InstrumentFiles, UnplayableBassIsSilenceOfFullLength)
{
    // None of these chord names can be played, the lower-case "am" included, yet the file must
    // last four bars of 88,200 samples so that it still lines up with other parts.
    job({{"job", "bassLine"}, {"chords", {"H", "x", "am"}}, {"bpm", 120}, {"bars", 4}, {"outPath", file("bass.wav")}});
    expectFormat(file("bass.wav"), "352800");
    const auto s = toolrun::soxSamples(file("bass.wav"));
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; }));
}

TEST_F(InstrumentFiles, PadAndPreviewKeepTheirLengths)
{
    job({{"job", "chordPad"}, {"chords", {"Am", "F"}}, {"bpm", 74}, {"bars", 8}, {"ending", 1},
         {"outPath", file("pad.wav")}});
    // At 74 BPM a bar of four beats is 143,027 samples, rounded; eight bars and the ending make
    // nine.
    expectFormat(file("pad.wav"), std::to_string(9 * 143'027));
    job({{"job", "loopPreview"}, {"bpm", 90}, {"bars", 2}, {"drumStyle", 4}, {"bassChords", {"E", "A"}},
         {"lanes", {0, nullptr, 4, 5}}, {"padChords", {"E"}}, {"padVol", 3.0}, {"outPath", file("preview.wav")}});
    // At 90 BPM a beat is 29,400 samples, so a bar is 117,600.
    expectFormat(file("preview.wav"), std::to_string(2 * 117'600));
    const auto s = toolrun::soxSamples(file("preview.wav"));
    // Compares absolute values, since the loudest sample may be a negative one.
    const int peak = std::abs(*std::max_element(s.begin(), s.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LE(peak, 29'196); // a loud mix is scaled to 0.891 of full scale
    // The lower limit shows that the raised pad volume really drove the mix up to its ceiling.
    EXPECT_GE(peak, 29'000);
}

} // namespace
