// The recorder sheet and the recording tile on the real microphone facility and playback engine,
// through the private PulseAudio server of tools/audio-rig: a tone played into its null sink is
// recorded from the sink's monitor, and the take played by its tile is heard there again.
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "features/notes/screens/editor/recorder_sheet.h"
#include "features/notes/ui/audio_player_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/linux_microphone_recording.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/media_player.h"
#include "services/audio_recorder_service.h"

#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;

// Runs a tool to its end while the event loop keeps turning; answers stdout and stderr, trimmed.
QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool done = p.waitForStarted(10'000) && rigtest::waitFor([&] { return p.state() == QProcess::NotRunning; }, 60s);
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAll()).trimmed();
}

class SongEditorRig : public TempHomeTest
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        AudioRecorderService::resetProcessStateForTest();
        QDir().mkpath(home.dataDir());
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        new SnackBarHost(&window);
        page = new QWidget;
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("page")));
        window.show();
    }

    void TearDown() override
    {
        navigator->popUntilFirst();
        rigtest::waitFor([] { return false; }, 300ms);
        AudioRecorderService::detourSweep().waitForFinished();
        AudioRecorderService::resetProcessStateForTest();
    }

    static inline std::string s_rigError;
    QWidget window;
    Navigator* navigator = nullptr;
    QWidget* page = nullptr;
    InMemoryPreferences prefs;
    AudioStorage storage{home.dataDir()};
};

TEST_F(SongEditorRig, ATakeOfAToneIsAFortyFourKiloHertzMonoWavAtItsPitchAndItsTileIsHeard)
{
    const QString tone = home.path() + QStringLiteral("/tone.wav");
    bool made = false;
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                   QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), tone,
                                   QStringLiteral("synth"), QStringLiteral("6.0"), QStringLiteral("sine"),
                                   QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5"),
                                   QStringLiteral("pad"), QStringLiteral("1.0"), QStringLiteral("1.0")},
        &made);
    ASSERT_TRUE(made) << "sox failed";

    auto capture = std::make_shared<LinuxMicrophoneRecording>();
    std::optional<AudioAttachment> take;
    bool answered = false;
    QCoro::Task<std::optional<AudioAttachment>> shown = showRecorderSheet(page, capture, prefs, storage, Clock::instance());
    QCoro::connect(std::move(shown), &window, [&](std::optional<AudioAttachment> a) {
        take = std::move(a);
        answered = true;
    });
    RecorderSheet* sheet = window.findChild<RecorderSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(rigtest::waitFor([&] { return sheet->stage() == RecorderSheet::Stage::ready; }, 20s))
        << "the sheet never got ready: " << sheet->errorText().toStdString();
    // The null sink's monitor delivers only while something plays: the take starts once the tone's
    // stream has been flowing for half a second, and ends while the tone still plays, so the file
    // holds everything between the two and its last moments are tone.
    qint64 streamed = 0;
    QObject::connect(capture.get(), &MicrophoneRecording::chunk, &window, [&](const QByteArray& bytes) { streamed += bytes.size(); });
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(player.waitForStarted(10'000));
    ASSERT_TRUE(rigtest::waitFor([&] { return streamed > 0; }, 20s)) << "the monitor never delivered";
    streamed = 0;
    ASSERT_TRUE(rigtest::waitFor([&] { return streamed >= kRate; }, 20s)) << "the monitor stopped delivering";
    sheet->start();
    ASSERT_TRUE(rigtest::waitFor([&] { return sheet->stage() == RecorderSheet::Stage::recording; }, 20s));
    rigtest::waitFor([] { return false; }, 3000ms);
    // Escape while recording: the take is stopped and handed back, not dropped.
    EXPECT_TRUE(navigator->maybePop());
    ASSERT_TRUE(rigtest::waitFor([&] { return answered; }, 20s));
    ASSERT_TRUE(take.has_value());
    ASSERT_TRUE(rigtest::waitFor([&] { return player.state() == QProcess::NotRunning; }, 30s));
    ASSERT_EQ(player.exitCode(), 0) << "paplay failed";

    const QString path = await(storage.resolve(take->fileName));
    EXPECT_TRUE(take->fileName.startsWith(QStringLiteral("rec_")));
    EXPECT_TRUE(take->label.isEmpty());
    EXPECT_EQ(run(QStringLiteral("soxi"), {QStringLiteral("-r"), path}), QStringLiteral("44100"));
    EXPECT_EQ(run(QStringLiteral("soxi"), {QStringLiteral("-c"), path}), QStringLiteral("1"));
    EXPECT_EQ(run(QStringLiteral("soxi"), {QStringLiteral("-b"), path}), QStringLiteral("16"));
    const double fileMs = run(QStringLiteral("soxi"), {QStringLiteral("-D"), path}).toDouble() * 1000.0;
    // Nothing of the take is lost at the stop: the file is as long as the stopwatch says and ends
    // in the tone that played up to the stop.
    EXPECT_NEAR(fileMs, double(take->durationMs), 300.0);
    const QString tail = run(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("trim"),
                                                         QStringLiteral("-0.2"), QStringLiteral("stat")});
    const QRegularExpressionMatch tailRms = QRegularExpression(QStringLiteral("RMS\\s+amplitude:\\s+([0-9.]+)")).match(tail);
    ASSERT_TRUE(tailRms.hasMatch()) << tail.toStdString();
    EXPECT_GT(tailRms.captured(1).toDouble(), 0.1) << "the take's last moments are not the tone";
    const QString stat = run(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")});
    const QRegularExpressionMatch rough = QRegularExpression(QStringLiteral("Rough\\s+frequency:\\s+(\\d+)")).match(stat);
    ASSERT_TRUE(rough.hasMatch()) << stat.toStdString();
    EXPECT_NEAR(rough.captured(1).toDouble(), 440.0, 20.0);

    // The take played by its tile on the real engine is heard on the sink's monitor.
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);
    auto mixer = std::make_shared<AudioMixer>();
    await(ensurePlaybackEngine(*mixer));
    rigtest::Tape tape(30, kRate);
    auto monitor = rigtest::recordMonitor(*context, tape, kRate);
    ASSERT_TRUE(monitor) << "the monitor does not record";
    auto* tile = new AudioPlayerTile(*take, storage, nullptr,
        std::make_unique<MediaPlayer>(mixer, Clock::instance(), MediaPlayer::EngineStart::OnPlay), {}, page);
    ASSERT_TRUE(rigtest::waitFor([&] { return tile->isResolved(); }, 10s));
    const std::size_t before = tape.recorded();
    await(tile->toggle());
    ASSERT_TRUE(rigtest::waitFor([&] { return tile->isPlaying(); }, 10s));
    ASSERT_TRUE(rigtest::waitFor([&] { return !tile->isPlaying(); }, 20s)) << "the tile never finished";
    monitor.reset();
    double loudest = 0.0;
    const std::vector<float> heard = tape.left(tape.recorded());
    for (std::size_t w = before; w + kRate / 10 <= heard.size(); w += kRate / 10)
        loudest = std::max(loudest, rigtest::rms(heard, w, w + kRate / 10));
    EXPECT_GT(loudest, 0.1) << "the take was not heard on the monitor";
    std::printf("take: %lld ms (file %.0f ms), %s Hz; heard at rms %.3f\n", qlonglong(take->durationMs), fileMs,
        qPrintable(rough.captured(1)), loudest);
    delete tile;
}

} // namespace
