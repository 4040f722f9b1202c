// The metronome page on the audio rig (tools/audio-rig), on each engine: the real libpitchwell.so
// and, with the library path pointing at a missing file, the fallback on the shared playback
// engine. Pressing the page's play button at 120 BPM in 4/4 with the default levels, the clicks in
// a recording of the sink's monitor lie on the 22,050-frame grid within 1 ms, with the accent on
// every bar start; after stop at most the click on its way is heard, then silence.

#include "core/audio_session.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "data/image_storage.h"
#include "features/metronome/create_metronome_engine.h"
#include "features/metronome/screens/metronome_screen.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "platform/native_library.h"

#include "audio_io/context.h"
#include "support/audio_rig.h"
#include "support/heard_clicks.h"

#include "build_tree.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace std::chrono_literals;

namespace {

constexpr int kRate = 44'100;
constexpr std::int64_t kBeat = kRate / 2; // 120 BPM
constexpr std::int64_t kTolerance = 44;   // 1 ms

// A shown window whose navigator holds the page, over a small page scope.
class MetronomeRigPage final : public PageScope
{
public:
    MetronomeRigPage() : m_theme(m_prefs), m_images(m_dir.path())
    {
        setReducedMotion(true);
        m_window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(&m_window);
        layout->addWidget(m_navigator);
        m_navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
        m_window.show();
    }
    MetronomeScreen* open()
    {
        MetronomeScreenParts parts;
        parts.engine = createMetronomeEngine();
        auto* screen = new MetronomeScreen(*this, std::move(parts));
        m_navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("metronome")));
        return screen;
    }

    ThemeController& themeController() const override { return const_cast<ThemeController&>(m_theme); }
    Preferences& preferences() const override { return const_cast<InMemoryPreferences&>(m_prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(m_images); }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return m_tools; }
    const AppRoutes& routes() const override { return m_routes; }
    ShellControl* shell() const override { return nullptr; }

private:
    QTemporaryDir m_dir;
    InMemoryPreferences m_prefs;
    ThemeController m_theme;
    ImageStorage m_images;
    NoToolLookup m_tools;
    AppRoutes m_routes;
    QWidget m_window;
    Navigator* m_navigator;
};

struct EngineCase {
    const char* name;
    bool native;
};

class MetronomePageRigTest : public ::testing::TestWithParam<EngineCase>
{
};

} // namespace

TEST_P(MetronomePageRigTest, PlayedClicksLieOnTheGridWithAccentedBarStartsAndStopSilencesThem)
{
    ASSERT_EQ(audio_io_test::useAudioRig(), "");
    ScreenWake::resetForTest();
    AudioSession::resetForTest();
    native_library::setPathOverride(GetParam().native ? test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH)
                                                      : QStringLiteral("/nonexistent/libpitchwell.so"));
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    std::unique_ptr<audio_io::Context> context;
    ASSERT_EQ(audio_io::Context::create(context, pulse), audio_io::Result::Success);

    rigtest::HeardClicks heard;
    // The first bar start: the recording may begin after the first click of a bar.
    std::size_t first = 0;
    rigtest::RigAttempts attempts(5);
    for (;;) {
        auto page = std::make_unique<MetronomeRigPage>();
        MetronomeScreen* screen = page->open();
        screen->setBpm(120);
        auto* play = screen->findChild<QWidget*>(QStringLiteral("metronomeScreen.play"));
        ASSERT_NE(play, nullptr);
        heard = {};
        rigtest::hearClicks(heard, *context, 8.0, kBeat, kTolerance,
                            [&] { QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center()); },
                            [&] {
                                EXPECT_TRUE(screen->isRunning());
                                QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
                            });
        page.reset();
        rigtest::waitFor([] { return false; }, 300ms); // the engine's disposal
        if (HasFatalFailure())
            break;
        first = 0;
        while (first < heard.onsets.size() && !heard.onsets[first].accented)
            ++first;
        const bool held = heard.onsets.size() >= 14 && heard.onsets.size() <= 17 && first < 4 && heard.grid.holds()
            && heard.accentsHold(first) && heard.afterStop <= 1 && heard.tailSilent();
        if (!attempts.again(held, heard.disturbance, std::string(GetParam().name) + " engine's clicks"))
            break;
    }
    native_library::setPathOverride(QString());
    if (HasFatalFailure())
        return;
    RIG_SKIP_IF_STARVED(attempts);

    ASSERT_GE(heard.onsets.size(), 14u);
    EXPECT_LE(heard.onsets.size(), 17u);
    ASSERT_LT(first, 4u);
    const std::int64_t worst = rigtest::expectOnGrid(heard, kTolerance, first);
    std::cout << GetParam().name << " engine, page at 120 BPM: " << heard.onsets.size()
              << " clicks; worst onset deviation " << worst << " frames (" << worst * 1000.0 / kRate
              << " ms); accent on every bar start: " << (heard.accentsHold(first) ? "yes" : "no") << '\n';
    rigtest::expectSilenceAfterStop(heard);
}

INSTANTIATE_TEST_SUITE_P(Engines, MetronomePageRigTest,
    ::testing::Values(EngineCase{"native", true}, EngineCase{"fallback", false}),
    [](const auto& info) { return std::string(info.param.name); });
