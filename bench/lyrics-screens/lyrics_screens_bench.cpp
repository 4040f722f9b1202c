// Time to the first painted frame of the Lyrics tool's search page in its found state (20 hits,
// one already a cover) over libraries of 2,000 and 10,000 songs, against a bare QListWidget of
// the 20 "title — artist" rows; and of the view page on a 2,000-line chord version, against a
// QPlainTextEdit holding the same text. Offscreen at 1280 × 720, median of five alternating runs
// per case. The last line is "lyrics-screens: ratio R (goal 3.0)" with the worst case.
#include "core/assets.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/lyrics/screens/lyrics_search_screen.h"
#include "features/lyrics/screens/lyrics_view_screen.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"
#include "services/lyrics_api.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kRuns = 5;
const QString kCoverTitle = QStringLiteral("Hallelujah Road");
const QString kCoverArtist = QStringLiteral("The Fakes");

// The monotonic clock is not moved by changes to the system time, so two readings can be
// subtracted to give a duration. The epoch is arbitrary and a single value means nothing.
qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Lets plain functions call coroutines in order: it drives the task by running this thread's event
// loop and returns once the task has finished. There is no timeout, so a task that never completes
// keeps the program here.
template<class T>
T wait(QCoro::Task<T> task)
{
    bool done = false;
    // An optional cannot hold void, so a void task gets a bool in its place, which is set but not
    // returned.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
    // The lambda captures nothing and takes what it needs as parameters, because parameters are
    // kept in the coroutine frame while captures live in the lambda object. The references to done
    // and out stay valid since wait does not return before done is set.
    auto drive = [](QCoro::Task<T> t, bool& d, auto& o) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(t);
            o = true;
        } else {
            o = co_await std::move(t);
        }
        d = true;
    };
    QCoro::Task<> driver = drive(std::move(task), done, out);
    // The task starts running when it is called, so one that never suspends has set done already
    // and the loop is skipped. Otherwise a pass ends when no events are left or after 10 ms, and
    // done is looked at again.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out);
}

// The search service scripted: the same 20 hits with 40-line lyrics for any query.
class ScriptedLyricsApi final : public LyricsApi
{
public:
    explicit ScriptedLyricsApi(Clock& clock) : LyricsApi(DefaultFirebaseOptions{}, clock)
    {
        for (int i = 0; i < 20; ++i) {
            QStringList lines;
            for (int l = 0; l < 40; ++l)
                lines << QStringLiteral("Line %1 of the song, where the river bends and the night rolls on").arg(l + 1);
            // Hit 7 has the title and artist that prepareSearch also stores as a cover, which
            // makes it the one result the library already holds.
            const bool cover = i == 7;
            // Hits 0, 3, 6 and so on up to 18 have no album, so 7 of the 20 rows take the path for
            // a missing name.
            hits.append(LyricsHit{.artistName = cover ? kCoverArtist : QStringLiteral("Artist %1").arg(i),
                .trackName = cover ? kCoverTitle : QStringLiteral("Found song number %1").arg(i),
                .albumName = i % 3 == 0 ? std::optional<QString>() : QStringLiteral("Album %1").arg(i),
                .plainLyrics = lines.join(u'\n')});
        }
    }
    // The query is ignored. Returning the member copies it, so hits stays filled for later
    // searches and for the reference rows built in main.
    QCoro::Task<QList<LyricsHit>> search(QString) override { co_return hits; }

    QList<LyricsHit> hits;
};

