// The recorder on the real capture facility, through the private PulseAudio server of
// tools/audio-rig: what is played into its null sink is recorded from the sink's monitor.

#include "core/app_log.h"
#include "core/preferences.h"
#include "core/audio/wav_format.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "services/native_stream_scar.h"

#include "support/audio_rig.h"
#include "support/await.h"
#include "support/rig_watch.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs the event loop until pred holds; the rig plays in real time, so give it room.
template<class Pred>
bool waitUntil(Pred pred, int limitMs = 30'000)
{
    // The elapsed timer is monotonic, so a change of the system clock cannot shorten or stretch
    // the limit.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asking once more counts a condition that came true in the last pass before the limit. The
    // predicate therefore runs repeatedly and must not change what it tests.
    return pred();
}

// Runs a tool to its end while the event loop keeps turning; answers its stdout, trimmed.
QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    // Error output stays out of the answer, which callers compare with exact text such as "44100".
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    // The start is waited for first because a process that has not started also reports
    // NotRunning. The second wait turns the event loop, so this thread's events are still handled
    // while a tool such as paplay runs.
    const bool done = p.waitForStarted(10'000) && waitUntil([&] { return p.state() == QProcess::NotRunning; });
    // A failed start, a timeout, a crash and a non-zero exit code all give false.
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Reads a mono 16-bit WAV file as floats. An unreadable file, a parse failure and a channel count
// other than one all give an empty vector, so callers check for that before they calculate.
std::vector<float> samplesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const std::optional<WavData> wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()));
    if (!wav || wav->channels != 1)
        return {};
    // Each sample takes two bytes. Dividing by 32768 makes levels parts of full scale: 16384
    // becomes 0.5.
    std::vector<float> out(wav->pcm.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = wavSampleAt(wav->pcm, i) / 32768.0f;
    return out;
}

