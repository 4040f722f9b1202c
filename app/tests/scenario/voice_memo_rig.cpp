// A voice memo as a user makes one, on the audio rig: sung into the input (a tone played into the
// rig's sink, whose monitor is the default input), played back and heard, then trimmed.
#include "scenario/scenario_fixture.h"

#include "core/audio/wav_format.h"
#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "support/rig_signal.h"
#include "support/rig_tone.h"

#include <QFile>
#include <QThread>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QString kTitle = QStringLiteral("Harbour Lights");
const QString kLyrics = QStringLiteral("[G]Down by the [C]harbour");
constexpr double kToneHz = 440.0;

struct Memo {
    int rate = 0;
    std::vector<float> mono;
    double seconds() const { return rate ? double(mono.size()) / rate : 0.0; }
};

std::optional<Memo> readMemo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const std::optional<WavData> wav =
        parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!wav)
        return std::nullopt;
    Memo memo;
    memo.rate = wav->sampleRate;
    const std::size_t frames = wav->pcm.size() / std::size_t(wav->bytesPerFrame());
    memo.mono.reserve(frames);
    for (std::size_t f = 0; f < frames; ++f)
        memo.mono.push_back(float(wavSampleAt(wav->pcm, f * std::size_t(wav->channels))) / 32768.0f);
    return memo;
}

// Seconds of "m:ss", or of the position in "m:ss / m:ss".
int secondsOf(const QString& shown)
{
    const QStringList parts = shown.section(QStringLiteral(" / "), 0, 0).split(QLatin1Char(':'));
    return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
}

class VoiceMemoScenario : public ScenarioTest
{
protected:
    QJsonArray memos() const
    {
        const std::optional<QJsonObject> song = storeEntry(QStringLiteral("notes.json"), QStringLiteral("title"), kTitle);
        return song ? song->value("attachments").toArray() : QJsonArray();
    }
    // The song's memo not among known (file names); nothing while there is none.
    std::optional<QJsonObject> memoBesides(const QStringList& known) const
    {
        for (const QJsonValue& a : memos())
            if (!known.contains(a.toObject().value("fileName").toString()))
                return a.toObject();
        return std::nullopt;
    }
    QStringList memoFiles() const
    {
        QStringList names;
        for (const QJsonValue& a : memos())
            names << a.toObject().value("fileName").toString();
        return names;
    }
    std::optional<Memo> readMemoOf(const QJsonObject& memo) const
    {
        return readMemo(dataDir() + QStringLiteral("/recordings/") + memo.value("fileName").toString());
    }
    // Records about three seconds from the song's "Record a snippet" while the tone sounds.
    void recordMemo(const QStringList& known)
    {
        ASSERT_TRUE(reveal(QStringLiteral("songEditor.record"), QStringLiteral("songEditor.scroll")));
        ASSERT_TRUE(click(QStringLiteral("songEditor.record")));
        ASSERT_TRUE(waitForRoute(QStringLiteral("recorderSheet")));
        rigtest::RigTone tone(kToneHz);
        ASSERT_TRUE(click(QStringLiteral("recorderSheet.record")));
        ASSERT_TRUE(waitUntil(QStringLiteral("three seconds on the recorder's clock"),
            [this]() { return secondsOf(ui().text(QStringLiteral("recorderSheet.elapsed"))) >= 3; }));
        ASSERT_TRUE(click(QStringLiteral("recorderSheet.record")));
        ASSERT_TRUE(waitUntil(QStringLiteral("the memo in notes.json"), [&]() { return memoBesides(known).has_value(); }));
        ASSERT_TRUE(waitUntil(QStringLiteral("the recorder closed"), [this]() { return !ui().hasRoute(QStringLiteral("recorderSheet")); }));
    }
};

// The tone's pitch and level across the middle second of a memo.
bool holdsTheTone(const Memo& memo)
{
    const std::size_t middle = memo.mono.size() / 2;
    const std::size_t half = std::size_t(memo.rate) / 2;
    if (middle < half)
        return false;
    return std::abs(rigtest::strongestNear(memo.mono, middle - half, middle + half, kToneHz, 100, memo.rate) - kToneHz) <= 5 &&
           rigtest::rms(memo.mono, middle - half, middle + half) > 0.05;
}

