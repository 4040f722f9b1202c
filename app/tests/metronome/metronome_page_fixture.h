#pragma once
// The metronome page as a user meets it: a shown 1280 × 720 window with a navigator and the page
// pushed on it, preferences in a file of a temporary folder, a manual clock, reduced motion, the
// real fallback engine over the recording playback engine or a scripted engine with every
// capability for the optional controls and the snapshots.

#include "core/clock.h"
#include "core/preferences.h"
#include "data/image_storage.h"
#include "features/metronome/screens/metronome_screen.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/navigator.h"
#include "platform/fakes/fake_file_selection.h"
#include "platform/playback/fake_playback_engine.h"

#include "setlist/stage_fakes.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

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

class MetronomePageScope final : public PageScope
{
public:
    MetronomePageScope(const QString& dataDir, Preferences& preferences);
    ThemeController& themeController() const override { return *theme; }
    Preferences& preferences() const override { return prefs; }
    ImageStorage& imageStorage() const override { return *images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return files; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }

    Preferences& prefs;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ImageStorage> images;
    std::shared_ptr<FakeFileSelection> files = std::make_shared<FakeFileSelection>();
    MetronomeToolLookup tools;
    AppRoutes appRoutes;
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

class MetronomePageTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes the page on engine (nullptr: the fallback over the recording playback engine).
    MetronomeScreen* open(std::unique_ptr<MetronomeAudioEngine> engine = nullptr);
    ScriptedMetronomeEngine* openScripted();
    void close();
    void settle();
    QJsonObject onDisk(const QString& waitForKey = {}, const QJsonValue& waitForValue = {});
    template<class T = QWidget>
    T* find(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    QString textOf(const QString& name) const;
    void click(const QString& name);
    void choose(const QString& value);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false);
    // Opens a drop pill's menu and chooses the entry whose text is text.
    void pick(const QString& caption, const QString& text);

    TempHome home;
    ManualClock clock{*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12})};
    std::unique_ptr<Preferences> filePrefs;
    std::unique_ptr<MetronomePageScope> scope;
    std::shared_ptr<FakePlaybackEngine> playback = std::make_shared<FakePlaybackEngine>();
    stagetest::FakeTicker* ticker = nullptr;
    QWidget window;
    Navigator* navigator = nullptr;
    QPointer<MetronomeScreen> screen;
    QPointer<ScriptedMetronomeEngine> scripted;
};
