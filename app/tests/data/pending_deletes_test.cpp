/*
 * Schedules deletions of two real files in a temporary data folder, moves a manual clock, and
 * checks which files are left and how many timers remain. The clock decides when a deletion
 * starts, but the file work runs on the global thread pool. Tests therefore move time through
 * advance(), which also waits for that work; checking a file straight after clock.advance() would
 * race with the worker.
 */
#include "data/pending_deletes.h"

#include "data/audio_storage.h"
#include "data/bare_name.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PendingDeletesTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // QFile::open does not create missing folders, so the folder has to exist before the files
        // are written.
        QDir().mkpath(recordings());
        for (const char* name : {"a.wav", "b.wav"}) {
            QFile f(recordings() + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // With the folder known, a deletion is one step on a worker, which advance() waits for.
        await(storage.folder());
    }
    QString recordings() const { return home.dataDir() + QStringLiteral("/recordings"); }
    bool exists(const char* name) const { return QFileInfo::exists(recordings() + QLatin1Char('/') + QLatin1String(name)); }

    // Moves the clock and lets every deletion that started finish its file work.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        QThreadPool::globalInstance()->waitForDone();
        // Runs whatever the finished workers posted back to this thread, so pendingCount() is up
        // to date when the caller checks it.
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    AudioStorage storage{home.dataDir(), clock};
    // Held by pointer so that a test can destroy it early, while the clock and the storage live
    // on.
    std::unique_ptr<PendingDeletes> pending = std::make_unique<PendingDeletes>(storage, clock);
};

TEST_F(PendingDeletesTest, DeletesTwelveSecondsAfterTheLastSchedule)
{
    pending->schedule({QStringLiteral("a.wav")});
    advance(10000);
    pending->schedule({QStringLiteral("a.wav")}); // restarts: due at 22 s
    // Time is now 21,999 ms: past the first call's deadline of 12,000 and 1 ms short of the
    // restarted one at 22,000.
    advance(11999);
    EXPECT_TRUE(exists("a.wav")) << "deleted at 12 s of the first call";
    EXPECT_TRUE(pending->isPending(QStringLiteral("a.wav")));
    advance(1);
    EXPECT_FALSE(exists("a.wav"));
    EXPECT_EQ(pending->pendingCount(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PendingDeletesTest, CancelKeepsTheFileAndIgnoresUnknownNames)
{
    pending->schedule({QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    advance(11000);
    // Cancelling one name leaves the other's timer running, so b.wav still goes once the clock
    // passes 12 s.
    pending->cancel({QStringLiteral("a.wav"), QStringLiteral("never.wav")});
    advance(30000);
    EXPECT_TRUE(exists("a.wav"));
    EXPECT_FALSE(exists("b.wav"));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PendingDeletesTest, AFileAlreadyGoneIsNoError)
{
    pending->schedule({QStringLiteral("gone.wav")});
    advance(12000);
    EXPECT_EQ(pending->pendingCount(), 0);
}

TEST_F(PendingDeletesTest, ARefusedNameSchedulesNothing)
{
    // The good name comes first on purpose: the refused second name must leave a.wav unscheduled
    // too, so a call takes effect for the whole list or not at all.
    EXPECT_THROW(pending->schedule({QStringLiteral("a.wav"), QStringLiteral("../notes.json")}), BareNameError);
    EXPECT_EQ(pending->pendingCount(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PendingDeletesTest, TimersStillPendingAtTheEndAreDropped)
{
    pending->schedule({QStringLiteral("a.wav")});
    // Destroying the object must take its timers off the clock, since a callback that fired later
    // would reach a dead object.
    pending.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    advance(60000);
    EXPECT_TRUE(exists("a.wav"));
}

} // namespace