// Connects to the rig once for the suite, then gives each test a fresh log, fresh recorder state
// and its own capture object. Tests create the service themselves, let recordPlaying drive it from
// monitor to disposal, and then examine the file and the log.
class RecorderRig : public TempHomeTest
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        // A rig that could not be set up fails each test here with its reason; googletest then
        // skips the test body but still runs TearDown.
        ASSERT_EQ(s_rigError, "");
        AppLog::resetForTest();
        AppLog::init(home.dataDir());
        AudioRecorderService::resetProcessStateForTest();
        NativeStreamScar::resetForTest();
    }

    void TearDown() override
    {
        // The sweep may still be running in the background, so it is waited for before the log and
        // the recorder's state are reset.
        AudioRecorderService::detourSweep().waitForFinished();
        AppLog::resetForTest();
        AudioRecorderService::resetProcessStateForTest();
    }

    QStringList recorderLines()
    {
        // Lines without the tag are dropped. "[recorder] " is 11 characters long, so the text kept
        // starts right after it.
        QStringList lines;
        for (const QString& line : await(AppLog::tail(1 << 20)).split(QLatin1Char('\n')))
            if (const qsizetype at = line.indexOf(QLatin1String("[recorder] ")); at >= 0)
                lines.append(line.mid(at + 11));
        return lines;
    }

    // Records `sound` played into the sink: the monitor runs first, so the take holds the whole
    // sound, and the take goes on until half a second of audio followed the end of playback.
    void recordPlaying(AudioRecorderService& service, const QString& target, const QString& sound)
    {
        await(service.startMonitor());
        // 4'410 samples are a tenth of a second at 44'100 a second: proof that audio flows before
        // the take starts.
        ASSERT_TRUE(waitUntil([&] { return service.deliveredSamples() >= 4'410; })) << "the monitor delivers nothing";
        await(service.start(target));
        bool played = false;
        run(QStringLiteral("paplay"), {sound}, &played);
        ASSERT_TRUE(played) << "paplay failed";
        // The count is read after paplay has ended; the 22'050 samples awaited next leave room for
        // sound still on its way through the monitor.
        const qint64 atEnd = service.deliveredSamples();
        ASSERT_TRUE(waitUntil([&] { return service.deliveredSamples() >= atEnd + 22'050; }));
        // The take is stopped before the service is disposed of, and both are awaited, so the
        // caller can read the target once this returns.
        await(service.stop());
        await(service.dispose());
    }

    // Static because SetUpTestSuite runs before any test object exists; empty means the rig is
    // ready.
    static inline std::string s_rigError;
    std::shared_ptr<LinuxMicrophoneRecording> capture = std::make_shared<LinuxMicrophoneRecording>();
    InMemoryPreferences prefs;
};

TEST_F(RecorderRig, SpeechIsRecordedIntoANonAsciiTargetThroughTheDetour)
{
    const QString speech = home.path() + QStringLiteral("/speech.wav");
    bool spoke = false;
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, QStringLiteral("Every song starts as a small idea.")}, &spoke);
    ASSERT_TRUE(spoke) << "espeak-ng failed";

    // The é is what forces the detour.
    const QString target = home.path() + QStringLiteral("/take é.wav");
    AudioRecorderService service(capture, prefs);
    recordPlaying(service, target, speech);

    // soxi reads the header independently of parseWav, which samplesOf relies on below.
    EXPECT_EQ(run(QStringLiteral("soxi"), {QStringLiteral("-r"), target}), QStringLiteral("44100"));
    EXPECT_EQ(run(QStringLiteral("soxi"), {QStringLiteral("-c"), target}), QStringLiteral("1"));
    EXPECT_EQ(run(QStringLiteral("soxi"), {QStringLiteral("-b"), target}), QStringLiteral("16"));

    const std::vector<float> take = samplesOf(target);
    ASSERT_FALSE(take.empty());
    // The sum is kept in double because adding many small squares in float would lose precision.
    double energy = 0;
    float peak = 0;
    for (float s : take) {
        energy += double(s) * s;
        peak = std::max(peak, std::fabs(s));
    }
    // Peak and RMS are both needed: a single click could reach the peak, while the RMS asks for
    // sound across the take.
    const double rms = std::sqrt(energy / double(take.size()));
    EXPECT_GT(peak, 0.1f) << "the speech is not in the take";
    EXPECT_GT(rms, 0.01);
    std::printf("speech take: %zu samples, peak %.3f, rms %.4f\n", take.size(), double(peak), rms);

    // A folder that does not exist also lists as empty, so the log lines checked below are what
    // show that the detour was really used.
    const QStringList rest = QDir(home.path() + QStringLiteral("/.cache/melvarra/tmp/rec_tmp")).entryList(QDir::Files);
    EXPECT_TRUE(rest.isEmpty()) << "the detour file is gone: " << rest.join(QLatin1Char(' ')).toStdString();

    const QStringList lines = recorderLines();
    const auto has = [&](const QString& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    };
    EXPECT_TRUE(lines.contains(QStringLiteral("capture open (deviceID=-1)")));
    EXPECT_TRUE(has(QStringLiteral("non-ASCII target, native write detoured via ")));
    // The log writes the home folder as "~", so the expected line is scrubbed the same way before
    // the exact comparison.
    EXPECT_TRUE(lines.contains(AppLog::scrub(QStringLiteral("detour file moved into place: ") + target)));
}

TEST_F(RecorderRig, AToneComesBackAtItsLevelAndPitchAndMovesTheMeter)
{
    const QString tone = home.path() + QStringLiteral("/tone.wav");
    bool made = false;
    // Makes one second of a 1000 Hz sine at half of full scale, equal in two channels.
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                   QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), tone,
                                   QStringLiteral("synth"), QStringLiteral("1.0"), QStringLiteral("sine"),
                                   QStringLiteral("1000"), QStringLiteral("vol"), QStringLiteral("0.5")},
        &made);
    ASSERT_TRUE(made) << "sox failed";

    // A starved server plays silence into the tone, which lengthens it and lowers its pitch: such a
    // take is made again, and the test is skipped only when the rig was starved in every one.
    for (rigtest::RigAttempts attempts(3);;) {
        const QString target = home.path() + QStringLiteral("/tone take %1.wav").arg(attempts.attempt());
        AudioRecorderService service(capture, prefs);
        QList<double> levels;
        QObject::connect(&service, &AudioRecorderService::levels, [&](double v) { levels.append(v); });
        // Created right before the recording and read right after it, so the disturbance reported
        // belongs to this attempt.
        const rigtest::RigWatch watch;
        recordPlaying(service, target, tone);
        // A fatal assertion inside recordPlaying leaves only that helper, so the test has to stop
        // itself here.
        if (HasFatalFailure())
            return;
        const rigtest::Disturbance disturbance = watch.seen();

        const std::vector<float> take = samplesOf(target);
        ASSERT_FALSE(take.empty());
        // The tone's span: from the first to the last sample above a quarter of full scale.
        const auto loud = [](float s) { return std::fabs(s) > 0.25f; };
        const auto first = std::find_if(take.begin(), take.end(), loud);
        const auto last = std::find_if(take.rbegin(), take.rend(), loud);
        // Without this stop a silent take would give begin = size and end = 0, and their unsigned
        // difference would wrap.
        ASSERT_NE(first, take.end()) << "no tone in the take";
        const std::size_t begin = std::size_t(first - take.begin());
        // One past the last loud sample: in a take of 10 whose last loud index is 7, the reverse
        // search has passed 2, and 10 - 2 = 8. The sine passes a quarter of full scale a twelfth
        // of a period, about 0.08 ms, from its zero, so the span is hardly shortened.
        const std::size_t end = take.size() - std::size_t(last - take.rbegin());
        const double seconds = double(end - begin) / 44'100.0;

        float peak = 0;
        int crossings = 0;
        for (std::size_t i = begin; i < end; ++i) {
            peak = std::max(peak, std::fabs(take[i]));
            // The first sample of the span is not compared with the one before it, which lies
            // outside the tone.
            crossings += i > begin && (take[i - 1] < 0) != (take[i] < 0);
        }
        // A sine changes sign twice per period, so 2000 crossings in one second are 1000 Hz.
        const double hz = crossings / 2.0 / seconds;
        const double loudest = levels.isEmpty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
        // These limits repeat those of the expectations below and must change with them: here they
        // help decide on another attempt, there they report the failure.
        const bool held = std::abs(seconds - 1.0) <= 0.01 && std::abs(peak - 0.5) <= 0.01 && std::abs(hz - 1000.0) <= 10.0
            && std::abs(loudest - 0.5) <= 0.02;
        if (attempts.again(held, disturbance, "the tone take"))
            continue;
        RIG_SKIP_IF_STARVED(attempts);
        EXPECT_NEAR(seconds, 1.0, 0.01);
        EXPECT_NEAR(peak, 0.5, 0.01) << "two equal channels averaged to mono keep their level";
        EXPECT_NEAR(hz, 1000.0, 10.0);
        ASSERT_FALSE(levels.isEmpty());
        EXPECT_NEAR(loudest, 0.5, 0.02);
        std::printf("tone take: %.3f s, peak %.4f, %.1f Hz, %lld levels\n", seconds, double(peak), hz, qlonglong(levels.size()));
        return;
    }
}

} // namespace
