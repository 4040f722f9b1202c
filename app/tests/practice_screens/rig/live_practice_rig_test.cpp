// Live practice on the real microphone facility and playback engine, through the private
// PulseAudio server of tools/audio-rig: the practice click plays into the null sink and a live
// take records the sink's monitor, so the kept take holds the clicks one beat apart.

#include "../studio_fixture.h"

#include "core/audio/wav_format.h"
#include "core/screen_wake.h"
#include "features/metronome/click_track.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/practice/screens/live_practice_screen.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/linux_microphone_recording.h"
#include "services/audio_recorder_service.h"
#include "setlist/stage_fakes.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"
#include "support/onset_fit.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
constexpr std::int64_t kTolerance = 44;   // 1 ms

std::vector<float> clickOf(bool accent)
{
    const std::vector<double> click = clickSamples(soundIndex(ClickSound::woodblock), accent);
    return {click.begin(), click.end()};
}

class LivePracticeRig : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        AudioRecorderService::resetProcessStateForTest();
        ScreenWake::resetForTest();
        setReducedMotion(true);
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        new SnackBarHost(&window);
        navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
        window.show();
        QDir().mkpath(home.dataDir());
        await(scope.performances().load());
    }

    void TearDown() override
    {
        navigator->popUntilFirst();
        rigtest::waitFor([] { return false; }, 300ms);
        AudioRecorderService::detourSweep().waitForFinished();
        AudioRecorderService::resetProcessStateForTest();
    }

    void click(const QString& name)
    {
        auto* button = window.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    static inline std::string s_rigError;
    TempHome home;
    StudioTestScope scope{home.dataDir(), Clock::instance()};
    QWidget window;
    Navigator* navigator = nullptr;
};

TEST_F(LivePracticeRig, ATakeRecordedWithTheClickHoldsItsBeatsOneBeatApart)
{
    ProjectPtr project = await(scope.performances().createProject(QStringLiteral("Night Drive"), QStringLiteral("Hello road")));
    project->bpm = 120;
    await(scope.performances().saveProject(project));

    LivePracticeParts parts;
    parts.capture = std::make_shared<LinuxMicrophoneRecording>();
    parts.ticker = []() { return std::make_unique<stagetest::FakeTicker>(); };
    auto* page = new LivePracticeScreen(scope, project->id, std::move(parts));
    navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("livePractice")));
    ASSERT_TRUE(rigtest::waitFor([&] { return page->metronome().isReady(); }, 20s)) << "the click never loaded";
    click(QStringLiteral("livePractice.metronome.toggle"));
    rigtest::waitFor([] { return false; }, 1000ms);
    click(QStringLiteral("livePractice.record"));
    ASSERT_TRUE(rigtest::waitFor([&] { return page->isRecording(); }, 20s));
    rigtest::waitFor([] { return false; }, 3000ms);
    click(QStringLiteral("livePractice.record"));
    ASSERT_TRUE(rigtest::waitFor([&] { return window.findChild<QWidget*>(QStringLiteral("savePrompt")) != nullptr; }, 20s));
    click(QStringLiteral("savePrompt.save"));
    ASSERT_TRUE(rigtest::waitFor([&] { return scope.performances().byId(project->id)->takes.size() == 1; }, 20s));

    const AudioAttachment take = scope.performances().byId(project->id)->takes.first();
    EXPECT_TRUE(take.fileName.startsWith(QStringLiteral("take_")) && take.fileName.endsWith(QStringLiteral(".wav")));
    QFile file(await(scope.audioStorage().resolve(take.fileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::optional<WavData> wav =
        parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    ASSERT_TRUE(wav && wav->channels == 1 && wav->sampleRate == kRate);
    std::vector<float> mono(wav->pcm.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = float(std::int16_t(wav->pcm[2 * i] | (wav->pcm[2 * i + 1] << 8))) / 32768.0f;

    auto onsets = rigtest::findClickOnsets(mono, 0, mono.size(), clickOf(false), clickOf(true), kRate);
    // The take may begin inside a click; that one has no clean onset.
    std::erase_if(onsets, [](const rigtest::ClickOnset& o) { return o.frame < 600; });
    ASSERT_GE(onsets.size(), 4u) << "clicks found in the take: " << onsets.size();
    std::int64_t worst = 0;
    for (std::size_t k = 1; k < onsets.size(); ++k) {
        const std::int64_t gap = onsets[k].frame - onsets[k - 1].frame;
        worst = std::max(worst, std::abs(gap - kBeat));
        EXPECT_LE(std::abs(gap - kBeat), kTolerance) << "clicks " << k - 1 << " and " << k << " are " << gap << " apart";
    }
    std::cout << "live take at 120 BPM: " << onsets.size() << " clicks, worst gap error " << worst << " frames\n";
    navigator->maybePop();
}

} // namespace
