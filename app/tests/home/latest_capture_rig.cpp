// Latest recording on the audio rig: Play sends the song's newest memo to the sink, where its
// monitor hears the 440 Hz tone, and the button turns back to Play by itself at the end.

#include "home_scope.h"

#include "features/home/latest_capture.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/media_player.h"

#include "../playback/pcm_fixtures.h"
#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

// Upward zero crossings per second of the left channel over the 50 ms windows of frames from..to
// whose every 5 ms is loud: a gap a starved machine plays into the tone would otherwise read as
// a lower pitch.
double frequency(const std::vector<float>& stereo, std::size_t from, std::size_t to)
{
    // Integer division gives windows of 2205 frames and slices of 220, so ten slices cover 2200
    // frames and the last five of a window go unchecked for loudness.
    constexpr std::size_t window = kRate / 20;
    constexpr std::size_t slice = kRate / 200;
    auto loud = [&](std::size_t start) {
        for (std::size_t s = start; s + slice <= start + window; s += slice) {
            double sum = 0;
            for (std::size_t f = s; f < s + slice; ++f)
                sum += double(stereo[2 * f]) * stereo[2 * f];
            // A sine of amplitude 0.5 has an RMS of about 0.35, well above this limit, and a 5 ms
            // slice spans more than two cycles of 440 Hz, so a zero crossing alone cannot make it
            // look quiet.
            if (std::sqrt(sum / slice) < 0.1)
                return false;
        }
        return true;
    };
    int crossings = 0;
    std::size_t frames = 0;
    // Starting one frame late lets the crossing test read frame f - 1 even when from is 0.
    for (std::size_t w = from + 1; w + window <= to; w += window) {
        if (!loud(w))
            continue;
        frames += window;
        for (std::size_t f = w; f < w + window; ++f) {
            if (stereo[2 * (f - 1)] < 0 && stereo[2 * f] >= 0)
                ++crossings;
        }
    }
    // Only the loud frames count as time: 220 crossings in 22050 frames give 440 Hz however many
    // windows were skipped. With no loud window the answer is 0, which also avoids a division by
    // zero.
    return frames ? double(crossings) * kRate / double(frames) : 0.0;
}

TEST(LatestCaptureRig, PlayIsHeardAndTheButtonReturnsToPlayAtTheEnd)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    setReducedMotion(true);
    loadIconFont();
    QTemporaryDir dir;
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 19, .minute = 30}));
    HomeScope scope(dir.path(), clock);
    {
        // The braces close the file, and so flush it, before the card looks for the recording.
        QFile file(await(scope.audio.resolve(QStringLiteral("tone.wav"))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> bytes = pcm::wav(pcm::sine(440.0, 1.0, 0.5, 2), 2);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    scope.noteStore.setRecords({Note{.title = QStringLiteral("Hummed"),
        .attachments = {{.fileName = QStringLiteral("tone.wav"), .durationMs = 1000}}}});
    await(scope.noteController.load());

    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);
    auto mixer = std::make_shared<AudioMixer>();
    // The player runs on real time, because the scope's manual clock does not advance with the
    // sound.
    SystemClock realTime;

    QWidget window;
    window.resize(800, 200);
    LatestCapture card(scope, &window);
    card.setPlayer(new MediaPlayer(mixer, realTime, MediaPlayer::EngineStart::OnPlay));
    window.show();
    ASSERT_TRUE(rigtest::waitFor([&] { return !card.isEmpty(); }, 5s)) << "the recording was not found";

    rigtest::Tape tape(20, kRate);
    // Recording starts before the click so that the beginning of the tone is on the tape; before
    // marks where the search for it starts.
    auto capture = rigtest::recordMonitor(*context, tape, kRate);
    ASSERT_TRUE(capture) << "the monitor does not record";
    const std::size_t before = tape.recorded();
    auto* play = card.findChild<QAbstractButton*>(QStringLiteral("latestCapture.play"));
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(rigtest::waitFor([&] { return card.isPlaying(); }, 10s)) << "playback did not start";
    ASSERT_TRUE(rigtest::waitFor([&] { return !card.isPlaying(); }, 20s)) << "the button stayed on Stop";
    const auto* button = card.findChild<QAbstractButton*>(QStringLiteral("latestCapture.play"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Play")));
    const std::size_t atEnd = tape.recorded();
    // A further quarter of a second, 11025 frames, gives the end of the tone time to arrive on the
    // monitor after the button has turned back.
    ASSERT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= atEnd + kRate / 4; }, 10s));
    capture.reset();

    // The loud stretch of the tape is the tone.
    std::size_t first = 0, last = 0;
    for (std::size_t f = before; f < tape.recorded(); ++f) {
        if (std::abs(tape.data[2 * f]) > 0.2) {
            if (!first)
                first = f;
            last = f;
        }
    }
    // With no loud sample both marks stay 0 and this fails. Passing also keeps the trimmed range
    // below valid: more than 22050 frames less 4410 at each end leaves at least 13231, enough for
    // six windows.
    ASSERT_GT(last, first + kRate / 2) << "the tone was not heard on the monitor";
    EXPECT_NEAR(frequency(tape.data, first + kRate / 10, last - kRate / 10), 440.0, 5.0);
}

} // namespace
