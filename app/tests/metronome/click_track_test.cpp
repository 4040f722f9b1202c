/*
 * Decodes the WAV bytes the click code returns and checks them: header fields at fixed offsets,
 * then 16-bit samples from byte 44 on. The readers in the unnamed namespace turn a byte array into
 * samples, which the tests compare either with frame arithmetic at 44,100 Hz or with a single
 * click encoded separately through encodeClickWav16. The ClickTrack tests cover a track of a given
 * length in milliseconds, the ClickSounds tests the sound table and the encoder, and the BarLoop
 * tests a loop of whole bars. Each test builds its own WAVs, so their order does not matter.
 */
#include "features/metronome/click_track.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The raw-pointer form of qFromLittleEndian accepts unaligned addresses and gives the same value
// on any host. The offset is not checked, so the caller has to keep at + 4 within the array.
quint32 u32At(const QByteArray& wav, int at) { return qFromLittleEndian<quint32>(wav.constData() + at); }
quint16 u16At(const QByteArray& wav, int at) { return qFromLittleEndian<quint16>(wav.constData() + at); }
qint16 sampleAt(const QByteArray& wav, qsizetype frame)
{
    // Mono, so one frame is one two-byte sample: frame 100 is read from byte 44 + 200 = 244. There
    // is no bounds check, which is why the tests assert the size before they read.
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * frame);
}

// Upward zero crossings per second of frames [from, from + count).
double crossingRate(const QByteArray& wav, qsizetype from, qsizetype count)
{
    // A tone rises through zero once per cycle, so the count over the window's duration
    // approximates its pitch in Hz. One crossing more or less in 1,676 frames shifts the result by
    // 44,100 / 1,676 = 26.3 Hz, which the 40 Hz tolerance of the callers absorbs.
    int crossings = 0;
    // Starts at from + 1 because each step also reads the sample before it; starting at `from`
    // would read in front of the window.
    for (qsizetype i = from + 1; i < from + count; ++i)
        if (sampleAt(wav, i - 1) < 0 && sampleAt(wav, i) >= 0)
            ++crossings;
    return crossings * double(kClickTrackRate) / double(count);
}

// A WAV that is only its 44-byte header has 0 frames.
qsizetype framesOf(const QByteArray& wav) { return (wav.size() - 44) / 2; }

// The samples of a WAV from `frame` on, `count` of them.
std::vector<qint16> samplesOf(const QByteArray& wav, qsizetype frame, qsizetype count)
{
    std::vector<qint16> out;
    for (qsizetype i = 0; i < count; ++i)
        out.push_back(sampleAt(wav, frame + i));
    return out;
}

// The reference a loop is compared with: one click, scaled, encoded and decoded again.
std::vector<qint16> clickOf(ClickSound sound, bool accent, double gain = 1.0)
{
    // The gain is applied before encoding so that the value is rounded once. At gain 0.7 a value
    // of 0.5 becomes 0.35 × 32767 = 11468.45, so 11468; scaling the encoded 16384 instead would
    // give 11469 and break the exact comparison.
    std::vector<double> values = clickSamples(soundIndex(sound), accent);
    for (double& v : values)
        v *= gain;
    const QByteArray wav = encodeClickWav16(values);
    return samplesOf(wav, 0, framesOf(wav));
}

// The range is half open, and an empty range counts as silent, so a loop without gap bars passes
// the same check.
bool silentBetween(const QByteArray& wav, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (sampleAt(wav, i) != 0)
            return false;
    return true;
}

} // namespace

