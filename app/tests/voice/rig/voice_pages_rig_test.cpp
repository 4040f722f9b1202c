// Hum capture and the warm-up page on the audio rig (tools/audio-rig): tones played into the null
// sink reach hum capture through the real capture of the sink's monitor, and what the pages play
// is recorded from that monitor. Real devices, real timing: the waits have generous limits.

#include "core/audio_session.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "core/tone/tone_synthesis.h"
#include "features/voice/screens/hum_capture_screen.h"
#include "features/voice/screens/voice_warmup_screen.h"
#include "features/voice/voice_warmup_engine.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/ui/chip.h"
#include "kit/ui/motion.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "services/tone/tone_player.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"
#include "support/rig_tone.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace std::chrono_literals;

namespace {

using rigtest::magnitude;
using rigtest::midiHz;
using rigtest::runUntil;
constexpr int kRate = rigtest::kRigRate;

// Starts recording the monitor before a page opens, so what the page plays has a position on the
// tape. A test notes tape.recorded() before starting playback and later uses that number as an
// index into monitor().
class VoicePagesRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so no page is
        // opened without the rig and a recording monitor.
        ASSERT_EQ(audio_io_test::useAudioRig(), "");
        setReducedMotion(true);
        ScreenWake::resetForTest();
        AudioSession::resetForTest();
        AudioRecorderService::resetProcessStateForTest();
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);
        stream = rigtest::recordMonitor(*context, tape, kRate);
        ASSERT_TRUE(stream) << "the monitor does not record";
    }
    void TearDown() override { runUntil([] { return false; }, 400); } // disposals and delayed closes

    std::vector<float> monitor() const
    {
        return tape.left(tape.recorded());
    }
    static void click(QWidget* page, const char* name)
    {
        // The ASSERT returns from this helper only: a missing button fails the test, but the
        // caller carries on.
        auto* button = page->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Members are destroyed in reverse order, so the stream ends before the tape it records to and
    // the context it came from.
    std::unique_ptr<audio_io::Context> context;
    rigtest::Tape tape{90.0, kRate}; // room for the runs made again
    std::unique_ptr<audio_io::Stream> stream;
    InMemoryPreferences prefs;
    NoToolLookup tools;
};

// Where each note begins to dominate its rivals, scanning 100 ms windows every 10 ms from `from`.
std::vector<std::size_t> onsetsOf(const std::vector<float>& mono, std::size_t from, const std::vector<double>& notes)
{
    std::vector<std::size_t> onsets;
    // One position moves through all the notes, so each is searched for only after the one before
    // it. The notes passed in lie over 60 Hz apart, which a 100 ms window can tell apart.
    std::size_t at = from;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        for (; at + kRate / 10 < mono.size(); at += kRate / 100) {
            const double mine = magnitude(mono, at, at + kRate / 10, notes[k]);
            double rival = 0;
            for (std::size_t j = 0; j < notes.size(); ++j)
                if (j != k)
                    rival = std::max(rival, magnitude(mono, at, at + kRate / 10, notes[j]));
            // The floor keeps near-silence from counting. Above it, 0.010 against a rival's 0.004
            // is an onset, while 0.010 against 0.006 is still a mixture.
            if (mine > 0.002 && mine > 2 * rival)
                break;
        }
        // A note that was never found still gets an entry, less than 100 ms from the end of the
        // recording or past it. Callers recognise it because onset + kRate / 2 does not fit.
        onsets.push_back(at);
        at += kRate / 10;
    }
    return onsets;
}

