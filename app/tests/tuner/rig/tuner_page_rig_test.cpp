// The tuner page on the audio rig (tools/audio-rig), on each engine: the real libpitchwell.so and,
// with the library path pointing at a missing file, the built-in fallback over the real capture.
// Tones played into the null sink reach the page through the default input (the sink's monitor);
// tapping a string pad plays its reference into the sink, and the page hears it. Real devices,
// real timing: the waits have generous limits.

#include "core/audio_session.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "data/image_storage.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "services/tone/tone_player.h"
#include "features/tuner/create_tuner_engine.h"
#include "features/tuner/screens/cents_lane.h"
#include "features/tuner/screens/string_pad.h"
#include "features/tuner/screens/tuner_screen.h"
#include "features/tuner/screens/tuner_view_parts.h"
#include "platform/linux_microphone_recording.h"
#include "platform/native_library.h"
#include "services/audio_recorder_service.h"

#include "support/audio_rig.h"
#include "support/monitor_tape.h"
#include "support/rig_tone.h"

#include "audio_io/context.h"

#include "build_tree.h"

#include <QLabel>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

// A shown window whose navigator holds the page, over a small page scope.
class TunerRigPage final : public PageScope
{
public:
    // The image storage takes its path from the temporary directory, so m_dir has to stay declared
    // before m_images.
    explicit TunerRigPage(Preferences& prefs) : m_prefs(prefs), m_theme(prefs), m_images(m_dir.path())
    {
        setReducedMotion(true);
        m_window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(&m_window);
        layout->addWidget(m_navigator);
        // An empty page lies at the bottom, so the tuner is opened as a pushed route and not as
        // the navigator's first one.
        m_navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
        m_window.show();
    }
    TunerScreen* open(TunerScreenParts parts)
    {
        auto* screen = new TunerScreen(*this, std::move(parts));
        m_navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("tuner")));
        return screen;
    }

    // The scope's accessors are const but hand out mutable references. The cast is legal because
    // the page object itself is not created const.
    ThemeController& themeController() const override { return const_cast<ThemeController&>(m_theme); }
    Preferences& preferences() const override { return m_prefs; }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(m_images); }
    // There is no file selection here and no shell below, so whatever the tuner page asks of the
    // scope has to cope with null for both.
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return m_tools; }
    const AppRoutes& routes() const override { return m_routes; }
    ShellControl* shell() const override { return nullptr; }

private:
    QTemporaryDir m_dir;
    Preferences& m_prefs;
    ThemeController m_theme;
    ImageStorage m_images;
    NoToolLookup m_tools;
    AppRoutes m_routes;
    // Declared after the theme, images and routes, so it is destroyed before them, and widgets
    // going down with the window can still reach the scope.
    QWidget m_window;
    Navigator* m_navigator;
};

struct EngineCase {
    const char* name;
    bool native;
};

// Runs the same expectations against both engines. Each run builds its own preferences, capture,
// page and screen, and the tests look at the screen only through named child widgets.
class TunerPageRigTest : public ::testing::TestWithParam<EngineCase>
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        // These three hold state for the whole process, so they are cleared before anything is
        // built; otherwise the second engine's run would inherit what the first left behind.
        ScreenWake::resetForTest();
        AudioSession::resetForTest();
        AudioRecorderService::resetProcessStateForTest();
        // This has to come before createTunerEngine, since the path decides which engine is made.
        native_library::setPathOverride(GetParam().native ? test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH)
                                                          : QStringLiteral("/nonexistent/libpitchwell.so"));
        page = std::make_unique<TunerRigPage>(prefs);
        TunerScreenParts parts;
        // The capture is shared between the fixture and the engine, so it outlives the page and
        // can finish closing during the wait in TearDown.
        parts.engine = createTunerEngine(capture, prefs);
        parts.tones = std::make_unique<TonePlayer>();
        screen = page->open(std::move(parts));
    }

    void TearDown() override
    {
        // The screen pointer must not be used after this. The override is put back only once the
        // wait is over.
        page.reset();
        rigtest::runUntil([] { return false; }, 400); // the engine's disposal and the capture's delayed close
        native_library::setPathOverride(QString());
    }

    // Reads a label directly and any other widget through its "text" property. A missing widget or
    // property gives an empty string, so a poll keeps waiting instead of crashing.
    QString text(const char* name) const
    {
        if (auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name)))
            return label->text();
        if (auto* w = screen->findChild<QWidget*>(QString::fromLatin1(name)))
            return w->property("text").toString();
        return {};
    }

    static inline std::string s_rigError;
    // Declared before the page, which keeps a reference to it.
    InMemoryPreferences prefs;
    std::shared_ptr<LinuxMicrophoneRecording> capture = std::make_shared<LinuxMicrophoneRecording>();
    std::unique_ptr<TunerRigPage> page;
    TunerScreen* screen = nullptr;
};

} // namespace

