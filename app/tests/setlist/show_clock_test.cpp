/*
 * Drives a ShowClock over in-memory preferences and a hand-moved clock, so that time passes just
 * when a test says so. A gig's clock lives in two stored numbers: the milliseconds gathered by
 * finished runs, and the epoch millisecond at which the current run began, which is stored only
 * while the clock runs. The time shown is the first plus the time since the second, so a gig goes
 * on counting while another one is attached or the app is closed. The operations are awaited, so
 * their writes are done before the keys are read.
 */
#include "features/setlist/stage/show_clock.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "support/await.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The middle part of both keys is the id given to attach(); tests on other gigs spell their keys
// out.
const QString kAccum = QStringLiteral("runclock.g1.accum");
const QString kStart = QStringLiteral("runclock.g1.start");

// prefs and clock have to stay declared before show, which is built from both: members are built
// in this order and destroyed in reverse. The starting instant lies 123 µs past a whole
// millisecond, so a stored start shows whether it was floored.
class ShowClockTest : public ::testing::Test
{
protected:
    InMemoryPreferences prefs;
    ManualClock clock{LocalDateTime::fromMicrosecondsSinceEpoch(1'773'000'000'000'123)};
    ShowClock show{prefs, clock};

    // Gives "(none)" while no gig is attached, which keeps that state apart from an attached clock
    // at "0:00".
    std::string shown() const { return show.elapsed() ? formatClock(*show.elapsed()).toStdString() : "(none)"; }
};

TEST_F(ShowClockTest, StartWaitPauseStoresTheWholeMilliseconds)
{
    EXPECT_EQ(show.elapsed(), std::nullopt);
    await(show.start()); // nothing attached: nothing happens
    EXPECT_TRUE(prefs.keys().isEmpty());

    await(show.attach(QStringLiteral("g1")));
    EXPECT_EQ(show.elapsed(), microseconds(0));
    await(show.start());
    EXPECT_EQ(prefs.getInt(kAccum), 0);
    EXPECT_EQ(prefs.getInt(kStart), clock.now().microsecondsSinceEpoch() / 1000) << "epoch milliseconds, floored";
    clock.advance(90'400);
    // advance() takes milliseconds, so the last 999 µs are added by hand. The run is then
    // 90,400,999 µs long, which must be stored as 90400; rounding would give 90401.
    clock.setNow(clock.now().addMicroseconds(999));
    EXPECT_EQ(shown(), "1:30");
    await(show.pause());
    EXPECT_EQ(prefs.getInt(kAccum), 90'400) << "truncated to whole milliseconds";
    // Pausing moves the run into the gathered time and removes the start. With the start left in
    // place, the next attach would count the same run again.
    EXPECT_FALSE(prefs.contains(kStart));
    EXPECT_FALSE(show.isRunning());
    clock.advance(60'000);
    EXPECT_EQ(shown(), "1:30") << "a paused clock stands still";
}

TEST_F(ShowClockTest, BumpsAfterEachChangeIsWritten)
{
    QSignalSpy bumps(&show, &ShowClock::revisionChanged);
    std::optional<bool> writtenWhenBumped;
    // The slot runs inside the signal, so it records what was stored at the moment of the bump,
    // not what is there once the await is over.
    QObject::connect(&show, &ShowClock::revisionChanged, [&] { writtenWhenBumped = prefs.contains(kStart); });
    await(show.attach(QStringLiteral("g1")));
    await(show.attach(QStringLiteral("g1"))); // already attached: only a bump
    await(show.start());
    EXPECT_EQ(writtenWhenBumped, true);
    await(show.start()); // running already: nothing
    await(show.toggle());
    await(show.toggle());
    // The five are two attaches, the first start, and two toggles, one pausing and one starting
    // again. The second start() adds none.
    EXPECT_EQ(bumps.size(), 5);
    EXPECT_EQ(show.revision(), 5);
}

TEST_F(ShowClockTest, ResetAndRestoreBringBackTheRunningClockWithItsFirstStart)
{
    await(show.attach(QStringLiteral("g1")));
    await(show.start());
    const LocalDateTime firstStart = clock.now();
    clock.advance(30'000);
    await(show.pause());
    await(show.start());
    clock.advance(10'000);
    // The record holds the state before the reset: 30 s gathered by the first run, and the start
    // of the second run, 10 s ago.
    const ShowClockRecord record = await(show.reset());
    EXPECT_EQ(record.setlistId.toStdString(), "g1");
    EXPECT_EQ(record.accumMs, 30'000);
    ASSERT_TRUE(record.startedAt);
    EXPECT_EQ(shown(), "0:00");
    EXPECT_FALSE(show.isRunning());
    EXPECT_EQ(prefs.getInt(kAccum), 0);
    EXPECT_FALSE(prefs.contains(kStart));

    clock.advance(20'000);
    await(show.restore(record));
    EXPECT_TRUE(show.isRunning());
    EXPECT_EQ(shown(), "1:00") << "30 s before, 10 s running, 20 s between reset and undo";
    EXPECT_EQ(prefs.getInt(kAccum), 30'000);
    EXPECT_EQ(prefs.getInt(kStart), record.startedAt->microsecondsSinceEpoch() / 1000);
    EXPECT_LT(*record.startedAt, clock.now());
    // startedAt belongs to the second run, so it lies 30 s after firstStart.
    EXPECT_GT(*record.startedAt, firstStart);
}

TEST_F(ShowClockTest, RestoringAnotherGigsRecordRewritesOnlyItsKeys)
{
    await(show.attach(QStringLiteral("A")));
    await(show.start());
    clock.advance(5'000);
    const ShowClockRecord a = await(show.reset());
    await(show.attach(QStringLiteral("B")));
    await(show.start());
    clock.advance(7'000);
    // B's stored values are taken while its clock runs, to show later that restoring A's record
    // left both alone.
    const std::optional<qint64> bAccum = prefs.getInt(QStringLiteral("runclock.B.accum"));
    const std::optional<qint64> bStart = prefs.getInt(QStringLiteral("runclock.B.start"));

    QSignalSpy bumps(&show, &ShowClock::revisionChanged);
    await(show.restore(a));
    EXPECT_EQ(shown(), "0:07") << "B's clock does not change";
    EXPECT_TRUE(show.isFor(QStringLiteral("B")));
    EXPECT_EQ(prefs.getInt(QStringLiteral("runclock.A.accum")), 0);
    EXPECT_EQ(prefs.getInt(QStringLiteral("runclock.A.start")), a.startedAt->microsecondsSinceEpoch() / 1000);
    EXPECT_EQ(prefs.getInt(QStringLiteral("runclock.B.accum")), bAccum);
    EXPECT_EQ(prefs.getInt(QStringLiteral("runclock.B.start")), bStart);
    // The single bump comes although the attached gig's time stayed the same.
    EXPECT_EQ(bumps.size(), 1);

    await(show.restore(ShowClockRecord{.accumMs = 99}));
    EXPECT_EQ(bumps.size(), 1) << "a record without a gig does nothing";
}

TEST_F(ShowClockTest, ResetWithoutAGigWritesNothingButBumps)
{
    QSignalSpy bumps(&show, &ShowClock::revisionChanged);
    // With no gig attached there is no state to hand back, so the record equals a default one.
    const ShowClockRecord record = await(show.reset());
    EXPECT_EQ(record, ShowClockRecord{});
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_EQ(bumps.size(), 1);
}

TEST_F(ShowClockTest, TheClockKeepsCountingAcrossAttachmentsAndRestarts)
{
    await(show.attachAndStart(QStringLiteral("g1")));
    EXPECT_TRUE(show.isRunning());
    clock.advance(60'000);
    await(show.attach(QStringLiteral("g2"))); // g1 goes on running in storage
    EXPECT_EQ(shown(), "0:00");
    clock.advance(60'000);
    await(show.attachAndStart(QStringLiteral("g1")));
    EXPECT_EQ(shown(), "2:00") << "not restarted";

    // The app closes and opens a minute later.
    clock.advance(60'000);
    // A second ShowClock on the same preferences plays the reopened app: it knows no gig until
    // attach() and then takes everything from storage.
    ShowClock reopened(prefs, clock);
    EXPECT_EQ(reopened.elapsed(), std::nullopt);
    await(reopened.attach(QStringLiteral("g1")));
    EXPECT_EQ(formatClock(*reopened.elapsed()).toStdString(), "3:00");
    EXPECT_TRUE(reopened.isRunning());

    // A stored clock that started an hour ago shows at least an hour at once.
    InMemoryPreferences other;
    await(other.setInt(QStringLiteral("runclock.g9.accum"), 0));
    await(other.setInt(QStringLiteral("runclock.g9.start"), clock.now().addSeconds(-3600).millisecondsSinceEpoch()));
    ShowClock stage(other, clock);
    await(stage.attachAndStart(QStringLiteral("g9")));
    // At least, not exactly: the start is stored in whole milliseconds, and dropping its
    // microseconds can only make the elapsed time a little longer.
    EXPECT_GE(*stage.elapsed(), seconds(3600));
}

TEST_F(ShowClockTest, StoredValuesOfAnotherTypeReadAsNone)
{
    // Text for the gathered time and a bool for the start must both count as absent, which leaves
    // a stopped clock at zero.
    await(prefs.setString(kAccum, QStringLiteral("lots")));
    await(prefs.setBool(kStart, true));
    await(show.attach(QStringLiteral("g1")));
    EXPECT_EQ(show.elapsed(), microseconds(0));
    EXPECT_FALSE(show.isRunning());
}

TEST(ShowClockFormat, MinutesAreNeverFoldedIntoHours)
{
    EXPECT_EQ(formatClock(seconds(5)).toStdString(), "0:05");
    EXPECT_EQ(formatClock(seconds(12 * 60 + 34)).toStdString(), "12:34");
    EXPECT_EQ(formatClock(seconds(75 * 60)).toStdString(), "75:00");
    // Part seconds are cut off, not rounded up to 1:00, and a negative time shows as zero.
    EXPECT_EQ(formatClock(milliseconds(59'999)).toStdString(), "0:59");
    EXPECT_EQ(formatClock(seconds(-3)).toStdString(), "0:00");
}

} // namespace
