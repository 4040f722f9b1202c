// The library-change listener: what a change stamps and arms, the 20 s upload after a burst, the
// inactive flush, and the failures.
#include "startup_fixture.h"

#include "app/library_change_listener.h"
#include "core/app_log.h"
#include "main/startup_context.h"
#include "support/await.h"

namespace {

const QString kStamp = QStringLiteral("cloud.lastLocalChangeAt");
const QString kUploaded = QStringLiteral("cloud.lastUploadAt");

class ListenerTest : public TempHomeTest
{
protected:
    ListenerTest()
        : clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 1, .hour = 10}))
        , library(home.dataDir(), clock, prefs)
        , target(clock)
        , listener(prefs, auth, target, lifecycle, clock)
    {
        // The log lives in the temporary home, so logLines() reads only what this test wrote; the
        // destructor resets it for the next one.
        AppLog::init(home.dataDir());
        listener.attach(library.notes, library.setlists, library.performances);
        // Signed in is the starting state of each test here; a test that needs no account signs
        // out itself.
        auth.signIn();
    }
    ~ListenerTest() override { AppLog::resetForTest(); }

    // Saves a new, empty note each time, and waits for the save, so each call is a library change
    // of its own. The manual clock stands still meanwhile.
    void change() { await(library.notes.save(std::make_shared<Note>())); }
    qint64 elapsedMs() const { return clock.monotonicMicroseconds() / 1000; }

    // The declaration order matters: library, target and listener are built from the members above
    // them, and members are destroyed in reverse, so the listener goes before everything it was
    // given.
    ManualClock clock;
    InMemoryPreferences prefs;
    TestLibrary library;
    TestAuth auth;
    FakeUploadTarget target;
    FakeAppLifecycle lifecycle;
    LibraryChangeListener listener;
};

TEST_F(ListenerTest, ABurstUploadsOnce20SecondsAfterTheLastChange)
{
    change();
    clock.advance(5000);
    change();
    clock.advance(5000);
    change();
    // Changes at 0, 5000 and 10000 ms each start the 20 s anew, so the upload is due at 30000 ms;
    // this stops at 29999.
    clock.advance(19999);
    EXPECT_TRUE(target.uploadsAtMs.isEmpty());
    clock.advance(1);
    settleUntil([&]() { return prefs.contains(kUploaded); });
    EXPECT_EQ(target.uploadsAtMs, QList<qint64>{30000});
    EXPECT_EQ(prefs.getString(kUploaded), QStringLiteral("2026-03-01T10:00:30.000"));
    EXPECT_FALSE(listener.uploadPending()) << "a fired timer is not pending";
}

TEST_F(ListenerTest, SigningOutBeforeTheTimerUploadsNothing)
{
    change();
    auth.signOut();
    clock.advance(20000);
    settleTurns();
    // No safety check at all shows that the target was not even asked, which is more than an
    // upload that was refused.
    EXPECT_EQ(target.safetyChecks, 0);
    EXPECT_TRUE(target.uploadsAtMs.isEmpty());
}

TEST_F(ListenerTest, GoingInactiveFlushesAPendingUploadAtOnce)
{
    change();
    clock.advance(5000);
    lifecycle.goInactive();
    settleUntil([&]() { return prefs.contains(kUploaded); });
    EXPECT_EQ(target.uploadsAtMs, QList<qint64>{5000});
    // This moves to 25 s, past the 20 s at which the first change's timer was due, and shows that
    // the flush has used up that timer.
    clock.advance(20000);
    settleTurns();
    EXPECT_EQ(target.uploadsAtMs.size(), 1);
}

TEST_F(ListenerTest, GoingInactiveWithNothingPendingDoesNothing)
{
    // Both idle moments are covered: this one before any change, and the later one after the timer
    // has fired at 20 s.
    lifecycle.goInactive();
    change();
    clock.advance(20000);
    lifecycle.goInactive();
    settleTurns();
    EXPECT_EQ(target.uploadsAtMs, QList<qint64>{20000}) << "only the timer's upload";
}

TEST_F(ListenerTest, AnUnsafeUploadIsSkipped)
{
    target.safe = false;
    change();
    clock.advance(20000);
    settleTurns();
    // The target is asked exactly once, so a refusal does not lead to another try by itself.
    EXPECT_EQ(target.safetyChecks, 1);
    EXPECT_TRUE(target.uploadsAtMs.isEmpty());
    EXPECT_FALSE(prefs.contains(kUploaded));
}

