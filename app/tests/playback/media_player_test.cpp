// The media player over a mixer that the tests run themselves, on files made in the run: a WAV
// written here, and an M4A (FFmpeg's AAC encoder) and an MP3 made from it by the ffmpeg program.
// Position events run on a ManualClock.

#include "platform/playback/audio_mixer.h"
#include "platform/playback/media_error.h"
#include "platform/playback/media_player.h"

#include "pcm_fixtures.h"
#include "support/await.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

// The directory is made at first use and shared by the whole suite, because encoding the files for
// each test would be slow. It is removed when the static is destroyed at exit.
QTemporaryDir& fixtures()
{
    static QTemporaryDir dir;
    return dir;
}

QString fixture(const char* name) { return fixtures().filePath(QString::fromLatin1(name)); }

void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Must return void, as gtest's ASSERT macros return from the function they are in. With the log
// level at error, stderr holds little but the reason, which the exit code check prints.
void ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} + args);
    ASSERT_TRUE(p.waitForFinished(60'000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Positive-going zero crossings of the left channel per second, over frames from..to.
double frequencyOf(const std::vector<float>& out, std::size_t from, std::size_t to)
{
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t f = from + 1; f < to; ++f) {
        if (pcm::left(out, f - 1) < 0.0f && pcm::left(out, f) >= 0.0f) {
            if (crossings == 0)
                first = f;
            last = f;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. Crossings at frames 100, 200 and 300, for example, give 2
    // * 44'100 / 200 = 441 Hz. Measuring between the first and last crossing keeps partial periods
    // at the edges out of the result. With fewer than two crossings there is no period to measure,
    // and the result is 0.
    return crossings > 1 ? (crossings - 1) * static_cast<double>(kRate) / static_cast<double>(last - first) : 0.0;
}

// The input files are made once per suite, while each test gets its own clock, mixer and player.
// No device is opened: sound advances only through render() and position events only when the test
// advances the clock, so the two can be moved independently.
class MediaPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(fixtures().isValid());
        writeFile(fixture("tone.wav"), pcm::wav(pcm::sine(440.0, 3.0, 0.5, 2), 2));
        writeFile(fixture("mono.wav"), pcm::wav(pcm::sine(440.0, 1.0, 0.5, 1), 1));
        ffmpeg({QStringLiteral("-i"), fixture("tone.wav"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-b:a"), QStringLiteral("192k"), fixture("tone.m4a")});
        ffmpeg({QStringLiteral("-i"), fixture("tone.wav"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"), QStringLiteral("192k"), fixture("tone.mp3")});
        std::vector<std::uint8_t> noChannels = pcm::constant(100, 4'410, 1);
        // Byte 22 is the low byte of the channel count in a canonical WAV header. The count was 1,
        // so clearing this byte alone makes it zero. Bytes 24 to 27, cleared in the next file,
        // hold the sample rate.
        noChannels[22] = 0;
        writeFile(fixture("nochannels.wav"), noChannels);
        std::vector<std::uint8_t> noRate = pcm::constant(100, 4'410, 1);
        noRate[24] = noRate[25] = noRate[26] = noRate[27] = 0;
        writeFile(fixture("norate.wav"), noRate);
        QFile text(fixture("notes.mp3"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not audio at all, only a name that says so\n");
    }

    // Mixes `seconds` of output, each block once the feeder has it ready.
    std::vector<float> render(double seconds)
    {
        const auto frames = static_cast<std::size_t>(std::llround(seconds * kRate));
        std::vector<float> out(2 * frames);
        for (std::size_t done = 0; done < frames; done += AudioMixer::kBlockFrames) {
            const std::size_t n = std::min(AudioMixer::kBlockFrames, frames - done);
            // The feeder decodes on its own, so mixing without this wait could run ahead of it and
            // put silence into the output. EXPECT is used because a function that returns a value
            // cannot hold an ASSERT. The last block may be shorter than kBlockFrames, and n covers
            // that.
            EXPECT_TRUE(player.waitBuffered(n, 20s)) << "the feeder fell behind";
            mixer->mix(out.data() + 2 * done, n);
        }
        return out;
    }

    ManualClock clock;
    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    // Declared last, so the player is built after the clock and mixer it is given and destroyed
    // before them.
    MediaPlayer player{mixer, clock, MediaPlayer::EngineStart::ByCaller};
};

struct FileCase {
    const char* file;
    qint64 tolerance; // ms: what the codec's frames leave uncertain
};
// The WAV is exact up to rounding. An AAC frame of 1'024 samples lasts 23.2 ms, just under its
// tolerance, and an MP3 frame of 1'152 samples lasts 26.1 ms, so 60 ms leaves room for two.
const FileCase kFiles[] = {{"tone.wav", 2}, {"tone.m4a", 25}, {"tone.mp3", 60}};

TEST_F(MediaPlayerTest, DurationIsTheContainersAndIsReportedOnce)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.file);
        // The spy is made anew for each file and before setSource, so its count covers this file
        // alone and includes a signal sent during loading.
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        await(player.setSource(fixture(c.file)));
        ASSERT_TRUE(player.duration());
        EXPECT_NEAR(static_cast<double>(*player.duration()), 3'000.0, static_cast<double>(c.tolerance));
        await(player.play(0));
        render(0.2);
        clock.advance(50);
        ASSERT_EQ(durations.count(), 1);
        EXPECT_EQ(durations.at(0).at(0).toLongLong(), *player.duration());
    }
}

TEST_F(MediaPlayerTest, SeekingMovesThePositionAtOnceAndPlaysOnFromThere)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.file);
        await(player.setSource(fixture(c.file)));
        await(player.play(0));
        render(0.3);
        player.seek(1'234);
        // Nothing has been mixed since the seek, so the position must come from the request itself
        // and not from the audio that follows.
        EXPECT_EQ(player.position(), 1'234);
        render(0.5);
        ASSERT_TRUE(player.position());
        // 1'234 ms plus the 500 ms just rendered.
        EXPECT_NEAR(static_cast<double>(*player.position()), 1'734.0, 25.0);
    }
}

TEST_F(MediaPlayerTest, HalfRateTakesTwiceAsLongAtTheSamePitch)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.file);
        await(player.setSource(fixture(c.file)));
        // The player is shared by all the files of the loop, so the rate is put back to 1.0 at the
        // end of each round.
        player.setRate(0.5);
        await(player.play(0));
        const std::vector<float> out = render(2.0);
        ASSERT_TRUE(player.position());
        EXPECT_NEAR(static_cast<double>(*player.position()), 1'000.0, 30.0);
        // Measuring starts 0.2 s in, past the start of the stretched sound. The tolerance is 1 %
        // of 440 Hz; slowing down by plain resampling would give 220 Hz and fail.
        EXPECT_NEAR(frequencyOf(out, kRate / 5, 2 * kRate), 440.0, 4.4);
        player.setRate(1.0);
    }
}

TEST_F(MediaPlayerTest, TheEndCompletesOnceAndPlayStartsOver)
{
    for (const FileCase& c : kFiles) {
        SCOPED_TRACE(c.file);
        await(player.setSource(fixture(c.file)));
        QSignalSpy completed(&player, &MediaPlayer::completed);
        QSignalSpy playing(&player, &MediaPlayer::playingChanged);
        // Starting at 2'600 ms leaves about 400 ms of a 3 s file, so rendering one second runs
        // well past the end.
        await(player.play(2'600));
        render(1.0);
        // The end is reported from clock ticks, not from the mixing, so several ticks are run: the
        // first may complete, and the later ones must not complete again.
        for (int i = 0; i < 5; ++i)
            clock.advance(50);
        EXPECT_EQ(completed.count(), 1);
        EXPECT_FALSE(player.isPlaying());
        ASSERT_GE(playing.count(), 2);
        EXPECT_FALSE(playing.last().at(0).toBool());
        EXPECT_TRUE(player.duration()) << "the file stays loaded after its end";

        await(player.play(0));
        EXPECT_TRUE(player.isPlaying());
        const std::vector<float> out = render(0.3);
        ASSERT_TRUE(player.position());
        EXPECT_NEAR(static_cast<double>(*player.position()), 300.0, 25.0);
        // The buffer is interleaved, so the offset of 4'410 floats skips 2'205 frames, or 50 ms.
        // The tone's peak is 0.5, well above the threshold.
        EXPECT_GT(*std::max_element(out.begin() + kRate / 10, out.end()), 0.3f) << "nothing heard after the restart";
        clock.advance(50);
        EXPECT_EQ(completed.count(), 1);
        player.stop();
    }
}

TEST_F(MediaPlayerTest, PositionEventsComeWhilePlayingOnly)
{
    await(player.setSource(fixture("tone.wav")));
    QSignalSpy positions(&player, &MediaPlayer::positionChanged);
    await(player.play(0));
    // Counts are taken relative to this value, so the test does not depend on how many events
    // play() itself sends. After it, each 50 ms step is worth one event.
    const int atStart = positions.count();
    render(0.1);
    clock.advance(50);
    clock.advance(50);
    EXPECT_EQ(positions.count(), atStart + 2);
    player.pause();
    clock.advance(200);
    EXPECT_EQ(positions.count(), atStart + 2);
    const std::optional<qint64> paused = player.position();
    // The mixer keeps running while the player is paused. The position must hold still although
    // output time goes on, and resume() has to continue from it.
    render(0.2);
    EXPECT_EQ(player.position(), paused) << "a paused player moved";
    player.resume();
    render(0.1);
    clock.advance(50);
    EXPECT_EQ(positions.count(), atStart + 3);
    EXPECT_NEAR(static_cast<double>(*player.position()), static_cast<double>(*paused) + 100.0, 25.0);
}

TEST_F(MediaPlayerTest, MonoFilesPlayAtTheCentreOnBothSides)
{
    await(player.setSource(fixture("mono.wav")));
    await(player.play(0));
    const std::vector<float> out = render(0.5);
    float leftPeak = 0.0f, rightPeak = 0.0f;
    for (std::size_t f = kRate / 10; f < out.size() / 2; ++f) {
        leftPeak = std::max(leftPeak, pcm::left(out, f));
        rightPeak = std::max(rightPeak, pcm::right(out, f));
    }
    // A centred mono sound is split at equal power: 0.5 * sqrt(0.5) is about 0.354 on each side.
    // The first 0.1 s is left out of the peaks.
    EXPECT_NEAR(leftPeak, 0.5 * std::sqrt(0.5), 0.002);
    EXPECT_NEAR(rightPeak, 0.5 * std::sqrt(0.5), 0.002);
}

TEST_F(MediaPlayerTest, AFileThatCannotBeReadFailsWithItsReasonAndLeavesNoSource)
{
    struct Case {
        const char* file;
        const char* reason; // part of the message
    };
    const Case cases[] = {
        {"missing.m4a", "No such file or directory"},
        {"notes.mp3", ""},
        {"nochannels.wav", ""},
        {"norate.wav", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // All cases use one player, and the spies exist before the load, so a signal sent by a
        // failing setSource would be counted too.
        QSignalSpy durations(&player, &MediaPlayer::durationChanged);
        QSignalSpy playing(&player, &MediaPlayer::playingChanged);
        try {
            await(player.setSource(fixture(c.file)));
            ADD_FAILURE() << "the file was taken";
        } catch (const MediaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        EXPECT_EQ(player.position(), std::nullopt);
        EXPECT_EQ(player.duration(), std::nullopt);
        // Playing without a source must do nothing: no exception, no playing state and, after the
        // ticks below, no signal.
        await(player.play(0));
        EXPECT_FALSE(player.isPlaying());
        clock.advance(100);
        EXPECT_EQ(durations.count() + playing.count(), 0);
    }
}

} // namespace
