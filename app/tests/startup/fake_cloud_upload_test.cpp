// The library-change listener over the real cloud backup service against the fake cloud.
#include "startup_fixture.h"

#include "app/library_change_listener.h"
#include "cloud/cloud_fixture.h"
#include "support/await.h"

namespace {

class ListenerCloudTest : public CloudTest
{
};

// The writes of the backup's meta document, which every upload ends with.
int metaWrites(const Json& requests)
{
    int n = 0;
    // Reads of the same path are left out, so fetching the meta document can't pass for an upload.
    for (const Json& r : requests)
        if (r.at("method").get<std::string>() != "GET" &&
            QString::fromStdString(r.at("path").get<std::string>()).endsWith(QLatin1String("/backup/meta")))
            ++n;
    return n;
}

TEST_F(ListenerCloudTest, ThreeQuickSavesUploadOnce20SecondsAfterTheLast)
{
    writeStore(QStringLiteral("notes"), QByteArrayLiteral("[]"));
    CloudBackupService::configureInstance(preferences);
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 1, .hour = 10}));
    TestLibrary library(dataDir(), clock, preferences);
    TestAuth auth;
    auth.signIn(signUp(QStringLiteral("writer@example.org")));
    CloudAutoUploadTarget target;
    FakeAppLifecycle lifecycle;
    LibraryChangeListener listener(preferences, auth, target, lifecycle, clock);
    listener.attach(library.notes, library.setlists, library.performances);
    // Requests made while signing up and setting up are dropped, so the counts below belong to the
    // saves alone.
    fake().clearRequests();

    for (int i = 0; i < 3; ++i) {
        await(library.notes.save(std::make_shared<Note>()));
        // The clock moves only between saves, so they fall at 0, 1 and 2 s. The last one puts the
        // upload at 22 s, which is the 10:00:22 expected at the end.
        if (i < 2)
            clock.advance(1000);
    }
    // 2000 + 19999 = 21999 ms, one millisecond before the upload is due.
    clock.advance(19999);
    settleTurns();
    EXPECT_EQ(metaWrites(fake().requests()), 0);
    clock.advance(1);
    // The upload makes real requests to the fake cloud, so the test waits for the stamp that marks
    // its success instead of for a fixed number of turns.
    settleUntil([&]() { return preferences.contains(QStringLiteral("cloud.lastUploadAt")); });
    EXPECT_EQ(metaWrites(fake().requests()), 1);
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.lastUploadAt")), QStringLiteral("2026-03-01T10:00:22.000"));
}

} // namespace
