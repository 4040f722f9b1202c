#include "period_pacer.h"

#include <gtest/gtest.h>

using namespace audio_io;
using namespace std::chrono_literals;
using Clock = PeriodPacer::Clock;

TEST(PeriodPacerTest, DeadlinesNeverDrift)
{
    struct Case {
        std::uint32_t frames;
        int rate;
        std::int64_t periods;
        std::chrono::nanoseconds expected; // from the start to the due time of the next period
    };
    const Case cases[] = {
        {441, 44100, 1'000'000, 10'000'010'000'000ns}, // 10 ms periods
        {480, 44100, 44'099, 480s},                    // 10.884… ms periods, never a whole ns
        {1024, 48000, 46'874, 1000s},
        {264, 44100, 5'000'000, std::chrono::nanoseconds(5'000'001LL * 264 * 1'000'000'000 / 44100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const Clock::time_point start{};
        PeriodPacer pacer(c.frames, c.rate, start);
        for (std::int64_t k = 0; k < c.periods; ++k) {
            ASSERT_EQ(pacer.arrive(pacer.due()), 0);
            pacer.advance();
        }
        EXPECT_EQ(pacer.due() - start, c.expected);
    }
}

TEST(PeriodPacerTest, ShortLatenessIsMadeUpAndAStallStartsAfresh)
{
    const Clock::time_point start{};
    PeriodPacer pacer(480, 48000, start); // 10 ms periods
    EXPECT_EQ(pacer.period(), 10ms);
    EXPECT_EQ(pacer.catchUp(), 40ms);
    EXPECT_EQ(pacer.due(), start + 10ms);

    // 40 ms late is made up: the schedule stays, so the next periods are due at once.
    EXPECT_EQ(pacer.arrive(start + 50ms), 0);
    pacer.advance();
    EXPECT_EQ(pacer.due(), start + 20ms);

    // 95 ms late (due at 20 ms, woken at 115 ms) is a stall: 9 periods skipped, paced from now.
    EXPECT_EQ(pacer.arrive(start + 115ms), 9);
    EXPECT_EQ(pacer.due(), start + 115ms);
    pacer.advance();
    EXPECT_EQ(pacer.due(), start + 125ms);
}

TEST(PeriodPacerTest, ShortPeriodsStillMakeUpTwentyMilliseconds)
{
    PeriodPacer pacer(48, 48000, Clock::time_point{}); // 1 ms periods
    EXPECT_EQ(pacer.catchUp(), 20ms);
}