// The Lyrics tool's scope over one data folder.
class BenchScope final : public LyricsScope
{
public:
    // The file-backed stores share one folder. Members are built in the order they are declared,
    // not in the order of this list, so a new member that needs another must be declared below it.
    BenchScope(const QString& dir, Clock& clock)
        : m_clock(clock), theme(prefs), images(dir, clock), audio(dir, clock), trash(dir, clock), history(dir, clock),
          noteStore(dir), folderStore(dir), songStore(dir), setlistStore(dir), lyricsStore(dir), api(clock),
          notesController(noteStore, audio, folderStore, prefs, trash, clock),
          setlistController(songStore, setlistStore, trash, clock), lyricsController(api, lyricsStore, clock)
    {
    }
    // The interface has const getters that hand out mutable references. Casting const away is well
    // defined here because main creates its BenchScope objects as non-const.
    ThemeController& themeController() const override { return const_cast<ThemeController&>(theme); }
    Preferences& preferences() const override { return const_cast<InMemoryPreferences&>(prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(images); }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }
    LyricsController& lyrics() override { return lyricsController; }
    LyricsHistory& lyricsHistory() override { return history; }
    SetlistController& setlists() const override { return const_cast<SetlistController&>(setlistController); }
    NotesController& notes() const override { return const_cast<NotesController&>(notesController); }
    Clock& clock() const override { return m_clock; }
    LyricsEditorServices lyricsEditorServices() const override { return {preferences(), m_clock, nullptr, {}, {}}; }

    // The stores and the api come before the three controllers that are built from them.
    // Destruction runs the other way, so the controllers go first.
    Clock& m_clock;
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
    JsonLyricsRepository lyricsStore;
    ScriptedLyricsApi api;
    NotesController notesController;
    SetlistController setlistController;
    LyricsController lyricsController;
    NoToolLookup tools;
    AppRoutes appRoutes;
};

// A library of count songs, half of them covers, one of which is a found hit; then the search
// that leaves the page in its found state.
void prepareSearch(BenchScope& s, int count)
{
    RecordList<Song> songs;
    // Even numbers become covers and odd ones the user's own songs without an artist. As only even
    // i reach the artist name, i % 90 gives 45 different bands.
    for (int i = 0; i < count; ++i) {
        const bool cover = i % 2 == 0;
        songs.append(std::make_shared<Song>(Song{.category = cover ? SongCategory::covers : SongCategory::mySongs,
            .title = QStringLiteral("Library song %1").arg(i),
            .artist = cover ? QStringLiteral("Band %1").arg(i % 90) : QString(),
            .lyrics = QStringLiteral("[G]One line of words and [C]another")}));
    }
    // This song comes on top of the loop's, so a count of 2,000 stores 2,001 songs, 1,001 of them
    // covers.
    songs.append(std::make_shared<Song>(Song{.category = SongCategory::covers, .title = kCoverTitle, .artist = kCoverArtist}));
    // The songs must be in the store before the setlist controller loads from it. The search runs
    // last, once both controllers have loaded; its text does not matter to the scripted service.
    wait(s.songStore.saveAll(songs));
    wait(s.setlistController.load());
    wait(s.lyricsController.load());
    wait(s.lyricsController.search(QStringLiteral("la la")));
}

// A favourite chord version of 2,000 lines: a chord line every other line, with sections.
QString longChordVersion(QString& plain)
{
    // Both lists gain one entry per pass, so line n of the plain text always belongs to line n of
    // the chord text.
    QStringList chords, words;
    const QStringList progression{QStringLiteral("G"), QStringLiteral("Em"), QStringLiteral("C"), QStringLiteral("D")};
    for (int l = 0; l < 2000; ++l) {
        // Labels count towards the 2,000 lines: 50 of them, verse at 0, chorus at 40 and so on in
        // turn, which leaves 1,950 lines with two chords.
        if (l % 40 == 0) {
            const QString label = (l / 40) % 2 ? QStringLiteral("[Chorus]") : QStringLiteral("[Verse]");
            chords << label;
            words << label;
            continue;
        }
        const QString& a = progression[l % 4];
        const QString& b = progression[(l + 2) % 4];
        chords << QStringLiteral("[%1]Walking down the road at %2 in the [%3]evening light").arg(a).arg(l).arg(b);
        words << QStringLiteral("Walking down the road at %1 in the evening light").arg(l);
    }
    plain = words.join(u'\n');
    return chords.join(u'\n');
}

