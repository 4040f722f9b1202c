// The Loop Lab and the jam pad on the audio rig (tools/audio-rig): the real screens with the real
// SoundFont engine (or without it) and the shared playback engine, heard from the null sink's
// monitor. A loop must be heard, repeat itself one loop later and fall silent when stopped.

#include "core/soundfont/soundfont_engine.h"
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/jam_pad_screen.h"
#include "features/tools/screens/loop_lab_screen.h"
#include "features/tools/screens/loop_preview.h"
#include "platform/playback/audio_mixer.h"
#include "tools/tools_fixture.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/monitor_tape.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

using rigtest::repeatsAfter;
using rigtest::rmsDb;

// Answers none for every SoundFont render, so the built-in synthesiser plays.
class NoSoundFontRenderer final : public LoopRenderer
{
public:
    QFuture<SfWavAnswer> sfPreview(const SfPreviewArgs&) override { return none(); }
    QFuture<SfWavAnswer> sfSongPreview(const SfSongPreviewArgs&) override { return none(); }
    // The synthesised renders go to the real renderer, so what is heard is the fallback itself and
    // not a stub.
    QFuture<LoopWav> loopPreview(const LoopPreviewJob& job) override { return m_backing.loopPreview(job); }
    QFuture<SfWavAnswer> sfDrumStem(int, int, const std::vector<DrumBar>&, double, const SfDrumStemOptions&) override
    {
        return none();
    }
    QFuture<SfWavAnswer> sfSongDrumStem(const SfSongDrumStemArgs&) override { return none(); }
    QFuture<SfWavAnswer> sfSongBassStem(const SfSongBassStemArgs&) override { return none(); }
    QFuture<SfWavAnswer> sfSongPadStem(const SfSongPadStemArgs&) override { return none(); }
    QFuture<LoopWav> drumLoop(const DrumLoopJob& job) override { return m_backing.drumLoop(job); }
    QFuture<LoopWav> bassLine(const BassLineJob& job) override { return m_backing.bassLine(job); }
    QFuture<LoopWav> chordPad(const BassLineJob& job) override { return m_backing.chordPad(job); }

private:
    // An already finished future with an empty answer: the caller sees "no SoundFont" at once,
    // without waiting for a render.
    static QFuture<SfWavAnswer> none() { return QtFuture::makeReadyFuture(SfWavAnswer{}); }
    BackingLoopRenderer m_backing;
};

class LoopLabRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty string means recording has begun; other text is shown as the reason. A fatal
        // failure here keeps the test body from running.
        ASSERT_EQ(rigtest::recordTheRig(context, tape, stream), "");
    }
    // Records that much more, then returns the left channel from the start of the tape, not just
    // the new part. Positions taken from tape.recorded() therefore stay valid as indexes into the
    // result.
    std::vector<float> recordFor(double seconds)
    {
        EXPECT_TRUE(rigtest::recordMore(tape, seconds, 90s));
        return tape.left(tape.recorded());
    }

    // Plays, hears two loops, stops and checks the silence after; again when the rig disturbed a
    // run that failed.
    void hearLoop(QAbstractButton* play, std::function<bool()> looping, std::size_t loop, const char* what)
    {
        // Each round ends in a return or a continue. The button toggles, so a round must click
        // twice before it is judged; otherwise a repeat would begin by stopping the loop.
        for (rigtest::RigAttempts attempts(4);;) {
            QTest::mouseClick(play, Qt::LeftButton);
            ASSERT_TRUE(rigtest::waitFor(looping, 90s)) << what << ": the loop did not start";
            recordFor(0.5); // past the swap-in
            const std::size_t from = tape.recorded();
            const rigtest::RigWatch watch(&tape.clock);
            // The comparison needs one and a half loops: half a loop of sound and the same half
            // one loop later. 2.2 loops leave a margin; for 235,200 samples that is about 11.7 s.
            recordFor(2.2 * double(loop) / kRate);
            const rigtest::Disturbance disturbance = watch.seen();
            QTest::mouseClick(play, Qt::LeftButton);
            const std::size_t stopAt = tape.recorded();
            const std::vector<float> mono = recordFor(0.6);
            const double level = rmsDb(mono, from, from + loop);
            const double repeat = repeatsAfter(mono, from, loop / 2, loop);
            // Skips the first 0.2 s (8,820 samples) after the stop, which may still hold sound on
            // its way out, and measures about 0.4 s of what remains.
            const double after = rmsDb(mono, stopAt + kRate / 5, mono.size());
            std::cout << what << ": " << level << " dBFS, repeats at one loop with " << repeat << "\n";
            if (attempts.again(level > -40.0 && repeat >= 0.9 && after < -60.0, disturbance, what))
                continue;
            // Placed before the expectations, because a skip can't take back failures already
            // recorded.
            RIG_SKIP_IF_STARVED(attempts);
            EXPECT_GT(level, -40.0) << what;
            EXPECT_GE(repeat, 0.9) << what;
            EXPECT_LT(after, -60.0) << what << ": still sounding after the stop";
            return;
        }
    }

    std::unique_ptr<audio_io::Context> context;
    // A run of the longest loop records 0.5 + 11.7 + 0.6 = 12.8 s, so four attempts need about 51
    // s besides the waits for the sound to start.
    rigtest::Tape tape{80.0, kRate}; // room for runs made again
    std::unique_ptr<audio_io::Stream> stream;
    TempHome home;
    // Built from home's path, so it must stay declared after home.
    ToolsTestScope scope{home.path()};
};

