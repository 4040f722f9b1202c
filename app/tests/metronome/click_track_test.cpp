#include "features/metronome/click_track.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

quint32 u32At(const QByteArray& wav, int at) { return qFromLittleEndian<quint32>(wav.constData() + at); }
quint16 u16At(const QByteArray& wav, int at) { return qFromLittleEndian<quint16>(wav.constData() + at); }
qint16 sampleAt(const QByteArray& wav, qsizetype frame)
{
    return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * frame);
}

// Upward zero crossings per second of frames [from, from + count).
double crossingRate(const QByteArray& wav, qsizetype from, qsizetype count)
{
    int crossings = 0;
    for (qsizetype i = from + 1; i < from + count; ++i)
        if (sampleAt(wav, i - 1) < 0 && sampleAt(wav, i) >= 0)
            ++crossings;
    return crossings * double(kClickTrackRate) / double(count);
}

} // namespace

TEST(ClickTrack, HeaderIsMono44100Pcm16)
{
    const QByteArray wav = clickTrackWav(60, 2000);
    ASSERT_EQ(wav.size(), 44 + 2 * 88'200);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32At(wav, 4), 2u * 88'200 + 36);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1u);
    EXPECT_EQ(u16At(wav, 22), 1u);
    EXPECT_EQ(u32At(wav, 24), 44'100u);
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
    const qsizetype clickFrames = static_cast<qsizetype>(clickSamples(0, false).size());
    for (int beat = 0; beat < 5; ++beat) {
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
        ASSERT_EQ(wav.size(), 44 + 2 * c.frames) << c.bpm << " " << c.lengthMs;
    }
    const QByteArray cut = clickTrackWav(120, 2010);
    bool heard = false;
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
        EXPECT_EQ(click.back(), 0.0);
    }
    // Noise layers restart their generator, so every build is the same.
    EXPECT_EQ(clickSamples(3, false), clickSamples(3, false));
    EXPECT_EQ(clickSamples(5, true), clickSamples(5, true));
}
