// The trim page's state over a real recordings folder (TempHome) and a media player whose mixer the
// tests run themselves; position events and new file names come from a ManualClock.

#include "features/notes/trim/trim_recording_state.h"

#include "data/audio_storage.h"
#include "features/notes/trim/wav_trim.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/media_player.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

// A 220 Hz sine with a peak of 12,000, as 16-bit mono. The sample count is rounded, not cut off,
// so that a length like 0.2 s gives 8,820 samples even if the product falls just below that.
std::vector<std::uint8_t> monoTone(double seconds)
{
    std::vector<std::int16_t> s(static_cast<std::size_t>(std::llround(seconds * kRate)));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(12'000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / kRate)));
    return buildWav(kRate, 1, std::span<const std::int16_t>(s));
}

// The state owns the player and is declared last, so it is destroyed first, while the mixer,
// storage and clock it works with still exist. Tests reach the player through the raw pointer,
// which is valid as long as the state is.
class TrimStateTest : public TempHomeTest
{
protected:
    TrimStateTest()
    {
        auto owned = std::make_unique<MediaPlayer>(mixer, clock, MediaPlayer::EngineStart::ByCaller);
        // Taken before the move, which empties the unique_ptr but leaves the player at the same
        // address.
        player = owned.get();
        state = std::make_unique<TrimRecordingState>(AudioAttachment{.fileName = QStringLiteral("take.wav")}, storage,
                                                     std::move(owned));
    }

    // Puts a recording into the recordings folder.
    void putRecording(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString dir = await(storage.folder());
        // The file is closed when f goes out of scope, so the bytes are written out before the
        // caller loads them.
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    // Folders are listed too, so that anything a test leaves behind shows up, not just files.
    QStringList recordings() { return QDir(await(storage.folder())).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    // Mixes `seconds` of the preview, each block once its audio is decoded, then lets 50 ms pass.
    void play(double seconds)
    {
        // Two floats per frame, for the left and right channels.
        std::vector<float> out(2 * AudioMixer::kBlockFrames);
        const auto frames = static_cast<std::size_t>(seconds * kRate);
        // Rounds up to whole blocks, so slightly more than the time asked for may be mixed. With 0
        // seconds nothing is mixed and just the clock moves.
        for (std::size_t done = 0; done < frames; done += AudioMixer::kBlockFrames) {
            EXPECT_TRUE(player->waitBuffered(AudioMixer::kBlockFrames, 20s));
            mixer->mix(out.data(), AudioMixer::kBlockFrames);
        }
        // Position events follow the clock, not the mixer. Without this step the state would not
        // hear how far the preview has come.
        clock.advance(50);
    }

    ManualClock clock{LocalDateTime::fromMicrosecondsSinceEpoch(1'767'225'600'000'000)};
    AudioStorage storage{home.dataDir(), clock};
    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    // Not owned. The object outlives dispose(), after which it reports no position.
    MediaPlayer* player = nullptr;
    std::unique_ptr<TrimRecordingState> state;
};

TEST_F(TrimStateTest, LoadingAWavSetsItsDurationPeaksAndWholeRange)
{
    putRecording(QStringLiteral("take.wav"), monoTone(10.0));
    QSignalSpy changed(state.get(), &TrimRecordingState::changed);
    // The state counts as loading from its construction, before load() is called.
    EXPECT_TRUE(state->isLoading());
    await(state->load());
    EXPECT_FALSE(state->isLoading());
    EXPECT_FALSE(state->isFailed());
    EXPECT_TRUE(state->hasWav());
    EXPECT_DOUBLE_EQ(state->duration(), 10.0);
    EXPECT_EQ(state->peaks().size(), 220u);
    // A bucket holds about 441,000 / 220, some 2,000 samples, which is around ten periods of the
    // tone. Each bucket therefore meets a crest close to 12,000.
    EXPECT_NEAR(state->peaks()[100], 12'000.0 / 32'768.0, 1e-3);
    EXPECT_EQ(state->rangeStart(), 0.0);
    EXPECT_EQ(state->rangeEnd(), 10.0);
    EXPECT_EQ(state->minimumLength(), 0.25);
    EXPECT_TRUE(state->path().endsWith(QStringLiteral("/recordings/take.wav")));
    EXPECT_GE(changed.count(), 1);
}

TEST_F(TrimStateTest, ATakeCutOffBeforeItsSizesWereWrittenLoadsWithTheLengthOnDisk)
{
    // What a recorder killed before its first header update leaves: both sizes still as at the start.
    std::vector<std::uint8_t> bytes = monoTone(1.5);
    // The RIFF size at offset 4 is stored low byte first and counts 36 header bytes plus the
    // samples, so 36 means no samples yet; the data size at offset 40 is 0 to match. The expected
    // 1.5 s can then come just from the 132,300 bytes that follow the header.
    const std::uint8_t riffSize[] = {36, 0, 0, 0};
    std::memcpy(bytes.data() + 4, riffSize, 4);
    std::memset(bytes.data() + 40, 0, 4);
    putRecording(QStringLiteral("take.wav"), bytes);
    await(state->load());
    EXPECT_FALSE(state->isFailed());
    EXPECT_DOUBLE_EQ(state->duration(), 1.5);
    EXPECT_EQ(state->rangeEnd(), 1.5);
}

TEST_F(TrimStateTest, WhatIsNotAUsableWavEndsInTheFailedStateAndWritesNothing)
{
    struct Case {
        const char* what;
        QString name;
        std::optional<std::vector<std::uint8_t>> bytes; // none: no file
    };
    std::vector<std::uint8_t> wide = monoTone(1.0);
    // Each of these edits breaks one header field: byte 34 is the low byte of the bits per sample,
    // byte 22 that of the channel count, and bytes 24 to 27 hold the sample rate.
    wide[34] = 24;
    std::vector<std::uint8_t> noChannels = monoTone(1.0);
    noChannels[22] = 0;
    std::vector<std::uint8_t> zeroRate = monoTone(1.0);
    zeroRate[24] = zeroRate[25] = zeroRate[26] = zeroRate[27] = 0;
    const std::string notWav = "ID3 this is an imported MP3, or so it says";
    const Case cases[] = {
        {"an imported MP3", QStringLiteral("take.wav"), std::vector<std::uint8_t>(notWav.begin(), notWav.end())},
        {"24-bit samples", QStringLiteral("take.wav"), wide},
        {"no channels", QStringLiteral("take.wav"), noChannels},
        {"a rate of 0", QStringLiteral("take.wav"), zeroRate},
        {"no samples", QStringLiteral("take.wav"), buildWav(kRate, 1, std::span<const std::uint8_t>())},
        {"a missing file", QStringLiteral("take.wav"), std::nullopt},
        {"a name that leaves the folder", QStringLiteral("../take.wav"), monoTone(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = await(storage.folder());
        // The cases share one folder, so the file of the case before has to go; otherwise the
        // missing file would be found.
        QFile::remove(dir + QStringLiteral("/take.wav"));
        if (c.bytes)
            putRecording(QStringLiteral("take.wav"), *c.bytes);
        // Each case gets a state of its own, because a state keeps the result of its load. The
        // fixture's state is not used here.
        auto owned = std::make_unique<MediaPlayer>(mixer, clock, MediaPlayer::EngineStart::ByCaller);
        TrimRecordingState s(AudioAttachment{.fileName = c.name}, storage, std::move(owned));
        // Listed before load(), so that a file written by loading, saving or previewing would show
        // in the comparison at the end.
        const QStringList before = recordings();
        await(s.load());
        EXPECT_TRUE(s.isFailed());
        EXPECT_FALSE(s.isLoading());
        EXPECT_FALSE(s.hasWav());
        QSignalSpy finished(&s, &TrimRecordingState::finished);
        // Both calls must still complete in the failed state, without a finished signal, a preview
        // or a new file.
        await(s.save());
        await(s.preview());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_FALSE(s.isPreviewing());
        EXPECT_EQ(recordings(), before);
    }
}

TEST_F(TrimStateTest, NudgesKeepTheMinimumLengthInsideTheRecording)
{
    putRecording(QStringLiteral("take.wav"), monoTone(10.0));
    await(state->load());
    // The flag picks the end to move: true for the start, false for the end. Neither leaves the
    // recording, so the start stays at 0 and the end at 10.
    state->nudge(true, -0.1);
    EXPECT_EQ(state->rangeStart(), 0.0);
    state->nudge(false, 0.1);
    EXPECT_EQ(state->rangeEnd(), 10.0);
    // 200 steps of 0.1 s ask for 20 s, far past the end, so the limit of 10 - 0.25 = 9.75 is
    // reached and held.
    for (int i = 0; i < 200; ++i)
        state->nudge(true, 0.1);
    EXPECT_DOUBLE_EQ(state->rangeStart(), 9.75) << "the start stops 0.25 s before the end";
    // An end at 9.9 would leave 0.15 s after the start at 9.75, so it stays at 10.
    state->nudge(false, -0.1);
    EXPECT_DOUBLE_EQ(state->rangeEnd(), 10.0) << "the end cannot come closer than 0.25 s";
    state->nudge(true, -0.1);
    EXPECT_NEAR(state->rangeStart(), 9.65, 1e-9);
}

TEST_F(TrimStateTest, AShortRecordingCannotBeShortenedAtAll)
{
    putRecording(QStringLiteral("take.wav"), monoTone(0.2));
    await(state->load());
    // The minimum is 0.25 s or the whole recording, whichever is shorter. At 0.2 s the full range
    // is already the shortest one, so no nudge can move an end, and the 0.15 s asked for below is
    // refused.
    EXPECT_DOUBLE_EQ(state->minimumLength(), 0.2);
    for (const auto& [start, delta] : {std::pair{true, 0.1}, {true, -0.1}, {false, -0.1}, {false, 0.1}})
        state->nudge(start, delta);
    EXPECT_EQ(state->rangeStart(), 0.0);
    EXPECT_DOUBLE_EQ(state->rangeEnd(), 0.2);
    EXPECT_FALSE(state->setRange(0.05, 0.2));
}

TEST_F(TrimStateTest, TheSliderTakesOnlyRangesOfTheMinimumLength)
{
    putRecording(QStringLiteral("take.wav"), monoTone(4.0));
    await(state->load());
    // A range of 0.2 s is refused and the old one kept, not stretched to fit. Exactly 0.25 s is
    // accepted, and 1.0 and 1.25 have no rounding error to blur that limit.
    EXPECT_FALSE(state->setRange(1.0, 1.2));
    EXPECT_EQ(state->rangeStart(), 0.0);
    EXPECT_TRUE(state->setRange(1.0, 1.25));
    EXPECT_EQ(state->rangeStart(), 1.0);
    EXPECT_EQ(state->rangeEnd(), 1.25);
}

TEST_F(TrimStateTest, SavingWritesTheSelectionAsANewRecording)
{
    const std::vector<std::uint8_t> original = monoTone(10.0);
    putRecording(QStringLiteral("take.wav"), original);
    await(state->load());
    ASSERT_TRUE(state->setRange(2.5, 7.5));
    QSignalSpy finished(state.get(), &TrimRecordingState::finished);
    await(state->save());
    ASSERT_EQ(finished.count(), 1);
    // The signal carries the length in milliseconds, then the new file's name. The name is built
    // from the clock, which stands still here, so it can be foretold.
    EXPECT_EQ(finished.at(0).at(0).toLongLong(), 5'000);
    const QString name = finished.at(0).at(1).toString();
    EXPECT_EQ(name, QStringLiteral("trim_%1_0.wav").arg(clock.now().millisecondsSinceEpoch()));
    const QString dir = await(storage.folder());
    QFile copy(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    // 5 s are 220,500 samples of 2 bytes, 441,000 in all, plus the 44-byte header. They start at
    // 2.5 s, which is sample 110,250 of the source.
    EXPECT_EQ(bytes.size(), 441'044);
    EXPECT_EQ(std::memcmp(bytes.constData() + 44, original.data() + 44 + 2 * 110'250, 441'000), 0);
    // The source must be left byte for byte as it was.
    QFile source(dir + QStringLiteral("/take.wav"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), QByteArray(reinterpret_cast<const char*>(original.data()), static_cast<qsizetype>(original.size())));
}

TEST_F(TrimStateTest, AFailedWriteKeepsThePageWithItsRangeAndSaysSo)
{
    putRecording(QStringLiteral("take.wav"), monoTone(3.0));
    await(state->load());
    ASSERT_TRUE(state->setRange(1.0, 2.0));
    // A folder where the new file would go: the write fails whoever runs the test.
    const QString dir = await(storage.folder());
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("trim_%1_0.wav").arg(clock.now().millisecondsSinceEpoch())));
    QSignalSpy finished(state.get(), &TrimRecordingState::finished);
    QSignalSpy failed(state.get(), &TrimRecordingState::saveFailed);
    await(state->save());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Couldn\u2019t trim that."));
    // Saving is over and the range is kept, so the user can try again from the same page.
    EXPECT_FALSE(state->isSaving());
    EXPECT_EQ(state->rangeStart(), 1.0);
    EXPECT_EQ(state->rangeEnd(), 2.0);
}

TEST_F(TrimStateTest, ThePreviewPlaysFromTheStartAndStopsAtTheRangeEnd)
{
    putRecording(QStringLiteral("take.wav"), monoTone(4.0));
    await(state->load());
    ASSERT_TRUE(state->setRange(1.234, 2.0));
    await(state->preview());
    EXPECT_TRUE(state->isPreviewing());
    EXPECT_TRUE(player->isPlaying());
    // The position is in milliseconds, so 1.234 s must not be rounded to a coarser step.
    EXPECT_EQ(player->position(), 1'234);
    // Reaches about 1.73 s, short of the end at 2.0. The 0.4 s that follow pass it, and the
    // position event after them stops the preview.
    play(0.5);
    EXPECT_TRUE(state->isPreviewing()) << "stopped before the range end";
    play(0.4);
    EXPECT_FALSE(state->isPreviewing());
    EXPECT_FALSE(player->isPlaying());

    // Pressing it again starts over; pressing it while it plays stops it.
    await(state->preview());
    // Starting over means the start of the range, not the place where the last preview stopped.
    EXPECT_EQ(player->position(), 1'234);
    await(state->preview());
    EXPECT_FALSE(state->isPreviewing());
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(TrimStateTest, TheEndOfTheFileEndsThePreview)
{
    putRecording(QStringLiteral("take.wav"), monoTone(1.0));
    await(state->load());
    ASSERT_TRUE(state->setRange(0.6, 1.0));
    await(state->preview());
    // The range ends with the file, so 0.4 s are left and 0.6 s run past the last sample. The
    // second call mixes nothing and gives the end another 50 ms to be reported.
    play(0.6);
    play(0.0);
    EXPECT_FALSE(state->isPreviewing());
}

TEST_F(TrimStateTest, AfterDisposeThePlayerIsGoneAndEventsAreIgnored)
{
    putRecording(QStringLiteral("take.wav"), monoTone(2.0));
    await(state->load());
    await(state->preview());
    ASSERT_TRUE(state->isPreviewing());
    // Set up after the preview has started, so that it counts just the signals sent from dispose()
    // on.
    QSignalSpy changed(state.get(), &TrimRecordingState::changed);
    state->dispose();
    EXPECT_EQ(player->position(), std::nullopt);
    // Long enough for position events of a player still running; none may reach the page.
    clock.advance(200);
    EXPECT_EQ(changed.count(), 0);
    await(state->preview());
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
