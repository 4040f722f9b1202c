// The engine and the media player on the audio rig: started by ensurePlaybackEngine on the rig's
// PulseAudio server, played into its null sink and recorded back from the sink's monitor.

#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/media_player.h"

#include "audio_io/context.h"
#include "pcm_fixtures.h"
#include "support/audio_rig.h"
#include "support/await.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/monitor_tape.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

using rigtest::waitFor;

using rigtest::Tape;

// RMS of one channel over frames from..to.
double rms(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t f = from; f < to; ++f) {
        const double v = stereo[2 * f + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    // An empty range yields 0 instead of a division by zero.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// The rig is set up once per suite and its outcome kept in s_rigError, which SetUp checks before
// every test, so each test fails with the rig's own message. The context here serves only the
// recording side; the mixer gets its output through ensurePlaybackEngine.
class PlaybackRigTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        // Naming PulseAudio as the only backend makes creation fail when the server is absent,
        // rather than fall back to another backend with no monitor to record.
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        ASSERT_EQ(audio_io::Context::create(m_context, pulse), audio_io::Result::Success);
        await(ensurePlaybackEngine(*m_mixer));
        ASSERT_TRUE(m_mixer->isRunning());
    }

    // Starts recording the monitor and waits until it delivers.
    std::unique_ptr<audio_io::Stream> record(Tape& tape)
    {
        std::unique_ptr<audio_io::Stream> stream = rigtest::recordMonitor(*m_context, tape, kRate);
        EXPECT_TRUE(stream) << "the monitor does not record";
        return stream;
    }

    static inline std::string s_rigError;
    std::unique_ptr<audio_io::Context> m_context;
    std::shared_ptr<AudioMixer> m_mixer = std::make_shared<AudioMixer>();
};

TEST_F(PlaybackRigTest, AMonoToneAtCentreIsThreeDecibelsDownOnEachSide)
{
    // Declared before the capture stream, so on an early return the stream is destroyed first and
    // stops writing before its tape goes away.
    Tape tape(20);
    auto capture = record(tape);
    ASSERT_TRUE(capture);
    const std::vector<std::int16_t> tone = pcm::sine(1'000.0, 3.0, 0.5, 1);
    const SourceId source = m_mixer->loadWav("tone_1k.wav", pcm::wav(tone, 1));
    const std::size_t before = tape.recorded();
    const VoiceHandle voice = m_mixer->play(source);
    // The voice ending means only that the mixer is done with it; the sound still has to pass
    // through the server to the monitor. Four recorded seconds for a three second tone leave a
    // second for that delay.
    ASSERT_TRUE(waitFor([&] { return !m_mixer->isValid(voice) && tape.recorded() >= before + 4 * kRate; }, 30s));
    // Recording stops here, so the tape no longer changes while it is measured.
    capture.reset();

    // The tone's frames: 100 ms windows louder than half the loudest, less one at each edge.
    const std::size_t window = kRate / 10;
    // The delay before the tone arrives is unknown, so its place is found by loudness. This takes
    // two passes, as the threshold depends on the loudest window. Three seconds make about 30
    // windows, of which at least 20 must be loud.
    std::vector<std::size_t> loud;
    double loudest = 0.0;
    for (std::size_t w = before; w + window <= tape.recorded(); w += window)
        loudest = std::max(loudest, rms(tape.data, 0, w, w + window));
    for (std::size_t w = before; w + window <= tape.recorded(); w += window)
        if (rms(tape.data, 0, w, w + window) > loudest / 2)
            loud.push_back(w);
    ASSERT_GE(loud.size(), 20u) << "the tone is not in the monitor";
    // Windows at the edges may hold part tone and part silence, which would lower the RMS. The
    // range runs from the start of the second loud window to the start of the last but one: with
    // 30 loud windows in a row, 27 are measured.
    const std::size_t from = loud[1], to = loud[loud.size() - 2];
    double sourceSum = 0.0;
    for (std::int16_t s : tone)
        sourceSum += (s / 32768.0) * (s / 32768.0);
    const double sourceRms = std::sqrt(sourceSum / static_cast<double>(tone.size()));
    for (int channel : {0, 1}) {
        // Equal-power centring scales each side by sqrt(0.5), and 20 * log10(0.7071) is -3.01 dB.
        // Comparing with the RMS of the source samples makes the result independent of the tone's
        // amplitude.
        const double db = 20.0 * std::log10(rms(tape.data, channel, from, to) / sourceRms);
        EXPECT_NEAR(db, -3.0, 0.5) << (channel == 0 ? "left" : "right");
        std::cout << (channel == 0 ? "left" : "right") << ": " << db << " dB against the source\n";
    }
}

TEST_F(PlaybackRigTest, AWavAndAnM4aAreHeardAndCompleteOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("take.wav"));
    const QString m4a = dir.filePath(QStringLiteral("take.m4a"));
    {
        // The inner scope closes the file, so all its bytes are written out before ffmpeg reads
        // it.
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> bytes = pcm::wav(pcm::sine(440.0, 1.0, 0.5, 2), 2);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("aac"),
                                            QStringLiteral("-b:a"), QStringLiteral("128k"), m4a});
    ASSERT_TRUE(ffmpeg.waitForFinished(60'000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);

    for (const QString& file : {wav, m4a}) {
        SCOPED_TRACE(file.toStdString());
        Tape tape(20);
        auto capture = record(tape);
        ASSERT_TRUE(capture);
        // Unlike the tests that drive a ManualClock, this player ticks in real time, and the same
        // mixer serves both files in turn.
        MediaPlayer player(m_mixer, Clock::instance(), MediaPlayer::EngineStart::OnPlay);
        QSignalSpy completed(&player, &MediaPlayer::completed);
        await(player.setSource(file));
        // Taken just before play, so the loudness search below looks only at what was recorded
        // from here on.
        const std::size_t before = tape.recorded();
        await(player.play(0));
        ASSERT_TRUE(waitFor([&] { return completed.count() > 0; }, 20s)) << "no completion";
        // Ticks keep coming for a while after the end; none of them completes again.
        const std::size_t atEnd = tape.recorded();
        // Half a second of recorded frames serves as the timer, which also shows that the monitor
        // was still delivering after the end.
        ASSERT_TRUE(waitFor([&] { return tape.recorded() >= atEnd + kRate / 2; }, 20s));
        EXPECT_EQ(completed.count(), 1);
        capture.reset();
        double loudest = 0.0;
        for (std::size_t w = before; w + kRate / 10 <= tape.recorded(); w += kRate / 10)
            loudest = std::max(loudest, rms(tape.data, 0, w, w + kRate / 10));
        // A sine of amplitude 0.5 has an RMS of 0.354. Stereo files are not attenuated at the
        // centre, so a full window of the tone lies above 0.3.
        EXPECT_GT(loudest, 0.3) << "the file was not heard on the monitor";
        player.dispose();
    }
}

} // namespace
