// The trainers on the audio rig (tools/audio-rig): the real tone player and loop player on the shared
// playback engine play into the null sink, recorded from its monitor. An interval question sounds
// its root in tune and the upper note one strum later; Em on the circle sounds E G B; the strumming
// click keeps 80 BPM and falls silent when stopped.

#include "core/clock.h"
#include "core/preferences.h"
#include "features/metronome/click_track.h"
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/circle_of_fifths_screen.h"
#include "features/tools/screens/ear_training_screen.h"
#include "features/tools/screens/strumming_screen.h"
#include "kit/furniture/tool_lookup.h"
#include "services/tone/tone_player.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "support/onset_fit.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

double frequencyOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// The amplitude of one frequency over [from, to) of the recording.
double magnitude(const std::vector<float>& mono, std::size_t from, std::size_t to, double frequency)
{
    const double w = 2 * std::numbers::pi * frequency / kRate;
    double re = 0, im = 0;
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
        re += mono[from + i] * hann * std::cos(w * double(i));
        im -= mono[from + i] * hann * std::sin(w * double(i));
    }
    return std::hypot(re, im) / double(n);
}

// The first frame from `from` whose 10 ms window is louder than level.
std::optional<std::size_t> firstSound(const std::vector<float>& mono, std::size_t from, std::size_t to, float level)
{
    for (std::size_t f = from; f + 441 < to; f += 441) {
        float peak = 0;
        for (std::size_t i = f; i < f + 441; ++i)
            peak = std::max(peak, std::fabs(mono[i]));
        if (peak > level)
            return f;
    }
    return std::nullopt;
}

class ToolsRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(audio_io_test::useAudioRig(), "");
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);
        stream = rigtest::recordMonitor(*context, tape, kRate);
        ASSERT_TRUE(stream) << "the monitor does not record";
    }
    // Records for `seconds` more and answers the recording so far as mono.
    std::vector<float> recordFor(double seconds)
    {
        const std::size_t until = tape.recorded() + std::size_t(seconds * kRate);
        EXPECT_TRUE(rigtest::waitFor([&] { return tape.recorded() >= until; }, 60s));
        const std::size_t end = tape.recorded();
        std::vector<float> mono(end);
        for (std::size_t f = 0; f < end; ++f)
            mono[f] = tape.data[2 * f];
        return mono;
    }

    std::unique_ptr<audio_io::Context> context;
    rigtest::Tape tape{30.0, kRate};
    std::unique_ptr<audio_io::Stream> stream;
    NoToolLookup tools;
    InMemoryPreferences prefs;
};

TEST_F(ToolsRig, AnIntervalQuestionSoundsItsRootInTuneAndTheUpperNoteOneStrumLater)
{
    // A seed whose first question is no octave, so the upper note is no harmonic of the root.
    unsigned seed = 1;
    while (true) {
        EarTrainingScreen probe(tools, prefs, nullptr, std::mt19937(seed));
        if (probe.answer() != 7)
            break;
        ++seed;
    }
    const std::size_t startAt = tape.recorded();
    EarTrainingScreen screen(tools, prefs, std::make_unique<TonePlayer>(ToneVoice::guitar), std::mt19937(seed));
    const std::vector<float> mono = recordFor(3.0);
    const double root = frequencyOf(screen.root());
    const double upper = frequencyOf(screen.root() + EarTrainingScreen::options(screen.game())[screen.answer()].semitones.first());

    const std::optional<std::size_t> onset = firstSound(mono, startAt, mono.size(), 0.01f);
    ASSERT_TRUE(onset) << "nothing was heard";
    // The root alone, before the upper note comes in: its strongest frequency near the expected one.
    const std::size_t from = *onset + kRate / 50, to = *onset + kRate * 35 / 100;
    double best = 0, bestCents = 0;
    for (double cents = -100; cents <= 100; cents += 1) {
        const double m = magnitude(mono, from, to, root * std::pow(2.0, cents / 1200));
        if (m > best) {
            best = m;
            bestCents = cents;
        }
    }
    EXPECT_LE(std::fabs(bestCents), 30.0) << "root heard " << bestCents << " cents off";

    // The upper note's onset: where its frequency first carries half its later strength.
    const auto upperAt = [&](std::size_t f) { return magnitude(mono, f, f + 882, upper); };
    double upperPeak = 0;
    for (std::size_t f = *onset; f < *onset + kRate; f += 220)
        upperPeak = std::max(upperPeak, upperAt(f));
    std::size_t upperOnset = 0;
    for (std::size_t f = *onset; f < *onset + kRate; f += 44) {
        if (upperAt(f) > upperPeak / 2) {
            upperOnset = f + 441;
            break;
        }
    }
    const double gapMs = (double(upperOnset) - double(*onset)) * 1000.0 / kRate;
    std::cout << "interval " << screen.answer() << " on MIDI " << screen.root() << ": root " << bestCents
              << " cents, upper note " << gapMs << " ms after the root\n";
    EXPECT_NEAR(gapMs, 400.0, 20.0);
}