// Takes ownership of the renderer, the one part in which the two Loop Lab tests differ. Playback
// goes through the shared mixer in both.
LoopLabParts rigParts(std::unique_ptr<LoopRenderer> renderer)
{
    LoopLabParts parts;
    parts.engine = sharedAudioMixer();
    parts.renderer = std::move(renderer);
    parts.startSoundFont = [] { SoundFontEngine::instance().ensureStarted(); };
    return parts;
}

TEST_F(LoopLabRig, TheLoopAt180BpmIsHeardRepeatingWithTheSoundFont)
{
    LoopLabScreen screen(scope, rigParts(std::make_unique<BackingLoopRenderer>()));
    screen.resize(900, 700);
    screen.show();
    screen.state().bpm = 180;
    // The tempo was written straight into the state, so the screen is rebuilt from it before play
    // is clicked.
    screen.rebuild();
    // Sixteen beats at 180 BPM last 16 × 60 / 180 = 5.333 s, which is 235,200 samples at 44,100
    // Hz. A change of tempo or bar count needs a new figure, or the repeat is sought in the wrong
    // place.
    hearLoop(screen.findChild<QAbstractButton*>(QStringLiteral("loopLab.play")),
        [&] { return screen.preview().playing(); }, 235'200, "SoundFont");
}

TEST_F(LoopLabRig, TheLoopAt180BpmIsHeardRepeatingWithoutTheSoundFont)
{
    LoopLabScreen screen(scope, rigParts(std::make_unique<NoSoundFontRenderer>()));
    screen.resize(900, 700);
    screen.show();
    screen.state().bpm = 180;
    screen.rebuild();
    // The synthesised loop must have the same length to the sample as the SoundFont one.
    hearLoop(screen.findChild<QAbstractButton*>(QStringLiteral("loopLab.play")),
        [&] { return screen.preview().playing(); }, 235'200, "synthesised");
}

TEST_F(LoopLabRig, TheJamPadAt200BpmIsHeardAndItsPlayheadMoves)
{
    AppRoutes routes;
    JamPadScreen screen(scope.toolLookup(), routes,
        std::make_unique<JamPadPlayer>(std::make_unique<MetronomeEngine>(), std::make_unique<BackingJamLoopRenderer>()));
    screen.resize(900, 700);
    screen.show();
    screen.player().bpm = 200;
    // Collects the distinct playhead positions reported while the loop is heard; a playhead that
    // stood still would leave too few for the check at the end.
    std::set<int> seen;
    QObject::connect(&screen.player(), &JamPadPlayer::changed, &screen, [&] { seen.insert(screen.player().playheadSlot()); });
    // Sixteen beats at 200 BPM last 4.8 s, or 211,680 samples.
    hearLoop(screen.findChild<QAbstractButton*>(QStringLiteral("jamPad.play")),
        // Not preparing is also the state before the engine is up; the playhead stands on a slot
        // only once the loop sounds.
        [&] { return screen.player().playing() && !screen.player().preparing() && screen.player().playheadSlot() >= 0; },
        211'680, "jam pad");
    EXPECT_GE(seen.size(), 4u) << "the playhead did not walk the slots";
}

} // namespace
