#pragma once
// The tuner page as a user meets it: the page test's window with the page pushed on it, the real
// fallback engine over the fake capture fed generated sine blocks (or a scripted engine for what
// the fallback cannot produce), preferences in a file of the temporary home, the manual clock at
// 2026-03-10 12:00, a manual strobe ticker and recorded haptics.

#include "kit/furniture/tool_lookup.h"
#include "kit/ui/navigator.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/tuner/fallback_tuner_engine.h"
#include "features/tuner/screens/tuner_screen.h"
#include "platform/fakes/fake_haptics.h"
#include "platform/fakes/fake_url_launcher.h"
#include "platform/playback/fake_playback_engine.h"

#include "capture_fixture.h"
#include "setlist/stage_fakes.h"
#include "support/page_fixture.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>

// The registry entry the tuner's header shows.
class TunerToolLookup final : public ToolLookup
{
public:
    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString&, int, const QColor&) const override { return nullptr; }
    QList<ToolInfo> allTools() const override { return {*toolById(QStringLiteral("tuner"))}; }
    QCoro::Task<> openTool(QWidget*, const QString&) const override { co_return; }
    QCoro::Task<> showToolSheet(QWidget*, const QString&) const override { co_return; }
    int toolsTriedCount(const Preferences&) const override { return 0; }
};

// The page scope over the preferences file of the temporary home, the tuner as its one tool.
class TunerPageScope final : public TestPageScope
{
public:
    TunerPageScope(const QString& dataDir, const QString& prefsPath) : TestPageScope(dataDir, prefsPath) {}
    const ToolLookup& toolLookup() const override { return tools; }

    TunerToolLookup tools;
};

// An engine whose every answer the test decides: permission, start failures, statuses and
// readings pushed by hand; it records the calls ("start 440 -1 legacy:1", "stop", "update …",
// "select …", "dispose").
class ScriptedTunerEngine final : public TunerAudioEngine
{
    Q_OBJECT
public:
    bool permission = true;
    std::optional<TunerEngineError> startFailure;
    std::optional<TunerEngineError> selectFailure;
    QList<AudioInputDevice> devices;
    QStringList calls;
    QList<TunerEngineConfig> configs;

    TunerCapabilities capabilities() const override { return {true, true, true}; }
    QCoro::Task<void> start(TunerEngineConfig config, std::optional<QString> deviceId) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> updateConfiguration(TunerEngineConfig config) override;
    QCoro::Task<void> selectInputDevice(std::optional<QString> deviceId) override;
    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override;
    QCoro::Task<bool> ensurePermission() override;
    QCoro::Task<void> dispose() override;

    void push(const TunerReadingData& reading) { emitReading(reading); }
    void pushStatus(const TunerEngineStatus& status) { emitStatus(status); }
};

// A reading of a note (midi ≥ 0) or of silence (midi < 0).
TunerReadingData noteReading(int midi, double cents, TunerSignalState state = TunerSignalState::tracking,
    double level = 0.3);

class TunerPageTest : public PageFixture
{
protected:
    TunerPageTest();
    void SetUp() override;
    void TearDown() override;

    // Pushes the page made on engine (nullptr: the real fallback over the fake capture) and
    // runs its start-up.
    TunerScreen* open(std::unique_ptr<TunerAudioEngine> engine = nullptr);
    // Pops the page and lets its disposal run.
    void close();
    // Delivered events, deleted widgets, finished coroutines.
    void settle();
    void settlePages() override { settle(); }
    // Until the fallback engine's capture streams, waits at a held open, or has failed.
    void waitForCaptureStart();
    // blocks of 1024 samples of a sine into the capture, each followed by settling.
    void play(double hz, int blocks, double amplitude = 0.5);
    // The preferences file as it stands once the pending writes reached it.
    QJsonObject onDisk(const QString& waitForKey = {}, const QJsonValue& waitForValue = {});

    // The text of a label or of a widget with a text property.
    QString textOf(const QString& name) const;
    // Clicks the entry of the pop-up menu that is open.
    void choose(const QString& value);
    void key(Qt::Key key, bool autoRepeat = false);
    // A left click in the middle of the widget named name.
    void click(const QString& name);

    TunerPageScope& scope;
    std::shared_ptr<FakeMicrophoneRecording> capture = std::make_shared<FakeMicrophoneRecording>();
    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    std::unique_ptr<SoundFontEngine> soundFont;
    std::shared_ptr<FakeUrlLauncher> urls = std::make_shared<FakeUrlLauncher>();
    // The desktop's sound settings program the page is given; none by default.
    std::optional<SoundSettingsProgram> soundSettings;
    stagetest::FakeTicker* ticker = nullptr;
    QPointer<TunerScreen> screen;
    ScriptedTunerEngine* scripted = nullptr;
    int played = 0;
};
