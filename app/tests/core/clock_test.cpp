#include "core/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ManualClock, AdvanceFiresDueTimersInDueOrderAndMovesNow)
{
    ManualClock clock(LocalDateTime::fromMillisecondsSinceEpoch(1000));
    std::vector<std::pair<int, qint64>> fired;
    auto record = [&](int n) { return [&, n] { fired.emplace_back(n, clock.now().millisecondsSinceEpoch()); }; };
    clock.startTimer(300, record(3));
    clock.startTimer(100, record(1));
    clock.startTimer(100, record(2)); // same due time: start order
    const auto cancelled = clock.startTimer(200, record(99));
    clock.cancelTimer(cancelled);

    clock.advance(99);
    EXPECT_TRUE(fired.empty());
    clock.advance(1);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{1, 1100}, {2, 1100}}));
    clock.advance(500);
    EXPECT_EQ(fired.back(), (std::pair<int, qint64>{3, 1300}));
    EXPECT_EQ(clock.now().millisecondsSinceEpoch(), 1600);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClock, ATimerStartedByACallbackFiresWithinTheSameAdvance)
{
    ManualClock clock;
    int count = 0;
    std::function<void()> again = [&] {
        if (++count < 3)
            clock.startTimer(10, again);
    };
    clock.startTimer(10, again);
    clock.advance(25);
    EXPECT_EQ(count, 2);
    clock.advance(5);
    EXPECT_EQ(count, 3);
}

class InstalledClock : public ::testing::Test
{
protected:
    void SetUp() override { Clock::setInstance(&clock); }
    void TearDown() override { Clock::setInstance(nullptr); }
    ManualClock clock{LocalDateTime::fromMillisecondsSinceEpoch(5000)};
};

TEST_F(InstalledClock, OneShotTimerRestartsAndCancelsThroughTheProcessClock)
{
    EXPECT_EQ(LocalDateTime::now().millisecondsSinceEpoch(), 5000);
    int fired = 0;
    {
        OneShotTimer timer;
        timer.start(900, [&] { ++fired; });
        clock.advance(800);
        timer.start(900, [&] { ++fired; }); // a restart replaces the pending shot
        clock.advance(800);
        EXPECT_EQ(fired, 0);
        EXPECT_TRUE(timer.isActive());
        clock.advance(100);
        EXPECT_EQ(fired, 1);
        EXPECT_FALSE(timer.isActive());
        timer.start(50, [&] { ++fired; });
    } // destroyed: cancelled
    clock.advance(100);
    EXPECT_EQ(fired, 1);
}

} // namespace
