// The vocal range finder on the audio rig (tools/audio-rig): a synthesised sung tone played into
// the null sink reaches the page through the default input (the sink's monitor) and the real
// pitch pipeline. Real devices, real timing: the waits have generous limits.

#include "core/audio_session.h"
#include "core/furniture/tool_lookup.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "core/ui/motion.h"
#include "features/voice/vocal_range_screen.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"

#include "support/audio_rig.h"

#include "audio_io/context.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <numbers>

namespace {

constexpr double kRate = 44'100;

// A voice-like tone of eight harmonics peaking near 0.4: A2 for 2 s, an even glide up over 1 s,
// E4 for 2 s, then silence.
class SungTone
{
public:
    SungTone()
    {
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        EXPECT_EQ(audio_io::Context::create(m_context, pulse), audio_io::Result::Success);
        if (!m_context)
            return;
        audio_io::StreamConfig config;
        config.kind = audio_io::StreamKind::Playback;
        config.playbackChannels = 2;
        config.sampleRate = 44100;
        config.periodFrames = 1024;
        config.bufferPeriods = 8;
        config.onData = &SungTone::onData;
        config.user = this;
        EXPECT_EQ(m_context->open(config, m_stream), audio_io::Result::Success);
        if (m_stream) {
            EXPECT_EQ(m_stream->start(), audio_io::Result::Success);
        }
    }
    ~SungTone()
    {
        m_stream.reset();
        m_context.reset();
    }

    static double frequencyAt(double t)
    {
        const double low = 110.0;
        const double high = 329.63;
        if (t < 2)
            return low;
        if (t < 3)
            return low * std::pow(high / low, t - 2);
        return t < 5 ? high : 0;
    }

private:
    static void onData(void* user, float* out, const float*, std::uint32_t frames)
    {
        auto* tone = static_cast<SungTone*>(user);
        double norm = 0;
        for (int k = 1; k <= 8; ++k)
            norm += 1.0 / k;
        for (std::uint32_t f = 0; f < frames; ++f) {
            const double hz = frequencyAt(double(tone->m_sample++) / kRate);
            float v = 0;
            if (hz > 0) {
                tone->m_phase = std::fmod(tone->m_phase + 2 * std::numbers::pi * hz / kRate, 2 * std::numbers::pi);
                double sum = 0;
                for (int k = 1; k <= 8; ++k)
                    sum += std::sin(k * tone->m_phase) / k;
                v = float(0.4 * sum / norm);
            }
            out[2 * f] = v;
            out[2 * f + 1] = v;
        }
    }

    std::uint64_t m_sample = 0; // device thread only
    double m_phase = 0;
    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<audio_io::Stream> m_stream;
};

bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QEventLoop slice;
        QTimer::singleShot(20, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

QString text(QWidget* screen, const char* name)
{
    auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

TEST(VocalRangeRig, SungToneGivesItsRangeAndVoiceType)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    setReducedMotion(true);
    ScreenWake::resetForTest();
    AudioSession::resetForTest();
    AudioRecorderService::resetProcessStateForTest();
    InMemoryPreferences prefs;
    NoToolLookup tools;
    auto capture = std::make_shared<LinuxMicrophoneRecording>();
    {
        VocalRangeScreen screen(
            tools, prefs, [&] { return std::make_unique<TunerPitchSource>(capture, prefs); });
        screen.resize(1280, 720);
        screen.show();
        ASSERT_TRUE(runUntil([&] { return screen.isListening() && ScreenWake::holds(QStringLiteral("range")) == 1; },
            20'000));
        QTest::mouseClick(screen.findChild<QAbstractButton*>(QStringLiteral("vocalRange.start")), Qt::LeftButton);
        const SungTone voice;
        const bool done = runUntil(
            [&] { return screen.tracker().phase() == VocalRangeTracker::Phase::done; }, 20'000);
        std::cout << "range " << text(&screen, "vocalRange.range").toStdString() << ", "
                  << text(&screen, "vocalRange.summary").toStdString() << "\n";
        ASSERT_TRUE(done);
        EXPECT_EQ(text(&screen, "vocalRange.range"), QStringLiteral("A2 – E4"));
        EXPECT_EQ(text(&screen, "vocalRange.summary"), QStringLiteral("≈ baritone · 19 semitones (1.6 octaves)"));
    }
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 0);
    runUntil([] { return false; }, 400); // the tuner's disposal and the capture's delayed close
}

} // namespace