// Milliseconds from making the content to its first painted frame in a 1280 × 720 window.
double firstFrame(const std::function<QWidget*()>& make)
{
    // The empty window is set up before the clock starts, so the time covers making the content,
    // showing it and painting it. The window owns the content through its layout and deletes it on
    // return, after the second reading.
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    const qint64 t0 = nowNs();
    layout->addWidget(make());
    window.show();
    QCoreApplication::processEvents();
    // Unlike update, repaint paints before it returns, so a full paint lies inside the measured
    // time even if the events above did not cause one.
    window.repaint();
    const qint64 t1 = nowNs();
    window.hide();
    return double(t1 - t0) / 1e6;
}

// Sorts its own copy and needs at least one value. With five runs it picks index 2; an even count
// would give the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MELVARRA_REDUCED_MOTION", "1");
    QApplication app(argc, argv);
    setReducedMotion(true);
    setAssetRoot(QStringLiteral(MELVARRA_ASSET_ROOT));
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 10}));
    Clock::setInstance(&clock);

    // Declared before the scopes, so the folders are removed only after the scopes using them have
    // been destroyed.
    QTemporaryDir smallDir, largeDir;
    BenchScope small(smallDir.path(), clock);
    prepareSearch(small, 2000);
    BenchScope large(largeDir.path(), clock);
    prepareSearch(large, 10000);
    QStringList hitRows;
    for (const LyricsHit& hit : small.api.hits)
        hitRows << hit.trackName + QStringLiteral(" — ") + hit.artistName;
    QString plain;
    const QString chordText = longChordVersion(plain);
    // Saved in the small scope alone, under the artist and title that the view case opens there.
    wait(small.lyricsController.saveChords(kCoverArtist, kCoverTitle, plain, chordText));

    struct Case {
        const char* label;
        std::function<QWidget*()> ours;
        std::function<QWidget*()> bare;
    };
    const auto bareList = [&]() -> QWidget* {
        auto* list = new QListWidget;
        list->addItems(hitRows);
        return list;
    };
    // The entries are factories because firstFrame destroys the widget it measured, so a run needs
    // a new one.
    const std::vector<Case> cases{
        {"search, 2,000 songs", [&] { return new LyricsSearchScreen(small); }, bareList},
        {"search, 10,000 songs", [&] { return new LyricsSearchScreen(large); }, bareList},
        {"view, 2,000-line chord version",
            [&] { return new LyricsViewScreen(small, kCoverArtist, kCoverTitle, plain); },
            [&]() -> QWidget* {
                auto* edit = new QPlainTextEdit;
                // The reference holds the text with its bracketed chords, while our page is given
                // the plain words and the chord version was stored by saveChords.
                edit->setPlainText(chordText);
                return edit;
            }},
    };
    // An argument runs only the cases whose label holds it (for profiling one).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    double worst = 0;
    for (const Case& c : cases) {
        // The match is a case-sensitive substring: "search" runs the first two cases and "view"
        // the last. If nothing matches, the final ratio is printed as 0.00.
        if (!only.isEmpty() && !QString::fromUtf8(c.label).contains(only))
            continue;
        std::vector<double> ours, bare;
        firstFrame(c.ours); // warm the caches both sides use
        firstFrame(c.bare);
        // Taking turns spreads a slow spell of the machine over both sides instead of loading it
        // onto one.
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(firstFrame(c.ours));
            bare.push_back(firstFrame(c.bare));
        }
        const double o = median(ours);
        const double b = median(bare);
        const double ratio = o / b;
        worst = std::max(worst, ratio);
        std::printf("lyrics-screens (%s): ours %.1f ms, reference %.1f ms, ratio %.2f\n", c.label, o, b, ratio);
    }
    std::printf("lyrics-screens: ratio %.2f (goal 3.0)\n", worst);
    // The clock is a local of main, so the global pointer to it is cleared before it goes away.
    Clock::setInstance(nullptr);
    return 0;
}