TEST_F(ToolsRig, EmOnTheCircleSoundsEGAndB)
{
    CircleOfFifthsScreen screen(tools, std::make_unique<TonePlayer>(ToneVoice::piano));
    screen.show();
    const std::size_t startAt = tape.recorded();
    QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("circle.chord.Em")), Qt::LeftButton);
    const std::vector<float> mono = recordFor(2.5);
    const std::optional<std::size_t> onset = firstSound(mono, startAt, mono.size(), 0.01f);
    ASSERT_TRUE(onset) << "nothing was heard";
    const std::size_t from = *onset + kRate / 2, to = from + kRate / 2;
    for (int note : {64, 67, 71}) {
        const double at = magnitude(mono, from, to, frequencyOf(note));
        // Quarter tones either side carry none of the chord.
        const double beside = std::max(magnitude(mono, from, to, frequencyOf(note - 0.5)),
            magnitude(mono, from, to, frequencyOf(note + 0.5)));
        EXPECT_GT(at, 4 * beside) << "MIDI " << note;
    }
}

TEST_F(ToolsRig, StrummingClicksKeep80BpmAndStopFallsSilent)
{
    StrummingScreen screen(tools, std::make_unique<MetronomeEngine>());
    screen.show();
    const std::size_t startAt = tape.recorded();
    QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("strumming.toggle")), Qt::LeftButton);
    ASSERT_TRUE(rigtest::waitFor([&] { return screen.isPlaying(); }, 20s));
    recordFor(9.8);
    const std::size_t stopAt = tape.recorded();
    QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("strumming.toggle")), Qt::LeftButton);
    ASSERT_FALSE(screen.isPlaying());
    const std::vector<float> mono = recordFor(1.0);

    const std::vector<double> normal = clickSamples(soundIndex(ClickSound::woodblock), false);
    const std::vector<double> accent = clickSamples(soundIndex(ClickSound::woodblock), true);
    const std::vector<rigtest::ClickOnset> onsets = rigtest::findClickOnsets(mono, startAt, stopAt,
        std::vector<float>(normal.begin(), normal.end()), std::vector<float>(accent.begin(), accent.end()), kRate);
    ASSERT_GE(onsets.size(), 13u);
    for (std::size_t k = 1; k < 13; ++k) {
        const double gapMs = double(onsets[k].frame - onsets[k - 1].frame) * 1000.0 / kRate;
        EXPECT_NEAR(gapMs, 750.0, 5.0) << "click " << k;
    }
    // Below −60 dBFS within 200 ms of the stop.
    for (std::size_t f = stopAt + kRate / 5; f < mono.size(); ++f)
        ASSERT_LT(std::fabs(mono[f]), 0.001f) << "frame " << f - stopAt << " after the stop";
}

} // namespace