TEST_F(VoiceMemoScenario, AMemoSungIntoTheInputIsHeardBackAndTrimmed)
{
    // Before the launch: the program inherits the rig's server from this process.
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(passTour());
    ASSERT_NO_FATAL_FAILURE(writeSong(kTitle, kLyrics));

    // This process records the rig's monitor too: its own clock tells when the rig delivers the
    // input late, as a starved machine does.
    rigtest::Tape tape(90);
    std::unique_ptr<audio_io::Context> context;
    std::unique_ptr<audio_io::Stream> monitor;
    ASSERT_EQ(rigtest::recordTheRig(context, tape, monitor), "");

    // The file holds what was sung, as long as the recorder's clock ran. Input the rig had not
    // delivered at the stop is not in the file: then the memo is recorded again.
    std::optional<QJsonObject> memo;
    std::optional<Memo> recorded;
    for (rigtest::RigAttempts attempts(4);;) {
        const QStringList known = memoFiles();
        tape.clock.restart();
        const rigtest::RigWatch watch(&tape.clock);
        ASSERT_NO_FATAL_FAILURE(recordMemo(known));
        memo = memoBesides(known);
        recorded = readMemoOf(*memo);
        ASSERT_TRUE(recorded) << "no readable WAV for " << memo->value("fileName").toString().toStdString();
        const bool held = std::abs(memo->value("durationMs").toInt() - recorded->seconds() * 1000) <= 150 && holdsTheTone(*recorded);
        if (!attempts.again(held, watch.seen(), "the recorded memo")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }
    EXPECT_GE(recorded->seconds(), 2.9);
    EXPECT_NEAR(memo->value("durationMs").toInt(), recorded->seconds() * 1000, 150);
    EXPECT_TRUE(holdsTheTone(*recorded)) << "the memo does not hold the tone that was sung";

    // Played back: heard on the rig, and the tile's clock runs with it.
    const QString row = QStringLiteral("row-") + memo->value("id").toString();
    ASSERT_TRUE(reveal(row, QStringLiteral("songEditor.scroll")));
    const std::size_t playedFrom = tape.recorded();
    ASSERT_TRUE(click(QStringLiteral("audioTile.play"), row));
    EXPECT_TRUE(waitUntil(QStringLiteral("the tile's time past 0:00"),
        [&]() { return secondsOf(ui().widget(QStringLiteral("audioTile.time"), row).value_or(QJsonObject()).value("text").toString()) >= 1; }));
    ASSERT_TRUE(waitUntil(QStringLiteral("the memo's length heard on the monitor"),
        [&]() { return tape.recorded() >= playedFrom + std::size_t((recorded->seconds() + 0.5) * rigtest::kRigRate); }));
    const std::vector<float> heard = tape.left(tape.recorded());
    double loudest = 0;
    for (std::size_t at = playedFrom; at + rigtest::kRigRate / 10 <= heard.size(); at += rigtest::kRigRate / 10)
        loudest = std::max(loudest, rigtest::magnitude(heard, at, at + rigtest::kRigRate / 10, kToneHz));
    EXPECT_GT(loudest, 0.02) << "the memo's tone was not heard";

    // Trimmed: half a second off the start, saved as a copy beside the original.
    const QStringList beforeTrim = memoFiles();
    ASSERT_TRUE(click(QStringLiteral("audioTile.more"), row));
    ASSERT_TRUE(click(QStringLiteral("popupMenu.item.trim")));
    ASSERT_TRUE(waitForRoute(QStringLiteral("trimPage")));
    for (int nudge = 0; nudge < 5; ++nudge) {
        ASSERT_TRUE(click(QStringLiteral("trimPage.start.plus")));
        // At a person's pace: the nudges show nothing the probe reads (the times are whole
        // seconds), so there is no state to wait on between them.
        QThread::msleep(250);
    }
    ASSERT_TRUE(click(QStringLiteral("trimPage.save")));
    ASSERT_TRUE(waitUntil(QStringLiteral("back on the song"), [this]() { return !ui().hasRoute(QStringLiteral("trimPage")); }));
    std::optional<QJsonObject> copy;
    ASSERT_TRUE(waitUntil(QStringLiteral("the trimmed copy in notes.json"), [&]() { return (copy = memoBesides(beforeTrim)).has_value(); }));
    const std::optional<Memo> kept = readMemoOf(*memo);
    const std::optional<Memo> trimmed = readMemoOf(*copy);
    ASSERT_TRUE(kept && trimmed);
    EXPECT_EQ(kept->mono, recorded->mono) << "the original changed";
    EXPECT_NEAR(copy->value("durationMs").toInt(), trimmed->seconds() * 1000, 100);
    // The copy is the original from half a second on.
    const std::size_t cut = std::size_t(std::lround(0.5 * recorded->rate));
    ASSERT_LE(cut + trimmed->mono.size(), recorded->mono.size());
    EXPECT_GE(trimmed->seconds(), recorded->seconds() - 0.6);
    EXPECT_TRUE(std::equal(trimmed->mono.begin(), trimmed->mono.end(), recorded->mono.begin() + std::ptrdiff_t(cut)))
        << "the copy is not the original from 0.5 s";
}

} // namespace
