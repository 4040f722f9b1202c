/*
 * Checks the strumming page against a fake playback engine and a clock moved by hand. The click is
 * one bar of sound played as a loop, while the playhead follows elapsed time, so the tests watch
 * the two separately: loopsStarted() counts loops in the engine, and currentSlot() tells where the
 * playhead is. start() has to see the page playing before a test advances the clock.
 */
#include "tools_fixture.h"

#include "core/audio/wav_format.h"
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/strumming_screen.h"
#include "kit/ui/navigator.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTest>

namespace {

class StrummingTest : public ToolsTest
{
protected:
    StrummingScreen* open()
    {
        auto* screen = new StrummingScreen(*scope.tools, std::make_unique<MetronomeEngine>(engine));
        pushPage(screen);
        return screen;
    }
    void start(StrummingScreen* screen)
    {
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("strumming.toggle")), Qt::LeftButton);
        // The loop player starts the playback engine first.
        QElapsedTimer t;
        t.start();
        while (!screen->isPlaying() && t.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(screen->isPlaying());
    }
    int loopsStarted() const
    {
        int loops = 0;
        // A loop that has been replaced is still counted, so this is the number started, not the
        // number running: 2 after one tempo change.
        for (const auto& voice : engine->voices())
            loops += voice.looping;
        return loops;
    }

    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
};

TEST_F(StrummingTest, ClickBarIsOneBarOfFourBeats)
{
    const QByteArray bar = StrummingScreen::clickBar(80);
    const auto wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bar.constData()), std::size_t(bar.size())));
    ASSERT_TRUE(wav);
    // Four beats at 80 BPM last 4 × 60 / 80 = 3 s, which is 132,300 frames at 44,100 a second.
    EXPECT_EQ(wav->pcm.size() / std::size_t(wav->bytesPerFrame()), 132'300u);
}

TEST_F(StrummingTest, PlayheadSlots)
{
    // A bar has eight slots, two per beat, so a slot lasts 30,000 / BPM ms: 375 at 80, 150 at 200
    // and 750 at 40. The count wraps, so 6100 ms at 40 BPM is 100 ms into the second bar, slot 0.
    const QList<std::tuple<double, double, int>> cases{{80, 0, 0}, {80, 374.9, 0}, {80, 375, 1}, {80, 1000, 2},
        {80, 2999, 7}, {80, 3000, 0}, {200, 149, 0}, {200, 150, 1}, {200, 1199, 7}, {40, 749, 0}, {40, 750, 1},
        {40, 6100, 0}};
    for (const auto& [bpm, ms, slot] : cases)
        EXPECT_EQ(StrummingScreen::slotAt(ms, bpm), slot) << bpm << " " << ms;
}

TEST_F(StrummingTest, PlayingWalksTheSlotsAndStopClearsThem)
{
    StrummingScreen* screen = open();
    EXPECT_EQ(screen->findChild<QAbstractButton*>(QStringLiteral("strumming.toggle"))->text(),
        QStringLiteral("Strum along"));
    start(screen);
    EXPECT_EQ(loopsStarted(), 1);
    EXPECT_EQ(screen->currentSlot(), 0);
    EXPECT_EQ(screen->findChild<QAbstractButton*>(QStringLiteral("strumming.toggle"))->text(), QStringLiteral("Stop"));
    clock.advance(1000);
    EXPECT_EQ(screen->currentSlot(), 2);

    // Another pattern changes what the slots show, not the click or the playhead.
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("strumming.pattern.4")), Qt::LeftButton);
    EXPECT_EQ(screen->pattern(), 4);
    EXPECT_EQ(loopsStarted(), 1);
    // 1200 ms in all gives slot 3 (1200 / 375 = 3.2); a playhead restarted by the pattern would be
    // at 0.
    clock.advance(200);
    EXPECT_EQ(screen->currentSlot(), 3);

    // A new tempo restarts the loop and the playhead together.
    screen->setBpm(200);
    EXPECT_EQ(loopsStarted(), 2);
    EXPECT_EQ(screen->currentSlot(), 0);
    // Slots are now 150 ms long, so 160 ms after the restart is slot 1.
    clock.advance(160);
    EXPECT_EQ(screen->currentSlot(), 1);

    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("strumming.toggle")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->isPlaying());
    // -1 stands for no slot, and the clock no longer moves it.
    EXPECT_EQ(screen->currentSlot(), -1);
    clock.advance(1000);
    EXPECT_EQ(screen->currentSlot(), -1);
}

TEST_F(StrummingTest, TempoIsBounded)
{
    StrummingScreen* screen = open();
    // A tempo out of range is clamped to 40 or 200, not refused.
    screen->setBpm(20);
    EXPECT_EQ(screen->bpm(), 40);
    screen->setBpm(260);
    EXPECT_EQ(screen->bpm(), 200);
}

} // namespace