TEST_F(ListenerTest, AFailedUploadIsLoggedAndRetriedByTheNextChange)
{
    target.failUploads = true;
    change();
    clock.advance(20000);
    settleTurns();
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    // The end of the line is the text of the exception thrown by FakeUploadTarget::upload();
    // endsWith skips the time stamp in front.
    EXPECT_TRUE(lines.last().endsWith(QLatin1String("[cloud] auto-backup failed: quota exceeded"))) << lines.last().toStdString();
    EXPECT_FALSE(prefs.contains(kUploaded));
    target.failUploads = false;
    change();
    // A failure leaves nothing behind that blocks the timer: the next change arms it as usual.
    EXPECT_TRUE(listener.uploadPending());
}

TEST_F(ListenerTest, SortAndLevelDragsAreNoLibraryChanges)
{
    library.notes.setSort(NoteSort::title);
    auto layer = std::make_shared<DemoTrack>();
    // The last argument says whether the value is stored. With false, as during a drag, no record
    // is written and so nothing is stamped or armed.
    await(library.performances.setTrackPan(layer, -0.5, false));
    await(library.performances.setTrackVolume(layer, 0.2, false));
    EXPECT_FALSE(prefs.contains(kStamp));
    EXPECT_FALSE(listener.uploadPending());
}

// (restoring, signed in, cloud.autoBackup) → (stamped, armed)
struct Case {
    const char* name;
    bool restoring;
    bool signedIn;
    // Nullopt leaves the preference unset, which counts as on: signedInAutoAbsent arms just as
    // signedInAutoOn does.
    std::optional<bool> autoBackup;
    bool stamped;
    bool armed;
};

class ListenerCaseTest : public ListenerTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ListenerCaseTest, StampsAndArms)
{
    const Case& c = GetParam();
    // All conditions are set before the change, because the stamp and the timer are checked
    // straight after it without any settling.
    target.restoringNow = c.restoring;
    if (!c.signedIn)
        auth.signOut();
    if (c.autoBackup)
        await(prefs.setBool(QStringLiteral("cloud.autoBackup"), *c.autoBackup));
    change();
    EXPECT_EQ(prefs.contains(kStamp), c.stamped);
    if (c.stamped) {
        // The clock has not moved since the fixture was built, so the stamp is its starting time.
        EXPECT_EQ(prefs.getString(kStamp), QStringLiteral("2026-03-01T10:00:00.000"));
    }
    EXPECT_EQ(listener.uploadPending(), c.armed);
}

// A restore in progress suppresses both effects, whatever the account state. Being signed out or
// having auto-backup off stops only the timer; the change is still stamped.
INSTANTIATE_TEST_SUITE_P(Changes, ListenerCaseTest,
    ::testing::Values(Case{"signedInAutoAbsent", false, true, std::nullopt, true, true},
        Case{"signedInAutoOn", false, true, true, true, true},
        Case{"signedInAutoOff", false, true, false, true, false},
        Case{"signedOut", false, false, std::nullopt, true, false},
        Case{"restoring", true, true, std::nullopt, false, false},
        Case{"restoringSignedOut", true, false, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Before the library-loaded point there is no listener: a change stamps nothing.
TEST_F(StartupTest, ChangesBeforeTheLibraryLoadedPointAreNotLibraryChanges)
{
    // Holding back the demos keeps the library from counting as loaded while the notes finish
    // loading, which opens a window where a note can be saved with no listener there.
    demoStore->holdLoads();
    noteStore->setRecords({Note{.title = QStringLiteral("Mine")}});
    StartupContext& c = start();
    settleUntil([&]() { return c.notes->loaded(); });
    // Signed in before the first save, so that a missing account can't be the reason why nothing
    // happens.
    auth->signIn();
    await(c.notes->save(c.notes->heldNotes().first()));
    EXPECT_FALSE(c.preferences->contains(kStamp));
    EXPECT_EQ(c.listener, nullptr);

    demoStore->releaseLoads();
    settleUntil([&]() { return c.listener != nullptr; });
    // The same save of the same note as before; only the listener's presence differs.
    await(c.notes->save(c.notes->heldNotes().first()));
    EXPECT_TRUE(c.preferences->contains(kStamp));
    EXPECT_TRUE(c.listener->uploadPending());
}

} // namespace