TEST(ClickTrack, HeaderIsMono44100Pcm16)
{
    const QByteArray wav = clickTrackWav(60, 2000);
    // Two seconds at 44,100 Hz are 88,200 frames of two bytes. The assertion stops the test here
    // if the array is too short for the header reads below.
    ASSERT_EQ(wav.size(), 44 + 2 * 88'200);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own first eight bytes: the other 36 header bytes plus the data.
    EXPECT_EQ(u32At(wav, 4), 2u * 88'200 + 36);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1u);
    EXPECT_EQ(u16At(wav, 22), 1u);
    EXPECT_EQ(u32At(wav, 24), 44'100u);
    // This is the byte rate, 44,100 frames × 2 bytes. It equals the frame count above only because
    // the track lasts two seconds.
    EXPECT_EQ(u32At(wav, 28), 88'200u);
    EXPECT_EQ(u16At(wav, 32), 2u);
    EXPECT_EQ(u16At(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32At(wav, 40), 2u * 88'200);
}

TEST(ClickTrack, AccentOnTheFirstBeatOfEachBarNormalClicksBetween)
{
    // 120 BPM: a beat every 22,050 frames; five beats fit in 2.5 s, the fifth is accented again.
    const QByteArray wav = clickTrackWav(120, 2500);
    // The normal click's length serves as the window for accented beats too, so an accent that
    // outlasted it would fail the silence check below.
    const qsizetype clickFrames = static_cast<qsizetype>(clickSamples(0, false).size());
    for (int beat = 0; beat < 5; ++beat) {
        // The fifth beat starts at 88,200 and its 22,050 frames end exactly at 110,250, the
        // track's length, so the five passes cover the whole track.
        const qsizetype at = beat * 22'050;
        const double hz = crossingRate(wav, at, clickFrames);
        if (beat % 4 == 0)
            EXPECT_NEAR(hz, 1150.0, 40.0) << "beat " << beat;
        else
            EXPECT_NEAR(hz, 820.0, 40.0) << "beat " << beat;
        EXPECT_EQ(sampleAt(wav, at), 0) << "each click starts from silence";
        // Silence between the click's end and the next beat.
        for (qsizetype i = at + clickFrames; i < std::min<qsizetype>(at + 22'050, 110'250); ++i)
            ASSERT_EQ(sampleAt(wav, i), 0) << "frame " << i;
    }
    int peak = 0;
    for (qsizetype i = 0; i < 110'250; ++i)
        peak = std::max(peak, std::abs(int(sampleAt(wav, i))));
    // 0.8 of full scale of a click whose amplitude is 0.9.
    EXPECT_GT(peak, 0.8 * 0.9 * 32767 * 0.9);
    // 0.8 × 0.9 × 32767 is 23592.24, so the peak has to lie between 21,234 and 23,593. The extra 1
    // leaves room for rounding.
    EXPECT_LE(peak, int(0.8 * 0.9 * 32767) + 1);
}

TEST(ClickTrack, LengthsRoundHalfAwayAndAClickPastTheEndIsCut)
{
    struct Case {
        int bpm;
        qint64 lengthMs;
        qsizetype frames;
    } const cases[] = {
        {120, 2000, 88'200},
        {120, 2010, 88'641},  // the beat at 88,200 starts inside: its first 441 frames are kept
        {90, 1, 44},          // 44.1 rounds to 44
        {90, 0, 0},
    };
    for (const Case& c : cases) {
        const QByteArray wav = clickTrackWav(c.bpm, c.lengthMs);
        // A length of 0 ms still gives a complete header, with no frames after it.
        ASSERT_EQ(wav.size(), 44 + 2 * c.frames) << c.bpm << " " << c.lengthMs;
    }
    const QByteArray cut = clickTrackWav(120, 2010);
    bool heard = false;
    // Starts one frame after the beat, because a click's first sample is 0 and would prove
    // nothing.
    for (qsizetype i = 88'201; i < 88'641; ++i)
        heard = heard || sampleAt(cut, i) != 0;
    EXPECT_TRUE(heard);
}

TEST(ClickTrack, ClickSamplesRoundTheirLengthAndEndSilent)
{
    struct Case {
        int sound;
        bool accent;
        std::size_t frames;
    } const cases[] = {
        {0, false, 1676},  // 38 ms × 44.1 = 1675.8
        {1, true, 2426},   // 55 ms × 44.1 = 2425.5, half away from zero
        {2, false, 882},
        {9, false, 1676},  // unknown number: the woodblock
    };
    for (const Case& c : cases) {
        const std::vector<double> click = clickSamples(c.sound, c.accent);
        ASSERT_EQ(click.size(), c.frames) << c.sound;
        // Exactly zero, not merely small: the frame after a click is silence, and a jump down to
        // it would be audible as a pop.
        EXPECT_EQ(click.back(), 0.0);
    }
    // Noise layers restart their generator, so every build is the same.
    EXPECT_EQ(clickSamples(3, false), clickSamples(3, false));
    EXPECT_EQ(clickSamples(5, true), clickSamples(5, true));
}

TEST(ClickSounds, NamesLabelsAndIndicesFollowTheEngineOrder)
{
    const char* names[] = {"woodblock", "beep", "tick", "click", "cowbell", "clave"};
    const char* labels[] = {"Woodblock", "Beep", "Tick", "Click", "Cowbell", "Clave"};
    for (int i = 0; i < kClickSoundCount; ++i) {
        const ClickSound sound = clickSoundAt(i);
        // Index to sound and back, then name to sound: the two tables and the enum must keep the
        // same order, since clickSamples is addressed by this index.
        EXPECT_EQ(soundIndex(sound), i);
        EXPECT_EQ(clickSoundName(sound), QString::fromLatin1(names[i]));
        EXPECT_EQ(clickSoundLabel(sound), QString::fromLatin1(labels[i]));
        EXPECT_EQ(clickSoundNamed(QString::fromLatin1(names[i])), sound);
    }
    // clickSoundAt clamps to the nearest end, so 17 gives the last sound. clickSamples treats an
    // unknown number differently: 9 falls back to the woodblock.
    EXPECT_EQ(clickSoundAt(-3), ClickSound::woodblock);
    EXPECT_EQ(clickSoundAt(17), ClickSound::clave);
    // The lookup is case-sensitive, so the label "Woodblock" is not accepted in place of the name
    // "woodblock".
    EXPECT_EQ(clickSoundNamed(QStringLiteral("Woodblock")), std::nullopt) << "names are exact";
    EXPECT_EQ(clickSoundNamed(QStringLiteral("gong")), std::nullopt);
}

TEST(ClickSounds, EncodingClampsAndRoundsHalfAwayFromZero)
{
    // 0.5 × 32767 = 16383.5 rounds away from zero to 16384. Values beyond ±1 are clamped first, so
    // the lowest sample is -32767 and not -32768. NaN has to be settled before the cast, since
    // converting it to an integer is undefined in C++; it is expected as 32767.
    const double values[] = {0.5, -0.5, -1.5, 1.5, std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, -1.0};
    const qint16 expected[] = {16384, -16384, -32767, 32767, 32767, 0, 32767, -32767};
    const QByteArray wav = encodeClickWav16(values);
    ASSERT_EQ(framesOf(wav), 8);
    EXPECT_EQ(u32At(wav, 40), 16u);
    EXPECT_EQ(u32At(wav, 4), 16u + 36);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sampleAt(wav, i), expected[i]) << values[i];

    const QByteArray click = clickWav(ClickSound::cowbell, true);
    // Index 4 is the cowbell. A click on its own is encoded at full gain.
    EXPECT_EQ(click, encodeClickWav16(clickSamples(4, true)));
}

TEST(BarLoop, OneBarOfFourAtOneTwentyAccentsTheDownbeat)
{
    const QByteArray wav = barLoopWav(4, 120, ClickSound::woodblock, 1);
    ASSERT_EQ(wav.size(), 44 + 2 * 88'200);
    EXPECT_EQ(u32At(wav, 40), 2u * 88'200);
    // The loop plays its beats at gain 1.0, unlike clickTrackWav, whose peak is held to 0.8 of the
    // click, so the samples can be compared for equality.
    const std::vector<qint16> accent = clickOf(ClickSound::woodblock, true);
    const std::vector<qint16> normal = clickOf(ClickSound::woodblock, false);
    const auto accentFrames = static_cast<qsizetype>(accent.size());
    const auto normalFrames = static_cast<qsizetype>(normal.size());
    EXPECT_EQ(samplesOf(wav, 0, accentFrames), accent);
    EXPECT_TRUE(silentBetween(wav, accentFrames, 22'050));
    for (const qsizetype beat : {22'050, 44'100, 66'150}) {
        EXPECT_EQ(samplesOf(wav, beat, normalFrames), normal) << beat;
        EXPECT_TRUE(silentBetween(wav, beat + normalFrames, beat + 22'050)) << beat;
    }
}

TEST(BarLoop, SubdivisionsPlayTheNormalClickAtSevenTenths)
{
    // 90 BPM: beats 29,400 frames apart, the second pulse 14,700 frames after each.
    const QByteArray wav = barLoopWav(3, 90, ClickSound::beep, 2);
    ASSERT_EQ(framesOf(wav), 3 * 29'400);
    // Exact equality works because nothing overlaps: the longer, accented beep has 2,426 frames
    // and ends well before the pulse at 14,700.
    const std::vector<qint16> sub = clickOf(ClickSound::beep, false, 0.7);
    for (int beat = 0; beat < 3; ++beat)
        EXPECT_EQ(samplesOf(wav, beat * 29'400 + 14'700, static_cast<qsizetype>(sub.size())), sub) << beat;
    // The beats themselves keep their full gain, with the accent on beat 0 and the normal click on
    // beat 1.
    EXPECT_EQ(samplesOf(wav, 0, 200), samplesOf(encodeClickWav16(clickSamples(1, true)), 0, 200));
    EXPECT_EQ(samplesOf(wav, 29'400, 200), samplesOf(encodeClickWav16(clickSamples(1, false)), 0, 200));
}

TEST(BarLoop, LevelsAreClampedAndMissingOnesAccentOnlyTheFirstBeat)
{
    const std::vector<qint16> accent = clickOf(ClickSound::tick, true);
    const std::vector<qint16> normal = clickOf(ClickSound::tick, false);
    // The accented and the normal tick may differ in length, so both are cut to the shorter one
    // and each beat is compared over the same window.
    const auto n = static_cast<qsizetype>(std::min(accent.size(), normal.size()));
    const std::vector<qint16> accentHead(accent.begin(), accent.begin() + n);
    const std::vector<qint16> normalHead(normal.begin(), normal.begin() + n);
    const std::vector<qint16> silence(static_cast<std::size_t>(n), 0);
    // Level 0 is silent, 1 normal and 2 accented; 5 is clamped to 2 and -1 to 0. Beats beyond a
    // non-empty list get the normal click, while an empty list accents the first beat.
    struct Case {
        std::vector<int> levels;
        std::vector<const std::vector<qint16>*> beats;
    } const cases[] = {
        {{}, {&accentHead, &normalHead, &normalHead, &normalHead}},
        {{0, 1, 5, -1}, {&silence, &normalHead, &accentHead, &silence}},
        {{1}, {&normalHead, &normalHead, &normalHead, &normalHead}},
        {{0, 2}, {&silence, &accentHead, &normalHead, &normalHead}},
    };
    for (const Case& c : cases) {
        const QByteArray wav = barLoopWav(4, 120, ClickSound::tick, 1, c.levels);
        for (int beat = 0; beat < 4; ++beat)
            EXPECT_EQ(samplesOf(wav, beat * 22'050, n), *c.beats[static_cast<std::size_t>(beat)])
                << "levels of size " << c.levels.size() << ", beat " << beat;
    }
}

TEST(BarLoop, BarCountsAreClampedAndGapBarsStaySilent)
{
    // Sounding bars are clamped to 1..64 and silent ones to 0..64, so even 0 + 0 leaves one bar to
    // loop.
    struct Case {
        int playBars;
        int muteBars;
        int sounding;
        int silent;
    } const cases[] = {{0, 0, 1, 0}, {2, 1, 2, 1}, {100, -4, 64, 0}, {1, 100, 1, 64}};
    for (const Case& c : cases) {
        const QByteArray wav = barLoopWav(4, 120, ClickSound::woodblock, 1, {}, c.playBars, c.muteBars);
        ASSERT_EQ(framesOf(wav), 88'200LL * (c.sounding + c.silent)) << c.playBars << "+" << c.muteBars;
        // Frame 100 of the bar lies inside its first click; frame 0 would be 0 even in a sounding
        // bar.
        EXPECT_NE(sampleAt(wav, 88'200LL * (c.sounding - 1) + 100), 0) << "the last sounding bar clicks";
        EXPECT_TRUE(silentBetween(wav, 88'200LL * c.sounding, framesOf(wav))) << "the gap bars are silent";
    }
}

TEST(BarLoop, TheLoopFadesOutOverItsLastSixtyFourFrames)
{
    // At 400 BPM with twelve pulses a beat the last pulse's click runs past the single bar's end;
    // the same bar followed by another one shows the values before the fade.
    const QByteArray faded = barLoopWav(1, 400, ClickSound::woodblock, 12);
    // The fade belongs to the end of the loop, not of each bar, so with two bars the first one
    // keeps its tail.
    const QByteArray whole = barLoopWav(1, 400, ClickSound::woodblock, 12, {}, 2);
    const qsizetype frames = framesOf(faded);
    // One beat at 400 BPM is 44,100 × 60 / 400 = 6,615 frames. The twelfth pulse starts 11 ×
    // 551.25 = 6,063.75 frames in, leaving about 551 frames for a woodblock click of 1,676.
    ASSERT_EQ(frames, 6'615);
    EXPECT_EQ(sampleAt(faded, frames - 1), 0);
    EXPECT_EQ(samplesOf(faded, 0, frames - 64), samplesOf(whole, 0, frames - 64));
    bool heard = false;
    // j counts back from the last frame, and the gain is j / 64: 0 at the last frame, a quarter at
    // j = 16, full at j = 64. The expected value scales an already rounded sample, hence the
    // tolerance of one step.
    for (qsizetype j = 1; j <= 64; ++j) {
        const double unfaded = sampleAt(whole, frames - 1 - j);
        // Without this a silent tail would satisfy the comparison and show nothing about the fade.
        heard = heard || unfaded != 0;
        EXPECT_NEAR(sampleAt(faded, frames - 1 - j), unfaded * std::min<double>(j, 64) / 64.0, 1.0) << j;
    }
    EXPECT_TRUE(heard);
}

TEST(BarLoop, NonsenseMeterOrTempoGivesAnEmptyWav)
{
    // Beats, tempo and pulses per beat: each is zero in turn, then all are negative. The result is
    // a header with a data size of 0, not an empty array.
    const int cases[][3] = {{0, 120, 1}, {4, 0, 1}, {4, 120, 0}, {-2, -60, -1}};
    for (const auto& c : cases) {
        const QByteArray wav = barLoopWav(c[0], c[1], ClickSound::clave, c[2]);
        ASSERT_EQ(wav.size(), 44) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(u32At(wav, 40), 0u);
    }
}
