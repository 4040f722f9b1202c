// The Songs space's pages against a bare list in the same window and run: for 2,000 and 10,000
// generated songs loaded into a NotesController, the time from making the page to the end of its
// first painted frame in a 1280 × 720 offscreen window, for the songs home (My songs, All), the
// Singles page (every song unfiled) and the search page with the query "a", each against a
// QListWidget of the same titles in the same window; median of 5 after one warm-up.

#include "song_generator.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/folder_notes_screen.h"
#include "features/notes/screens/notes_search_screen.h"
#include "features/notes/screens/songs_home_screen.h"
#include "features/notes/screens/songs_scope.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 5;

// Owns the stores and controllers that the pages need, all rooted in one directory. The
// interface's const accessors must hand out mutable references, hence the const_casts; they are
// valid only while the scope itself is a non-const object, as it is in run().
class BenchScope final : public SongsScope
{
public:
    explicit BenchScope(const QString& dir)
        : theme(prefs), images(dir), audio(dir), trash(dir), history(dir), noteStore(dir), folderStore(dir),
          songStore(dir), setlistStore(dir), projectStore(dir),
          notesController(noteStore, audio, folderStore, prefs, trash, Clock::instance()),
          setlistController(songStore, setlistStore, trash, Clock::instance()),
          performanceController(projectStore, audio, trash, Clock::instance())
    {
    }
    ThemeController& themeController() const override { return const_cast<ThemeController&>(theme); }
    Preferences& preferences() const override { return const_cast<InMemoryPreferences&>(prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(images); }
    // File selection, shell and sharing are null in this scope, so a page measured here has to
    // open without them.
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    NotesController& notes() const override { return const_cast<NotesController&>(notesController); }
    SetlistController& setlists() const override { return const_cast<SetlistController&>(setlistController); }
    PerformanceController& performances() const override { return const_cast<PerformanceController&>(performanceController); }
    AudioStorage& audioStorage() const override { return const_cast<AudioStorage&>(audio); }
    Clock& clock() const override { return Clock::instance(); }
    std::shared_ptr<Sharing> sharing() const override { return nullptr; }
    LyricsHistory& lyricsHistory() override { return history; }
    LyricsEditorServices lyricsEditorServices() const override
    {
        return {const_cast<InMemoryPreferences&>(prefs), Clock::instance(), nullptr, {}, {}};
    }

    // Declaration order matters: members are constructed in this order, whatever the initialiser
    // list says. The preferences come before the theme, and the stores before the controllers
    // built on them. Destruction runs in reverse, so the controllers go before their stores.
    InMemoryPreferences prefs;
    ThemeController theme;
    ImageStorage images;
    AudioStorage audio;
    TrashStore trash;
    LyricsHistory history;
    JsonNoteRepository noteStore;
    JsonFolderRepository folderStore;
    JsonSongRepository songStore;
    JsonSetlistRepository setlistStore;
    JsonPerformanceRepository projectStore;
    NotesController notesController;
    SetlistController setlistController;
    PerformanceController performanceController;
    NoToolLookup tools;
    AppRoutes appRoutes;
};

// Needs at least one value; for the five runs it answers the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from making the page to the end of its first painted frame in window.
double firstFrameMs(QWidget& window, const std::function<QWidget*()>& make)
{
    std::vector<double> times;
    // Pass -1 is the warm-up: it does the full work, but its time is not kept.
    for (int i = -1; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The page is built inside the timed part, so whatever make does counts, including filling
        // a list or setting a query. The window must already have a layout and be shown.
        QWidget* page = make();
        window.layout()->addWidget(page);
        page->show();
        // Lets the posted show and layout work run before the grab, so that the page is painted at
        // its final size.
        QCoreApplication::processEvents();
        (void)window.grab(); // paints every widget of the window once
        if (i >= 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
        // Deleted after the time has been read, so teardown is not counted. Deletion also takes
        // the page out of the layout, and the next pass starts with an empty window.
        delete page;
        QCoreApplication::processEvents();
    }
    return median(times);
}

// Fills the scope through its stores: records are saved first, and the controllers load
// afterwards, since they would otherwise find nothing. Both parameters are references, so they
// must outlive the coroutine; run() awaits it while holding both.
QCoro::Task<> load(BenchScope& scope, const QList<Note>& songs)
{
    RecordList<Note> held;
    // Each record is a fresh copy, so the caller may change songs later without touching what this
    // scope was given.
    for (const Note& n : songs)
        held << std::make_shared<Note>(n);
    co_await scope.noteStore.saveAll(held);
    RecordList<Folder> albums;
    // The ids match the "album-N" folder ids that the generator gives its songs, N being below 12,
    // so no filed song points to a missing album.
    for (int i = 0; i < 12; ++i)
        albums << std::make_shared<Folder>(Folder{.id = QStringLiteral("album-%1").arg(i), .name = QStringLiteral("Album %1").arg(i)});
    co_await scope.folderStore.saveAll(albums);
    co_await scope.notesController.load();
    co_await scope.setlistController.load();
    co_await scope.performanceController.load();
}

// Answers the exit status: 0 when all measurements finished, whether or not the goal was met, and
// 1 after an exception.
QCoro::Task<int> run()
{
    try {
        // One window serves all the measurements, so its creation is in none of the times and both
        // sides paint at the same size.
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.show();
        double worst = 0;
        // Prints one comparison and keeps the highest ratio so far. A page at 30 ms against a list
        // at 20 ms reports 1.50.
        auto report = [&](const char* screen, int count, double ours, double list) {
            const double ratio = ours / list;
            worst = std::max(worst, ratio);
            std::printf("songs-home %s %d: page %.1f ms, bare list %.1f ms, ratio %.2f\n", screen, count, ours, list, ratio);
            // Shows each result at once even when the output is piped, as the larger library can
            // take a while.
            std::fflush(stdout);
        };
        for (int count : {2000, 10000}) {
            // Declared before the scope, so the folder is removed only after the stores using it
            // are gone.
            QTemporaryDir dir;
            if (!dir.isValid())
                throw std::runtime_error("cannot make a temporary folder");
            BenchScope scope(dir.path());
            QList<Note> songs = benchsongs::generateSongs(count);
            co_await load(scope, songs);
            // Answers a factory instead of a widget, because firstFrameMs builds a new list in
            // each pass. The notes are captured by value: the parameter is gone by the time the
            // factory runs.
            auto titles = [&](const RecordList<Note>& notes) {
                return [&window, notes]() -> QWidget* {
                    auto* list = new QListWidget;
                    for (const auto& n : notes)
                        list->addItem(n->title);
                    return list;
                };
            };
            const RecordList<Note> all = scope.notesController.notes();
            // C++ leaves open which of the two arguments is measured first; each measurement has
            // its own warm-up, so neither relies on the other.
            report("home", count, firstFrameMs(window, [&] { return new SongsHomeScreen(scope); }),
                firstFrameMs(window, titles(all)));
            // The bare list holds just the songs the controller finds for the same query. This
            // search is outside the timing, whereas the page's own handling of the text falls
            // inside it.
            const RecordList<Note> found = scope.notesController.searchNotes(QStringLiteral("a"));
            report("search", count, firstFrameMs(window, [&] {
                auto* page = new NotesSearchScreen(scope);
                page->field()->setText(QStringLiteral("a"));
                return page;
            }),
                firstFrameMs(window, titles(found)));

            // A second folder and scope, so the unfiled library does not overwrite the first one,
            // which is still alive.
            QTemporaryDir singlesDir;
            BenchScope singles(singlesDir.path());
            // Without a folder each song belongs on the Singles page, so it is measured with the
            // full count.
            for (Note& n : songs)
                n.folderId.reset();
            co_await load(singles, songs);
            report("singles", count, firstFrameMs(window, [&] { return new FolderNotesScreen(singles, std::nullopt); }),
                firstFrameMs(window, titles(singles.notesController.notes())));
        }
        std::printf("songs-home: ratio %.2f (goal 3.0)\n", worst);
        co_return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "songs-home: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A platform already named in the environment wins; offscreen is the fallback. This comes
    // before QApplication, which reads the variable when constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    // Runs the event loop until the coroutine finishes and passes its result on as the exit
    // status.
    return QCoro::waitFor(run());
}
