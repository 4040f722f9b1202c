#pragma once

#include "app/auto_upload_target.h"
#include "core/app_lifecycle.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "main/app_main.h"
#include "platform/plugin_registry.h"
#include "services/auth/auth_controller.h"
#include "support/scripted_repository.h"
#include "support/temp_home.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class StartupContext;

// Runs the event loop until done() holds; a 20 s guard ends a hanging test with a failure (it
// never decides a passing result).
void settleUntil(const std::function<bool()>& done);
// A few turns of the event loop and the workers, for "nothing more happens" checks.
void settleTurns(int turns = 20);

// The lines of the log file (empty when there is none).
QStringList logLines();

// An account controller whose user the test sets.
class TestAuth final : public AuthController
{
public:
    // A user of the in-memory account fake, or the given one.
    void signIn(std::shared_ptr<AccountUser> user = {});
    void signOut() { setState(AuthStatus::signedOut, std::nullopt); }

protected:
    QCoro::Task<> initialise() override { co_return; }
};

// The cloud as the listener reaches it: every call recorded with the clock's time.
class FakeUploadTarget final : public AutoUploadTarget
{
public:
    explicit FakeUploadTarget(Clock& clock) : m_clock(clock) {}
    bool restoring() const override { return restoringNow; }
    QCoro::Task<bool> safeToAutoUpload(std::shared_ptr<AccountUser> user) override;
    QCoro::Task<> upload(std::shared_ptr<AccountUser> user) override;

    bool restoringNow = false;
    bool safe = true;
    bool failUploads = false;
    int safetyChecks = 0;
    // Milliseconds of the manual clock's advance at each upload.
    QList<qint64> uploadsAtMs;

private:
    Clock& m_clock;
};

// The three library controllers over scripted stores in a temporary data folder, loaded.
struct TestLibrary {
    TestLibrary(const QString& dataDir, Clock& clock, Preferences& prefs, bool load = true);

    ScriptedRepository<Note> noteStore;
    ScriptedRepository<Folder> folderStore;
    ScriptedRepository<Song> songStore;
    ScriptedRepository<Setlist> setlistStore;
    ScriptedRepository<PerformanceProject> demoStore;
    AudioStorage audio;
    TrashStore trash;
    NotesController notes;
    SetlistController setlists;
    PerformanceController performances;
};

// appMain over a temporary home: a manual clock, scripted stores, fakes for the account, the
// cloud, the reminders, the lifecycle and the backup job. Every step and call is recorded.
class StartupTest : public TempHomeTest
{
protected:
    StartupTest();
    ~StartupTest() override;

    // Runs appMain to its end.
    StartupContext& start();
    StartupContext& context() const { return *m_context; }

    ManualClock clock;
    PluginRegistry registry;
    FakeAppLifecycle lifecycle;
    // The stores appMain gets (owned by it once started).
    ScriptedRepository<Note>* noteStore;
    ScriptedRepository<Folder>* folderStore;
    ScriptedRepository<Song>* songStore;
    ScriptedRepository<Setlist>* setlistStore;
    ScriptedRepository<PerformanceProject>* demoStore;
    ScriptedRepository<FavouriteLyrics>* lyricsStore;
    TestAuth* auth = nullptr;
    FakeUploadTarget* uploads = nullptr;

    QStringList steps;
    int autoBackups = 0;
    int fullSyncs = 0;
    QList<QStringList> gigSyncs; // the gig names of each gig-reminder sync
    QList<qint64> gigSyncsAtMs;
    int rootsShown = 0;
    // Whether any load had ended when the root was shown.
    bool anyLoadedAtShow = false;

private:
    StartupStores m_stores;
    std::unique_ptr<StartupContext> m_context;
};
