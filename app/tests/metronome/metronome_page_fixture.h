#pragma once
// The metronome page as a user meets it: the page test's window with the page pushed on it,
// preferences in a file of the temporary home, the manual clock at 2026-12-20 12:00, the real
// fallback engine over the recording playback engine or a scripted engine with every capability
// for the optional controls and the snapshots.

#include "features/metronome/screens/metronome_screen.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/ui/navigator.h"
#include "platform/playback/fake_playback_engine.h"

#include "setlist/stage_fakes.h"
#include "support/await.h"
#include "support/page_fixture.h"

#include <QJsonObject>
#include <QPointer>

class MetronomeToolLookup final : public ToolLookup
{
public:
    std::optional<ToolInfo> toolById(const QString& id) const override;
    QWidget* toolGlyph(const QString&, int, const QColor&) const override { return nullptr; }
    QList<ToolInfo> allTools() const override { return {*toolById(QStringLiteral("metronome"))}; }
    QCoro::Task<> openTool(QWidget*, const QString&) const override { co_return; }
    QCoro::Task<> showToolSheet(QWidget*, const QString&) const override { co_return; }
    int toolsTriedCount(const Preferences&) const override { return 0; }
};

// The page scope over the preferences file of the temporary home, the metronome as its one tool.
class MetronomePageScope final : public TestPageScope
{
public:
    MetronomePageScope(const QString& dataDir, const QString& prefsPath) : TestPageScope(dataDir, prefsPath) {}
    const ToolLookup& toolLookup() const override { return tools; }

    MetronomeToolLookup tools;
};

// Every capability; snapshots pushed by hand; calls recorded ("start 120 out", "stop", "tempo 120.1",
// "config …", "select …", "dispose").
class ScriptedMetronomeEngine final : public MetronomeAudioEngine
{
    Q_OBJECT
public:
    bool failStart = false;
    QList<AudioOutputDevice> outputs;
    QStringList calls;
    QList<MetronomeEngineConfig> configs;

    MetronomeCapabilities capabilities() const override { return {true, true, false, true, true, true, true, true, false}; }
    QCoro::Task<void> start(MetronomeEngineConfig config, std::optional<QString> outputId) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> setTempo(double bpm) override;
    QCoro::Task<void> updateConfig(MetronomeEngineConfig config) override;
    QCoro::Task<void> selectOutputDevice(std::optional<QString> outputId) override;
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override;
    QCoro::Task<void> dispose() override;

    void push(const MetronomeSnapshotData& s) { emitSnapshot(s); }
};

MetronomeSnapshotData beatAt(int bar, int beat, double bpm = 120.0, bool muted = false,
    MetronomeSignal signal = MetronomeSignal::running);

class MetronomePageTest : public PageFixture
{
protected:
    MetronomePageTest();
    void SetUp() override;
    void TearDown() override;

    // Pushes the page on engine (nullptr: the fallback over the recording playback engine).
    MetronomeScreen* open(std::unique_ptr<MetronomeAudioEngine> engine = nullptr);
    ScriptedMetronomeEngine* openScripted();
    void close();
    // Also waits for the pool's workers: the fallback engine renders its clicks there.
    void settle();
    void settlePages() override { settle(); }
    QJsonObject onDisk(const QString& waitForKey = {}, const QJsonValue& waitForValue = {});
    QString textOf(const QString& name) const;
    void click(const QString& name);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);
    // Opens a drop pill's menu and chooses the entry whose text is text.
    void pick(const QString& caption, const QString& text);

    MetronomePageScope& scope;
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    stagetest::FakeTicker* ticker = nullptr;
    QPointer<MetronomeScreen> screen;
    QPointer<ScriptedMetronomeEngine> scripted;
};
