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
#include "support/heard_clicks.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

using rigtest::firstSound;
using rigtest::magnitude;

double frequencyOf(double midi) { return rigtest::midiHz(midi); }

class ToolsRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(rigtest::recordTheRig(context, tape, stream), "");
    }
    // Records for `seconds` more and answers the recording so far as mono.
    std::vector<float> recordFor(double seconds)
    {
        EXPECT_TRUE(rigtest::recordMore(tape, seconds, 60s));
        return tape.left(tape.recorded());
    }

    std::unique_ptr<audio_io::Context> context;
    rigtest::Tape tape{80.0, kRate}; // room for the strumming click's runs made again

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
    const double bestCents = std::round(1200 * std::log2(rigtest::strongestNear(mono, from, to, root, 100) / root));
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
    constexpr std::int64_t kBeat = kRate * 3 / 4; // 80 BPM
    constexpr std::int64_t kTolerance = kRate / 200; // 5 ms
    StrummingScreen screen(tools, std::make_unique<MetronomeEngine>());
    screen.show();
    std::size_t stopAt = 0;
    std::vector<float> mono;
    std::vector<rigtest::ClickOnset> onsets;
    std::optional<rigtest::ClickGrid> grid;
    for (rigtest::RigAttempts attempts(5);;) {
        const std::size_t startAt = tape.recorded();
        const rigtest::RigWatch watch(&tape.clock);
        QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("strumming.toggle")), Qt::LeftButton);
        ASSERT_TRUE(rigtest::waitFor([&] { return screen.isPlaying(); }, 20s));
        recordFor(9.8);
        stopAt = tape.recorded();
        const rigtest::Disturbance disturbance = watch.seen();
        QTest::mouseClick(screen.findChild<QWidget*>(QStringLiteral("strumming.toggle")), Qt::LeftButton);
        ASSERT_FALSE(screen.isPlaying());
        mono = recordFor(1.0);

        onsets = rigtest::woodblockOnsets(mono, startAt, stopAt);
        std::vector<std::int64_t> frames;
        for (const rigtest::ClickOnset& o : onsets)
            frames.push_back(o.frame);
        grid.emplace(std::move(frames), kBeat, kTolerance, disturbance.moves());
        const bool held = onsets.size() >= 13 && grid->gapsHold()
            && rigtest::peak(mono, stopAt + kRate / 5, mono.size()) < 0.001f;
        if (!attempts.again(held, disturbance, "the strumming click")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }
    ASSERT_GE(onsets.size(), 13u);
    for (std::size_t k = 1; k < 13; ++k) {
        if (const std::optional<std::int64_t> error = grid->gapError(k)) {
            const double gapMs = double(*error + kBeat) * 1000.0 / kRate;
            EXPECT_NEAR(gapMs, 750.0, 5.0) << "click " << k;
        }
    }
    // Below −60 dBFS within 200 ms of the stop.
    for (std::size_t f = stopAt + kRate / 5; f < mono.size(); ++f)
        ASSERT_LT(std::fabs(mono[f]), 0.001f) << "frame " << f - stopAt << " after the stop";
}

} // namespace
