/*
 * Saves the strumming page stopped and then playing, once per look, with a fake playback engine
 * that the looks share.
 */
#include "tools_fixture.h"

#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/strumming_screen.h"
#include "kit/ui/navigator.h"
#include "platform/playback/fake_playback_engine.h"

#include <QElapsedTimer>

// Renders the strumming trainer into build/ui-review/.
namespace {

using StrummingReviewTest = ToolsTest;

TEST_F(StrummingReviewTest, StoppedAndPlaying)
{
    auto engine = std::make_shared<FakePlaybackEngine>();
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        auto* screen = new StrummingScreen(*scope.tools, std::make_unique<MetronomeEngine>(engine));
        pushPage(screen);
        saveReview(QStringLiteral("tools-strumming-stopped-") + QLatin1String(look.name));
        QCoro::Task<> starting = screen->toggle();
        QElapsedTimer t;
        t.start();
        // Playing begins only once the playback engine has started, so events are run until then.
        while (!screen->isPlaying() && t.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(screen->isPlaying());
        // A second on the test clock carries the playhead to slot 2, clear of the start.
        clock.advance(1000);
        saveReview(QStringLiteral("tools-strumming-playing-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}

} // namespace
