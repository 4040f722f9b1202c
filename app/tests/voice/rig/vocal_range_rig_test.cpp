// The vocal range finder on the audio rig (tools/audio-rig): a synthesised sung tone played into
// the null sink reaches the page through the default input (the sink's monitor) and the real
// pitch pipeline. Real devices, real timing: the waits have generous limits.

#include "core/audio_session.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "features/voice/screens/vocal_range_screen.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/ui/motion.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"

#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "support/rig_tone.h"

#include "audio_io/context.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <numbers>

namespace {

// A2 for 2 s, an even glide up over 1 s, E4 for 2 s, then silence.
double sungRange(double t)
{
    const double low = 110.0;
    const double high = 329.63;
    if (t < 2)
        return low;
    if (t < 3)
        return low * std::pow(high / low, t - 2);
    return t < 5 ? high : 0;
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
        ASSERT_TRUE(rigtest::runUntil([&] { return screen.isListening() && ScreenWake::holds(QStringLiteral("range")) == 1; },
            20'000));
        QTest::mouseClick(screen.findChild<QAbstractButton*>(QStringLiteral("vocalRange.start")), Qt::LeftButton);
        const rigtest::RigTone voice(sungRange, rigtest::RigTone::Voice::sung);
        const bool done = rigtest::runUntil(
            [&] { return screen.tracker().phase() == VocalRangeTracker::Phase::done; }, 20'000);
        std::cout << "range " << text(&screen, "vocalRange.range").toStdString() << ", "
                  << text(&screen, "vocalRange.summary").toStdString() << "\n";
        ASSERT_TRUE(done);
        EXPECT_EQ(text(&screen, "vocalRange.range"), QStringLiteral("A2 – E4"));
        EXPECT_EQ(text(&screen, "vocalRange.summary"), QStringLiteral("≈ baritone · 19 semitones (1.6 octaves)"));
    }
    EXPECT_EQ(ScreenWake::holds(QStringLiteral("range")), 0);
    rigtest::runUntil([] { return false; }, 400); // the tuner's disposal and the capture's delayed close
}

} // namespace
