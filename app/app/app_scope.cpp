/*
 * Hands out the app-wide objects, making the optional ones on demand. A lazy accessor tests its
 * unique_ptr member, builds the object from the start-up's references in m_given on the first call
 * and returns that same object afterwards. The constructor fills m_reloader with reload steps, and
 * the cloud sync and local backup are both given that one reloader, so they share the same steps.
 * The accessors take no lock, so first calls must not run on two threads at once.
 */
#include "app/app_scope.h"

#include "app/library_loaded_point.h"
#include "core/async.h"
#include "core/backend_options.h"
#include "data/lyrics_history.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/profile/profile_controller.h"
#include "features/settings/backup/local_backup.h"
#include "features/settings/backup/cloud_sync.h"
#include "services/cloud_backup/cloud_backup_service.h"
#include "features/settings/backup/lyrics_history_step.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/stage/stage_settings.h"
#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "platform/sharing.h"
#include "platform/url_launcher.h"
#include "platform/pocket_sphinx_speech_to_text.h"
#include "services/announcement_service.h"
#include "services/update_service.h"

// A null tools becomes a NoToolLookup, so m_tools is not null and toolLookup() can dereference it
// unchecked. The steps added below capture this; the reloader holding them is a member of the
// scope.
AppScope::AppScope(Given given, std::unique_ptr<ToolLookup> tools)
    : m_given(std::move(given))
    , m_tools(tools ? std::move(tools) : std::make_unique<NoToolLookup>())
{
    addLibraryControllers(m_reloader, &m_given.notes, &m_given.setlists, &m_given.performances);
    // Objects nobody has asked for yet hold nothing from before the restore: their first use reads the files.
    m_reloader.add({QStringLiteral("lyrics history"), [this]() -> QCoro::Task<> {
                        // Tested when the step runs, not when it is added, so a history made after
                        // construction is still reloaded.
                        if (!m_lyricsHistory)
                            return completedTask();
                        return lyricsHistoryReloadStep(m_lyricsHistory.get()).reload();
                    }});
    m_reloader.add({QStringLiteral("favourite lyrics"), [this]() -> QCoro::Task<> {
                        // Asks lyricsIfMade() because lyrics() would make the controller here and
                        // start a second load beside this one.
                        LyricsController* lyrics = lyricsIfMade();
                        return lyrics ? lyrics->load() : completedTask();
                    }});
}

// Defaulted here because deleting through unique_ptr needs the complete types, which the header
// only forward declares. Members go in reverse order of declaration, so the cloud sync and local
// backup are destroyed before the reloader they were given.
AppScope::~AppScope() = default;

LyricsHistory& AppScope::lyricsHistory()
{
    if (!m_lyricsHistory)
        m_lyricsHistory = std::make_unique<LyricsHistory>(m_given.dataDir, m_given.clock, kLyricsHistoryLimit);
    return *m_lyricsHistory;
}

LyricsController& AppScope::lyrics()
{
    if (!m_lyrics) {
        // The member is set before the load starts, so a call to lyrics() made during the load
        // finds this controller instead of making another. Callers may receive it while the
        // favourites are still loading.
        m_lyrics = std::make_unique<LyricsController>(m_given.lyricsApi, m_given.lyricsRepository, m_given.clock);
        fireAndForget(m_lyrics->load());
    }
    return *m_lyrics;
}

StageSettings& AppScope::stageSettings()
{
    if (!m_stageSettings)
        m_stageSettings = std::make_unique<StageSettings>(m_given.preferences);
    return *m_stageSettings;
}

PracticeStats& AppScope::practiceStats()
{
    if (!m_practiceStats)
        m_practiceStats = std::make_unique<PracticeStats>(m_given.preferences, m_given.clock);
    return *m_practiceStats;
}

AnnouncementService& AppScope::announcements()
{
    // The options are derived from the preferences on the first call only; this method does not
    // pass on a later change to an existing service.
    if (!m_announcements)
        m_announcements = std::make_unique<AnnouncementService>(m_given.preferences,
            DefaultFirebaseOptions::fromPreferences(m_given.preferences), m_given.clock);
    return *m_announcements;
}

UpdateService& AppScope::updates()
{
    // The URL launcher is looked up once, when the service is made, so it has to be registered
    // before the first call.
    if (!m_updates)
        m_updates = std::make_unique<UpdateService>(m_given.preferences,
            DefaultFirebaseOptions::fromPreferences(m_given.preferences), m_given.clock,
            m_given.registry.get<UrlLauncher>(QStringLiteral("URL launching")));
    return *m_updates;
}

ShowClock& AppScope::showClock()
{
    if (!m_showClock)
        m_showClock = std::make_unique<ShowClock>(m_given.preferences, m_given.clock);
    return *m_showClock;
}

QCoro::Task<> AppScope::whenSetlistsLoaded()
{
    // Once the controller reports itself loaded, the recorded outcome of the start-up load is not
    // consulted, so an earlier failure is not thrown here.
    if (m_given.setlists.loaded())
        return completedTask();
    return m_given.libraryLoaded.whenSetlistsLoaded();
}

std::shared_ptr<Sharing> AppScope::sharing() const { return m_given.registry.get<Sharing>(QStringLiteral("sharing")); }

std::shared_ptr<FileSelection> AppScope::fileSelection() const
{
    return m_given.registry.get<FileSelection>(QStringLiteral("file selection"));
}

void AppScope::setToolLookup(std::unique_ptr<ToolLookup> tools)
{
    // The previous lookup is destroyed here, so a reference obtained from toolLookup() must not be
    // kept across this call. Null puts the empty lookup back.
    m_tools = tools ? std::move(tools) : std::make_unique<NoToolLookup>();
}

ProfileController& AppScope::profileController()
{
    if (!m_profile)
        m_profile = std::make_unique<ProfileController>(m_given.preferences);
    return *m_profile;
}

CloudSync& AppScope::cloudSync()
{
    if (!m_cloudSync)
        m_cloudSync = std::make_unique<CloudSync>(CloudBackupService::instance(), m_given.preferences, m_given.notes,
            m_given.setlists, m_reloader);
    return *m_cloudSync;
}

LocalBackup& AppScope::localBackup()
{
    if (!m_localBackup)
        m_localBackup = std::make_unique<LocalBackup>(m_given.preferences, fileSelection(), m_reloader, m_given.clock);
    return *m_localBackup;
}

LyricsEditorServices AppScope::lyricsEditorServices() const
{
    const QString facility = QStringLiteral("speech to text");
    // The facility is optional, so it is looked up only if registered and speech is otherwise
    // null. The raw pointer does not keep the recogniser alive: the registry or another owner must
    // hold it while the editor uses it.
    SpeechToText* speech = registry().contains(facility) ? registry().get<SpeechToText>(facility).get() : nullptr;
    // The recogniser opens the input device chosen in the preferences, which exist only now.
    if (auto* sphinx = dynamic_cast<PocketSphinxSpeechToText*>(speech))
        sphinx->usePreferences(&preferences());
    return {preferences(), clock(), speech, {}, {}};
}
