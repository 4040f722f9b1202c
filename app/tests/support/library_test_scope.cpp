/*
 * Builds a scope whose stores all work in one data folder and whose controllers are handed those
 * stores, the preferences and the caller's clock. Nothing is loaded here. Stores are constructed
 * before the controllers that take them by reference, an order set by the member declarations in
 * the class.
 */
#include "library_test_scope.h"

#include "core/backend_options.h"

namespace {

DefaultFirebaseOptions lyricsAt(const QString& base)
{
    if (base.isEmpty())
        return DefaultFirebaseOptions{};
    DefaultFirebaseOptions options = DefaultFirebaseOptions::buildDefaults();
    options.lyricsUrl = base + QStringLiteral("/api");
    return options;
}

} // namespace

LibraryTestScope::LibraryTestScope(const QString& dataDir, Clock& clock, const QString& lyricsBase)
    : TestPageScope(dataDir, {}, &clock)
    , m_clock(clock)
    , audio(std::make_unique<AudioStorage>(dataDir, clock))
    , trash(std::make_unique<TrashStore>(dataDir, clock))
    , history(std::make_unique<LyricsHistory>(dataDir, clock))
    , noteStore(dataDir)
    , folderStore(dataDir)
    , songStore(dataDir)
    , setlistStore(dataDir)
    , demoStore(dataDir)
    , lyricsStore(dataDir)
    , lyricsApi(lyricsAt(lyricsBase), clock)
    , notesController(std::make_unique<NotesController>(noteStore, *audio, folderStore, *prefs, *trash, clock))
    , setlistController(std::make_unique<SetlistController>(songStore, setlistStore, *trash, clock))
    , performanceController(std::make_unique<PerformanceController>(demoStore, *audio, *trash, clock))
    , lyricsController(std::make_unique<LyricsController>(lyricsApi, lyricsStore, clock))
    , stats(std::make_unique<PracticeStats>(*prefs, clock))
    , stage(std::make_unique<StageSettings>(*prefs))
    , clockOfShow(std::make_unique<ShowClock>(*prefs, clock))
{
}

LibraryTestScope::~LibraryTestScope() = default;
