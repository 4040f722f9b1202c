// Typing "a", then "an", into the search page, each to its painted frame, over a generated
// library of 2,000 and then 10,000 songs (with 200 gigs and 100 demos), against a bare
// QListWidget filtered to the matching song titles and painted the same way; medians of seven
// runs after one warm-up.

#include "../song_generator.h"

#include "core/app_lifecycle.h"
#include "services/auth/auth_controller.h"
#include "core/clock.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "core/preferences.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"
#include "kit/theme/theme_fonts.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/trash_store.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/setlist/setlist_controller.h"
#include "features/shell/global_search_screen.h"
#include "services/announcement_service.h"
#include "services/update_service.h"
#include "support/await.h"
#include "support/in_memory_repository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Odd, so the median is a real measurement: the fourth of seven sorted times.
constexpr int kRuns = 7;

// Calls prepare before every run but outside the timer, so resetting the widget costs nothing in
// the result. The run with i = -1 does the full work and is not recorded.
double medianMs(const std::function<void()>& prepare, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = -1; i < kRuns; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        if (i >= 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// What the search page reads, over in-memory stores holding the generated library.
class BenchScope final : public ShellScope
{
public:
    // The order of this list has no effect: members are built as declared below, so prefs, the
    // clock and the stores that are not named here exist before the controllers that take them.
    BenchScope(const QString& dir, int songs)
        : images(dir)
        , theme(prefs)
        , noteStore(benchsongs::generateSongs(songs))
        , audio(dir)
        , trash(dir)
        , notesController(noteStore, audio, folderStore, prefs, trash, clockRef)
        , setlistController(songStore, setlistStore, trash, clockRef)
        , performanceController(demoStore, audio, trash, clockRef)
        , stats(prefs, clockRef)
        , updateService(prefs, DefaultFirebaseOptions::buildDefaults(), clockRef, nullptr)
        , announcementService(prefs, DefaultFirebaseOptions::buildDefaults(), clockRef)
    {
        // Every gig name holds "An" in "Anchor", and the venues repeat over 17 halls: gig 20 is at
        // Hall 3.
        QList<Setlist> gigs;
        for (int i = 0; i < 200; ++i) {
            Setlist gig;
            gig.name = QStringLiteral("Gig %1 at the Anchor").arg(i);
            gig.venue = QStringLiteral("Hall %1").arg(i % 17);
            // Parentheses give twelve default-made rows, which is enough for a gig with a length;
            // none of them is given a song.
            gig.items = QList<SetlistItem>(12);
            gigs << gig;
        }
        setlistStore.setRecords(gigs);
        QList<PerformanceProject> demos;
        for (int i = 0; i < 100; ++i) {
            PerformanceProject demo;
            // These titles contain an "a" but no "an", so a match on the title is lost with the
            // second letter.
            demo.title = QStringLiteral("Demo %1 of a song").arg(i);
            demos << demo;
        }
        demoStore.setRecords(demos);
        // The stores are filled before the loads, which would otherwise find no gigs or demos.
        // With all three awaited here, a constructed scope is ready for the page.
        await(notesController.load());
        await(setlistController.load());
        await(performanceController.load());
    }

    // The members behind these const accessors are mutable, which lets them return a non-const
    // reference without a cast.
    ThemeController& themeController() const override { return theme; }
    Preferences& preferences() const override { return prefs; }
    ImageStorage& imageStorage() const override { return images; }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    NotesController& notes() const override { return notesController; }
    SetlistController& setlists() const override { return setlistController; }
    PerformanceController& performances() const override { return performanceController; }
    PracticeStats& practiceStats() override { return stats; }
    // A reference cannot be null, so a service that the benchmark does not provide throws. A page
    // that begins to use one then fails with this message, which tells the maintainer what to add.
    ProfileController& profileController() override { throw std::logic_error("the search reads no profile"); }
    AuthController& authController() const override { return auth; }
    Clock& clock() const override { return clockRef; }
    AppLifecycle& lifecycle() const override { return appLifecycle; }
    UpdateService& updates() override { return updateService; }
    AnnouncementService& announcements() override { return announcementService; }
    CloudSync& cloudSync() override { throw std::logic_error("the search makes no cloud check"); }
    LocalBackup& localBackup() override { throw std::logic_error("the search makes no backup"); }
    AudioStorage& audioStorage() const override { return audio; }
    // Finishes at once, because the constructor has already loaded the setlists.
    QCoro::Task<> whenSetlistsLoaded() override { co_return; }

    // Declared first because the controllers and services below are built with it. No clock is
    // installed in this program, so it is whatever instance() gives by default.
    Clock& clockRef = Clock::instance();
    mutable InMemoryPreferences prefs;
    mutable ImageStorage images;
    mutable ThemeController theme;
    mutable AuthController auth;
    NoToolLookup tools;
    AppRoutes appRoutes;
    // Stores stay above the controllers: these are given references to them, so the stores must be
    // built earlier and destroyed later.
    InMemoryRepository<Note> noteStore;
    InMemoryRepository<Folder> folderStore;
    InMemoryRepository<Song> songStore;
    InMemoryRepository<Setlist> setlistStore;
    InMemoryRepository<PerformanceProject> demoStore;
    mutable AudioStorage audio;
    TrashStore trash;
    mutable NotesController notesController;
    mutable SetlistController setlistController;
    mutable PerformanceController performanceController;
    PracticeStats stats;
    mutable FakeAppLifecycle appLifecycle;
    UpdateService updateService;
    AnnouncementService announcementService;
};

// Times are medians in milliseconds for both queries together, not for each. matches counts notes
// only.
struct Result {
    double ours = 0, bare = 0;
    int matches = 0;
};

// Measures one library size with a folder and a scope of its own, so nothing carries over from the
// size before.
Result measure(int songs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // Declared after dir, so the scope is destroyed while its folder still exists.
    BenchScope scope(dir.path(), songs);
    // Copied out before any timing, so the bare list filters plain strings and pays nothing for
    // reading the controller.
    QStringList titles;
    for (const auto& note : scope.notesController.notes())
        titles << note->title;

    Result r;
    {
        // The page lives only in this block: it is gone before the bare list is timed, so its
        // events and paints cannot fall into that measurement.
        GlobalSearchScreen page(scope);
        page.resize(1280, 720);
        page.show();
        QApplication::processEvents();
        // Each run leaves "an" in the field; clearing it first makes "a" arrive in an empty search
        // again.
        r.ours = medianMs([&]() { page.field()->clear(); page.repaint(); },
            [&]() {
                // Both steps fall in one measured time, each with its own paint, so the frame for
                // "a" is not skipped on the way to "an".
                for (const char* typed : {"a", "an"}) {
                    page.field()->setText(QString::fromLatin1(typed));
                    // Runs what the change of text has queued before the paint is forced;
                    // repaint() draws at once, so the frame is inside the measured time.
                    QApplication::processEvents();
                    page.repaint();
                }
            });
        // Searched again outside the timing, only to report how many songs match; gigs and demos
        // are not in this number.
        r.matches = int(scope.notesController.searchNotes(QStringLiteral("an")).size());
    }
    QListWidget bare;
    bare.resize(1280, 720);
    bare.show();
    QApplication::processEvents();
    // Resets the list as the page's field is reset, so both sides start each run from an empty,
    // painted state.
    r.bare = medianMs([&]() { bare.clear(); bare.repaint(); },
        [&]() {
            for (const char* typed : {"a", "an"}) {
                const QString q = QString::fromLatin1(typed);
                bare.clear();
                QStringList matching;
                // The filtering is timed too, since the page also has to search. Each query scans
                // all titles afresh; "an" does not reuse the matches of "a".
                for (const QString& title : titles)
                    if (title.contains(q, Qt::CaseInsensitive))
                        matching << title;
                // Added in one call rather than row by row, which keeps the reference fast and the
                // ratio strict.
                bare.addItems(matching);
                QApplication::processEvents();
                bare.repaint();
            }
        });
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which chooses the platform plugin when it is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        // Loaded once before the first measurement, so neither library size pays for the fonts.
        loadThemeFonts();
        loadIconFont();
        double worst = 0;
        for (int songs : {2000, 10000}) {
            const Result r = measure(songs);
            // For example, 12 ms against 5 ms gives 2.40. The larger ratio of the two sizes is the
            // one reported at the end.
            const double ratio = r.ours / r.bare;
            worst = std::max(worst, ratio);
            std::printf("global-search %d songs (+200 gigs, 100 demos): \"a\" then \"an\" %.2f ms (%d songs match \"an\"), "
                        "bare QListWidget %.2f ms, ratio %.2f\n",
                songs, r.ours, r.matches, r.bare, ratio);
            // Shows the result for 2,000 songs before the longer run with 10,000 starts, even when
            // the output goes to a pipe.
            std::fflush(stdout);
        }
        std::printf("global-search: ratio %.2f (goal 3.0)\n", worst);
        return 0;
    } catch (const std::exception& e) {
        // A failed run ends with code 1 and without the final ratio line, so it cannot be taken
        // for a result.
        std::fprintf(stderr, "global-search: %s\n", e.what());
        return 1;
    }
}
