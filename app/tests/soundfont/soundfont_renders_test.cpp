/*
 * Renders chords, stems, previews and whole songs to WAV and checks their length, their level and
 * where silence must fall. pcmOf() turns the bytes into samples for exact checks. SoxCheck also
 * writes them to a temporary folder and has sox and soxi read them, so the header is judged by a
 * second reader. Lengths at 120 bpm are counted in kBar120; stems carry a further 14,700 samples
 * of ring, while previews end exactly on a bar.
 */
#include "features/practice/jobs/loop_sf_renders.h"
#include "core/soundfont/soundfont_engine.h"
#include "core/soundfont/soundfont_tones.h"
#include "practice/wav_files.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using wavfiles::Samples;

// Four beats at 120 bpm last 2 s, which is 2 x 44,100 samples.
constexpr std::size_t kBar120 = 88'200;

Samples pcmOf(const std::vector<std::uint8_t>& wav)
{
    const auto parsed = parseWav(wav);
    EXPECT_TRUE(parsed);
    // Two bytes make one sample. A WAV that does not parse fails the test and gives an empty
    // result, so the loop never touches parsed.
    Samples out(parsed ? parsed->pcm.size() / 2 : 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = wavSampleAt(parsed->pcm, i);
    return out;
}

int peakOf(const Samples& s)
{
    int peak = 0;
    for (std::int16_t v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

// What sox makes of a file: "samples channels rate bits max-amplitude".
class SoxCheck : public ::testing::Test
{
protected:
    QString write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = m_dir.filePath(name);
        wavfiles::writeBytes(path.toStdString(), bytes);
        return path;
    }

    static QString run(const QString& program, const QStringList& args)
    {
        const QString exe = QStandardPaths::findExecutable(program);
        EXPECT_FALSE(exe.isEmpty()) << program.toStdString() << " is missing (tools/setup installs sox)";
        QProcess p;
        // sox prints its stat report on stderr, so the channels are merged for maxAmplitude() to
        // find it.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, args);
        EXPECT_TRUE(p.waitForFinished(60'000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        return QString::fromUtf8(p.readAll());
    }

    static QString soxi(const QString& path)
    {
        QStringList parts;
        for (const char* flag : {"-s", "-c", "-r", "-b"})
            parts << run(QStringLiteral("soxi"), {QString::fromLatin1(flag), path}).trimmed();
        return parts.join(u' ');
    }

    // sox's own reading of the largest absolute sample, on its 0..1 scale.
    static double maxAmplitude(const QString& path)
    {
        const QString stat = run(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")});
        for (const QString& line : stat.split(u'\n')) {
            if (line.startsWith(QStringLiteral("Maximum amplitude:")))
                return line.section(u':', 1).trimmed().toDouble();
        }
        ADD_FAILURE() << stat.toStdString();
        return -1.0;
    }

    QTemporaryDir m_dir;
};

TEST_F(SoxCheck, StrummedChordHasItsLengthAndLevel)
{
    const auto wav = renderSfChordWav({60, 64, 67}, 0, 90).result();
    ASSERT_TRUE(wav);
    const Samples pcm = pcmOf(*wav);
    // 1,572 whole blocks of 64: a chord keeps the engine's rounding, while the stems below are cut
    // to an exact sample count.
    EXPECT_EQ(pcm.size(), 100'608u);
    EXPECT_GT(peakOf(pcm), 2'063); // above -24 dBFS
    // The second key starts 3,969 samples after the first: its block starts at 3,968.
    EXPECT_EQ(soxi(write(QStringLiteral("chord.wav"), *wav)), QStringLiteral("100608 1 44100 16"));
}

TEST_F(SoxCheck, StemsHaveTheirBarsAndRing)
{
    const std::vector<DrumBar> backbeat{drumBarPreset("Backbeat")->bar};
    // One intro bar, four bars of pattern and one bar for ending 1 make six: 6 x 88,200 + 14,700 =
    // 543,900.
    const auto drums = renderSfDrumStem(4, 120, backbeat, 0.0, {.ending = 1, .introBars = 1}).result();
    ASSERT_TRUE(drums);
    EXPECT_EQ(soxi(write(QStringLiteral("drums.wav"), *drums)), QStringLiteral("543900 1 44100 16")); // 6 bars + 14,700

    const auto pad = renderSfPadStem().result();
    ASSERT_TRUE(pad);
    // A bar at 74 bpm is about 143,027.03 samples, so eight come to 1,144,216 once the fraction is
    // dropped.
    EXPECT_EQ(soxi(write(QStringLiteral("pad.wav"), *pad)), QStringLiteral("1158916 1 44100 16")); // 8 bars at 74 + 14,700

    const auto bass = renderSfBassStem(2, 120, {"Am", "F"}, BassStyle::rootFifth).result();
    ASSERT_TRUE(bass);
    EXPECT_EQ(pcmOf(*bass).size(), 2 * kBar120 + 14'700);
    EXPECT_GT(maxAmplitude(write(QStringLiteral("bass.wav"), *bass)), 0.05);
    EXPECT_FALSE(renderSfBassStem(2, 120, {"H", "am"}, BassStyle::rootFifth).result());
}

TEST_F(SoxCheck, AFadedStemIsSilentAfterItsLastBar)
{
    // The last step's open hat would still ring past bar 5; ending 2 silences it there.
    DrumBar bar = drumBarPreset("Driving 8ths")->bar;
    bar.openHat[15] = 2;
    const auto wav = renderSfDrumStem(4, 120, {bar}, 0.0, {.ending = 2, .introBars = 1}).result();
    ASSERT_TRUE(wav);
    const Samples pcm = pcmOf(*wav);
    // Unlike ending 1, ending 2 adds no bar: the intro plus four gives five. The 14,700 samples of
    // ring are still present, but as zeros.
    ASSERT_EQ(pcm.size(), 5 * kBar120 + 14'700);
    EXPECT_TRUE(std::all_of(pcm.begin() + 5 * kBar120, pcm.end(), [](std::int16_t v) { return v == 0; }));
    const Samples lastBar(pcm.begin() + 4 * kBar120, pcm.begin() + 5 * kBar120);
    // Skips the intro bar, so the fade is measured against the first bar of the pattern itself.
    const Samples firstBar(pcm.begin() + kBar120, pcm.begin() + 2 * kBar120);
    EXPECT_LT(peakOf(Samples(lastBar.end() - 8'000, lastBar.end())), peakOf(firstBar) / 5);
}

TEST_F(SoxCheck, APreviewFoldsItsRingOntoItsStart)
{
    DrumBar bar;
    bar.kick[0] = 2;
    bar.openHat[15] = 2; // rings well past the end of bar 2
    const SfPreviewArgs args{.bars = 2, .bpm = 120, .drumKit = 0, .drumBars = std::vector<DrumBar>{bar}};
    const auto wav = renderSfPreview(args).result();
    ASSERT_TRUE(wav);
    const Samples preview = pcmOf(*wav);
    ASSERT_EQ(preview.size(), 2 * kBar120);
    EXPECT_EQ(soxi(write(QStringLiteral("preview.wav"), *wav)), QStringLiteral("176400 1 44100 16"));

    const auto plan = planSfPreview(args);
    const Samples raw = *SoundFontEngine::instance().render(plan->job).result();
    // Also guards the loop below, which reads raw[i] for each sample of the preview.
    ASSERT_GT(raw.size(), 2 * kBar120);
    EXPECT_GT(peakOf(Samples(raw.begin() + 2 * kBar120, raw.end())), 100); // the ring really is there
    for (std::size_t i = 0; i < preview.size(); ++i) {
        // What rings past bar 2 is added from sample 0 on, so a looped preview carries it over the
        // seam. The sum is an int and is clamped: 30,000 + 5,000 becomes 32,767 instead of
        // wrapping.
        const int folded = i + 2 * kBar120 < raw.size() ? raw[i] + raw[i + 2 * kBar120] : raw[i];
        ASSERT_EQ(preview[i], std::clamp(folded, -32'768, 32'767)) << i;
    }
}

TEST_F(SoxCheck, SongRendersFollowTheirSections)
{
    // Each chord takes one bar, so the sections give 2 x 2 + 2 = 6 bars; intro and ending bring
    // the drum stem to 8.
    const std::vector<SfSection> song{{.chords = {"C", "G"}, .repeats = 2, .drums = true},
                                      {.chords = {"Am", "F"}, .repeats = 1, .drums = false}};
    const std::vector<DrumBar> backbeat{drumBarPreset("Backbeat")->bar};
    const auto drums = renderSfSongDrumStem(
        {.bpm = 120, .drumKit = 0, .ending = 1, .introBars = 1, .sections = song, .drumBars = backbeat}).result();
    ASSERT_TRUE(drums);
    const Samples d = pcmOf(*drums);
    EXPECT_EQ(d.size(), 8 * kBar120 + 14'700);
    // Bars 5 and 6 (the second section, drums off) hold only what rings out of bar 4, up to the
    // block of the end hit (events sound from the start of their 64-sample block).
    EXPECT_TRUE(std::all_of(d.begin() + 5 * kBar120 + 44'100, d.begin() + 7 * kBar120 - 64,
                            [](std::int16_t v) { return v == 0; }));

    const auto preview = renderSfSongPreview({.bpm = 120, .drumKit = 0, .drumBars = backbeat, .sections = song}).result();
    ASSERT_TRUE(preview);
    EXPECT_EQ(pcmOf(*preview).size(), 6 * kBar120);
    EXPECT_FALSE(renderSfSongPreview({.bpm = 120, .sections = {}}).result());

    const auto pad = renderSfSongPadStem({.bpm = 120, .ending = 0, .program = 89, .sections = song}).result();
    ASSERT_TRUE(pad);
    EXPECT_EQ(pcmOf(*pad).size(), 6 * kBar120 + 14'700);
}

} // namespace
