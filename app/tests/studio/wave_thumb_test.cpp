/*
 * Tests how a WAV file becomes a row of peaks, by direct extraction, by polishing for display and
 * by the awaited, cached load. Each test writes its own synthetic sine files into a temporary
 * home. Where the cache matters, the file behind one path is changed between loads, so that the
 * number of peaks tells whether an answer came from the file or from memory.
 */
#include "features/practice/jobs/wave_thumb.h"

#include "support/await.h"
#include "support/temp_home.h"
#include "wav_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class WaveShapes : public TempHomeTest
{
protected:
    // The sine runs over the interleaved samples, so the two channels of a stereo file are one
    // step apart, not equal. An amplitude of 0 gives digital silence.
    QString write(const char* name, double seconds, int rate, int channels, double amplitude)
    {
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(name));
        const std::size_t frames = std::size_t(seconds * rate);
        wavfiles::Samples samples(frames * std::size_t(channels));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::int16_t(amplitude * 32767 * std::sin(double(i) * 0.05));
        wavfiles::writeWav(path.toStdString(), samples, rate, channels);
        return path;
    }
};

TEST_F(WaveShapes, TwentyPeaksASecondBetween240And4000)
{
    struct Case {
        const char* name;
        double seconds;
        int rate;
        int channels;
        std::size_t peaks;
    };
    // 180 s at twenty a second is 3600 and stands; 5 s would give 100 and is raised to 240; 600 s
    // would give 12000 and is cut to 4000.
    const Case cases[] = {
        {"three-minutes-stereo.wav", 180, 8000, 2, 3600},
        {"five-seconds.wav", 5, 44100, 1, 240},
        {"ten-minutes.wav", 600, 8000, 1, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackShape shape = extractTrackShape(write(c.name, c.seconds, c.rate, c.channels, 0.5));
        EXPECT_EQ(shape.peaks.size(), c.peaks);
    }
}

TEST_F(WaveShapes, PolishingLiftsTheLoudestToOneAndLeavesNearSilenceAlone)
{
    std::vector<double> quiet{0.01, 0.03, 0.0};
    polishPeaksForDisplay(quiet);
    EXPECT_EQ(quiet, (std::vector<double>{0.01, 0.03, 0.0}));
    std::vector<double> loud{0.5, 0.25, 0.0};
    polishPeaksForDisplay(loud);
    EXPECT_DOUBLE_EQ(loud[0], 1.0);
    // Scaling by the loudest gives 0.25 / 0.5 = 0.5, and the 0.65 power then lifts that to about
    // 0.64.
    EXPECT_NEAR(loud[1], std::pow(0.5, 0.65), 1e-12);
    EXPECT_DOUBLE_EQ(loud[2], 0.0);
    const TrackShape silent = extractTrackShape(write("silent.wav", 2, 44100, 1, 0.0));
    ASSERT_EQ(silent.peaks.size(), 240u);
    for (double v : silent.peaks)
        EXPECT_LE(v, 0.03);
}

TEST_F(WaveShapes, UnusableFilesGiveNoShapeAndAreNotCached)
{
    const QString path = QDir(home.path()).filePath(QStringLiteral("later.wav"));
    // All three loads use one path: had either empty result been cached, the last load would come
    // back empty too.
    EXPECT_TRUE(await(loadTrackShape(path)).peaks.empty()) << "missing";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF....WAVEjunk");
    }
    EXPECT_TRUE(await(loadTrackShape(path)).peaks.empty()) << "not a WAV file";
    write("later.wav", 1, 44100, 1, 0.5);
    EXPECT_EQ(await(loadTrackShape(path)).peaks.size(), 240u) << "read again once it is usable";
}

TEST_F(WaveShapes, TheCacheKeepsAShapeUntilItIsInvalidated)
{
    const QString path = write("take.wav", 1, 44100, 1, 0.5);
    const TrackShape first = await(loadTrackShape(path));
    ASSERT_FALSE(first.peaks.empty());
    write("take.wav", 30, 44100, 1, 0.5); // rewritten in place
    // The file now holds 30 s, worth 600 peaks, so the old count of 240 can only come from the
    // cache.
    EXPECT_EQ(await(loadTrackShape(path)).peaks.size(), first.peaks.size());
    invalidateTrackShape(path);
    EXPECT_EQ(await(loadTrackShape(path)).peaks.size(), 600u);
}

} // namespace