TEST_P(TunerPageRigTest, ATonePlayedIntoTheSinkMovesTheNeedleAndThePadsReferenceIsHeard)
{
    // The wait ends on any stage other than checking; the next assert tells a working microphone
    // from the other outcomes.
    ASSERT_TRUE(rigtest::runUntil([&] { return screen->stage() != TunerScreen::Stage::checking; }));
    ASSERT_EQ(screen->stage(), TunerScreen::Stage::active);
    auto* lane = screen->findChild<CentsLane*>(QStringLiteral("tunerView.lane"));
    ASSERT_NE(lane, nullptr);

    {
        // The nearest string is E4 at 329.63 Hz, and 1200 × log2(333 / 329.63) = 17.6 cents, shown
        // rounded as +18. The pitch is sharp, so the advice is to tune down.
        const rigtest::RigTone sharp(333.0);
        // All four displays have to agree in the same poll; a match by each at a different moment
        // is not enough.
        const bool settled = rigtest::runUntil([&] {
            return text("tunerView.status") == QLatin1String("TUNE DOWN") && text("tunerView.badge") == QStringLiteral("+18¢")
                && std::abs(lane->value() - 17.6) <= 0.5 && text("tunerView.readout") == QStringLiteral("333.0 → 329.6 Hz");
        });
        // Printed before the check, so that a timeout still shows the last values. The check does
        // not abort, and the later tones are tried as well.
        std::cout << GetParam().name << " engine, 333 Hz: " << text("tunerView.status").toStdString() << ", "
                  << text("tunerView.badge").toStdString() << ", lane " << lane->value() << ", "
                  << text("tunerView.readout").toStdString() << "\n";
        EXPECT_TRUE(settled);
    }
    {
        // Each tone has its own block, so the sharp one is gone before this one begins.
        const rigtest::RigTone e4(329.63);
        const bool inTune = rigtest::runUntil([&] { return text("tunerView.status") == QLatin1String("IN TUNE"); });
        auto* pad = screen->findChild<StringPad*>(QStringLiteral("stringPad.E4"));
        std::cout << GetParam().name << " engine, 329.63 Hz: " << text("tunerView.status").toStdString()
                  << ", E4 pad " << (pad && pad->isTuned() ? "checked" : "unchecked") << "\n";
        EXPECT_TRUE(inTune);
        ASSERT_NE(pad, nullptr);
        EXPECT_TRUE(pad->isTuned());
    }

    // Silence first, so the page's hold of the last note has run out before the reference sounds.
    rigtest::runUntil([] { return false; }, 3000);
    // From here the page hears itself: the pad's tone goes into the sink, and the sink's monitor
    // feeds it back to the engine.
    auto* a2 = screen->findChild<QWidget*>(QStringLiteral("stringPad.A2"));
    ASSERT_NE(a2, nullptr);
    QTest::mouseClick(a2, Qt::LeftButton, {}, a2->rect().center());
    // The last note was E4, so neither the letter nor the octave can match from leftover text.
    const bool heard = rigtest::runUntil([&] { return text("tunerView.note") == QLatin1String("A") && text("tunerView.octave") == QLatin1String("2"); });
    std::cout << GetParam().name << " engine, A2 reference: heard " << text("tunerView.note").toStdString()
              << text("tunerView.octave").toStdString() << "\n";
    EXPECT_TRUE(heard);
}

// The names become part of the test names, where GoogleTest accepts only unique ones made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, TunerPageRigTest, ::testing::Values(EngineCase{"native", true}, EngineCase{"fallback", false}),
    [](const auto& info) { return std::string(info.param.name); });