TEST_F(VoicePagesRig, HummedNotesBecomeChipsAndPlayBackInTune)
{
    auto capture = std::make_shared<LinuxMicrophoneRecording>();
    AppRoutes routes;
    auto sharing = std::make_shared<FakeSharing>();
    const QStringList sung{QStringLiteral("C4"), QStringLiteral("E4"), QStringLiteral("G4")};
    const std::vector<double> notes{261.63, 329.63, 392.00};
    // These outlive the loop so that the assertions after it judge the last run; each run clears
    // them first.
    QStringList chips;
    std::vector<float> mono;
    std::vector<std::size_t> onsets;
    // What is hummed and what is heard both pass through the rig: a run is made again only when
    // the rig says it was disturbed.
    for (rigtest::RigAttempts attempts(4);;) {
        tape.clock.restart();
        const rigtest::RigWatch watch(&tape.clock);
        HumCaptureScreen screen(tools, routes, sharing,
            [&] { return std::make_unique<TunerPitchSource>(capture, prefs); },
            std::make_unique<TonePlayer>(ToneVoice::piano));
        screen.resize(1280, 720);
        screen.show();
        click(&screen, "hum.toggle");
        // A second of lead-in for the capture to open, then C4, E4 and G4 of 0.6 s, 0.4 s apart.
        const std::vector<int> melody{60, 64, 67};
        {
            const rigtest::RigTone voice([&](double t) {
                // At t = 2.3, s is 1.3 and i is 1, so E4 sounds; at t = 2.7 the fraction is 0.7
                // and it is silent. The test for s < 0 matters because int(-0.5) is 0, which would
                // sound C4 during the lead-in.
                const double s = t - 1.0;
                if (s < 0 || s >= 3.0)
                    return 0.0;
                const int i = int(s);
                return s - i < 0.6 ? midiHz(melody[std::size_t(i)]) : 0.0;
            }, rigtest::RigTone::Voice::sung);
            // G4 ends at 3.6 s, so this leaves a second of silence after it before listening is
            // switched off.
            ASSERT_TRUE(runUntil([&] { return voice.seconds() > 4.6; }, 20'000));
        }
        click(&screen, "hum.toggle");
        chips.clear();
        // The names come from the tracker's notes; the chip widgets themselves are not read.
        for (const HumNote& note : screen.tracker().notes())
            chips << QString::fromStdString(midiName(note.midi));
        std::cout << "chips " << chips.join(' ').toStdString() << "\n";
        bool held = chips == sung;
        mono.clear();
        onsets.clear();
        // Playback is tried only after the right notes were captured, since wrong ones already
        // settle the run. The ASSERTs inside end the test at once and are not retried.
        if (held) {
            // The hummed tones are on the same tape at the same pitches, so the search has to
            // start after them.
            const std::size_t playedFrom = tape.recorded();
            click(&screen, "hum.play");
            ASSERT_TRUE(runUntil([&] { return screen.isPlaying(); }, 5'000));
            ASSERT_TRUE(runUntil([&] { return !screen.isPlaying(); }, 20'000));
            // One more second of tape lets the end of the last tone arrive and leaves room for the
            // half second required after each onset.
            const std::size_t until = tape.recorded() + kRate;
            ASSERT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= until; }, 60s));
            mono = monitor();
            onsets = onsetsOf(mono, playedFrom, notes);
            // The same conditions as the assertions after the loop, but without reporting a
            // failure, so that a disturbed run can be repeated. The length check comes first
            // because it keeps the pitch window, which ends a quarter second after the onset,
            // inside mono.
            for (std::size_t k = 0; k < notes.size() && held; ++k)
                held = onsets[k] + kRate / 2 < mono.size() && (k == 0 || onsets[k] > onsets[k - 1]) &&
                       std::abs(rigtest::strongestNear(mono, onsets[k] + kRate / 50, onsets[k] + kRate / 4, notes[k], 60) -
                                notes[k]) <= notes[k] * 0.01;
        }
        if (!attempts.again(held, watch.seen(), "the hummed notes and their playback")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }
    // This has to precede the loop below: when the chips are wrong, onsets is empty, and the fatal
    // failure stops the test before it is indexed.
    ASSERT_EQ(chips, sung);
    for (std::size_t k = 0; k < notes.size(); ++k) {
        ASSERT_LT(onsets[k] + kRate / 2, mono.size()) << "tone " << k << " was not heard";
        if (k > 0) {
            EXPECT_GT(onsets[k], onsets[k - 1]) << "in order";
        }
        // The first 20 ms after the onset are left out of the pitch window. The 1 % allowed is
        // about 17 cents, or 2.6 Hz at C4, well under a semitone.
        const double heard = rigtest::strongestNear(mono, onsets[k] + kRate / 50, onsets[k] + kRate / 4, notes[k], 60);
        std::cout << "tone " << k << " heard at " << heard << " Hz\n";
        EXPECT_NEAR(heard, notes[k], notes[k] * 0.01);
    }
}

TEST_F(VoicePagesRig, OneRootArpeggioIsHeardWithItsGuideNotesInOrder)
{
    // C4–G4 as the tested range: with the major arpeggio's fifth on top, one root, C4.
    await(prefs.setInt(QStringLiteral("voice.myRange.low"), 60));
    await(prefs.setInt(QStringLiteral("voice.myRange.high"), 67));
    VoiceWarmupScreen screen(tools, prefs, std::make_unique<VoiceWarmupEngine>());
    screen.resize(1280, 720);
    screen.show();
    ASSERT_TRUE(runUntil([&] { return screen.isReady(); }, 20'000));
    click(&screen, "warmup.exercise.arpeggio");
    screen.setBpm(160);
    // One root makes the five beats listed below the whole expected pattern.
    ASSERT_EQ(screen.resolvedRange(), (RootSpan{60, 60}));
    const std::size_t startedFrom = tape.recorded();
    click(&screen, "warmup.start");
    ASSERT_TRUE(runUntil([&] { return screen.isPlaying(); }, 20'000));
    ASSERT_TRUE(runUntil([&] { return !screen.isPlaying(); }, 20'000));
    // Waits for half a second more of tape, so that sound still on its way when isPlaying() turns
    // false is recorded too.
    const std::size_t until = tape.recorded() + kRate / 2;
    ASSERT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= until; }, 60s));
    const std::vector<float> mono = monitor();
    // Beats are counted from the first sound and not from the click, so the delay before playback
    // is heard drops out.
    const auto first = rigtest::firstSound(mono, startedFrom, mono.size(), 0.01f);
    ASSERT_TRUE(first) << "the first beat was not heard";
    const std::vector<double> bands{261.63, 329.63, 392.00};
    const std::vector<std::size_t> sung{0, 1, 2, 1, 0}; // C4 E4 G4 E4 C4
    // At 160 bpm a beat lasts 60 / 160 = 0.375 s.
    const std::size_t beat = std::size_t(kRate * 60 / 160);
    for (std::size_t k = 0; k < sung.size(); ++k) {
        // Measures the middle half of the beat, from about 94 ms to 281 ms, away from the attack
        // and from the neighbouring notes.
        const std::size_t mid = *first + k * beat + beat / 4;
        std::vector<double> m;
        for (const double band : bands)
            m.push_back(magnitude(mono, mid, mid + beat / 2, band));
        std::cout << "beat " << k << ": " << m[0] << " " << m[1] << " " << m[2] << "\n";
        // Only the order of strengths counts: the expected band must beat the other two, by any
        // margin and at any volume.
        for (std::size_t j = 0; j < bands.size(); ++j) {
            if (j != sung[k]) {
                EXPECT_GT(m[sung[k]], m[j]) << "beat " << k << " should sound " << bands[sung[k]] << " Hz";
            }
        }
    }
}

} // namespace
