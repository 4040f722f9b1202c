// Time to the first painted frame of the Gigs space (2,000 gigs), a 300-row gig page and the
// add-songs sheet (libraries of 2,000 and 10,000 songs), each against a bare QListWidget of the
// same titles in a window of the same size; offscreen at 1280 × 720, median of five alternating
// runs per case. The last line is "gigs: ratio R (goal 3.0)" with the worst case.
#include "../song_generator.h"
#include "bench_setlist_scope.h"

#include "core/app_lifecycle.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "data/image_storage.h"
#include "data/lyrics_history.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/screens/add_songs_sheet.h"
#include "features/setlist/screens/setlist_detail_screen.h"
#include "features/setlist/screens/setlist_hub_screen.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/stage/stage_settings.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"
#include "platform/file_selection.h"
#include "platform/sharing.h"
#include "services/lyrics_api.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>

namespace {

using benchgigs::BenchScope;
using benchgigs::nowNs;
using benchgigs::wait;

// Odd, so that the median is a measured run: the third of five sorted times.
constexpr int kRuns = 5;

// A day is a fixed 86,400 seconds, and a negative count goes back in time.
LocalDateTime dayFrom(const LocalDateTime& today, int days)
{
    return today.addSeconds(qint64(days) * 86400);
}

// 1,000 songs, 2,000 gigs over every rank and group, 40 reusable setlists and one gig of 300 rows.
void writeGigLibrary(BenchScope& s, const LocalDateTime& today, QStringList& gigNames, QString& bigGigId,
    QStringList& bigRowTitles)
{
    // The fixed seed gives the same library on every run. All draws share this one generator, so
    // adding or dropping a draw changes every record made after it.
    std::mt19937 random(2026);
    RecordList<Song> songs;
    for (int i = 0; i < 1000; ++i) {
        auto song = std::make_shared<Song>(Song{.category = i % 5 == 0 ? SongCategory::covers : SongCategory::mySongs,
            .title = QStringLiteral("Song %1 of the long road").arg(i)});
        // Every seventh song has no duration; the others get 120 to 359 seconds.
        if (i % 7 != 0)
            song->durationSec = 120 + qint64(random() % 240);
        song->bpm = 60 + qint64(random() % 100);
        songs.append(song);
    }
    RecordList<Setlist> setlists;
    // Draws songs with repeats, so one song may stand twice in a gig. The songs must be in place
    // first, since their count is the divisor.
    auto rowsOf = [&](int n) {
        QList<SetlistItem> rows;
        for (int r = 0; r < n; ++r)
            rows.append(SetlistItem{.songId = songs[int(random() % songs.size())]->id, .played = random() % 3 == 0});
        return rows;
    };
    for (int i = 0; i < 2000; ++i) {
        auto gig = std::make_shared<Setlist>(Setlist{.name = QStringLiteral("Gig %1 at the Harbour Hall").arg(i)});
        // The last digit of i picks the kind: 3 leaves the gig undated, 7 to 9 make it finished.
        // Of 2,000 gigs, 200 have no date and 600 are finished and rated; gig 13 is undated and
        // open, gig 27 dated and finished.
        const int kind = i % 10;
        // Dates fall from 400 days before today to 399 after it, whether or not the gig is
        // finished.
        if (kind != 3)
            gig->date = dayFrom(today, int(random() % 800) - 400);
        gig->finished = kind >= 7;
        gig->venue = QStringLiteral("Venue %1").arg(i % 60);
        if (i % 2 == 0)
            gig->fee = 50 + double(random() % 400);
        // Paid gigs are a subset of those with a fee: gig 4 has a fee and is paid, gig 6 has a fee
        // and is unpaid, gig 5 has neither.
        gig->paid = i % 4 == 0;
        if (gig->finished)
            gig->rating = 1 + qint64(random() % 5);
        gig->items = rowsOf(10 + int(random() % 11));
        // Gives 0 to 4 tasks, the even ones done: gig 13 gets tasks 0, 1 and 2, with 0 and 2
        // ticked.
        for (int t = 0; t < i % 5; ++t)
            gig->checklist.append(ChecklistTask{.label = QStringLiteral("Task %1").arg(t), .done = t % 2 == 0});
        gig->createdAt = dayFrom(today, -500);
        gigNames << gig->name;
        setlists.append(gig);
    }
    // Templates stay out of gigNames, so the bare list that the hub is measured against does not
    // show them.
    for (int i = 0; i < 40; ++i) {
        auto t = std::make_shared<Setlist>(Setlist{.name = QStringLiteral("Reusable set %1").arg(i), .isTemplate = true});
        t->items = rowsOf(12);
        setlists.append(t);
    }
    auto big = std::make_shared<Setlist>(Setlist{.name = QStringLiteral("The three-hundred-song marathon")});
    big->date = today;
    for (int r = 0; r < 300; ++r) {
        // Rows 24, 49 and so on to 299 are breaks: 12 breaks and 288 songs. Each row also adds its
        // title to bigRowTitles, which keeps the two lists in step.
        if (r % 25 == 24) {
            big->items.append(SetlistItem{.note = QStringLiteral("Break 15 min")});
            bigRowTitles << QStringLiteral("Break 15 min");
            continue;
        }
        const auto& song = songs[r % songs.size()];
        // The first 20 rows are played, which puts the gig part of the way through.
        SetlistItem row{.songId = song->id, .played = r < 20};
        // Cues fall on every ninth row and live notes on every thirteenth, so a row such as 117
        // has both.
        if (r % 9 == 0)
            row.cue = QStringLiteral("Capo 2 · start soft");
        if (r % 13 == 0)
            row.liveNotes = QStringLiteral("Crowd sang along");
        big->items.append(row);
        bigRowTitles << song->title;
    }
    bigGigId = big->id;
    setlists.append(big);
    wait(s.songStore.saveAll(songs));
    wait(s.setlistStore.saveAll(setlists));
}

// A Songs space of 80 % notes and library covers for the rest.
void writeSongLibrary(BenchScope& s, int count, QStringList& titles)
{
    // For a count of 2,000 this makes 1,600 notes; the loop below fills up to the count with 400
    // covers, going by the number of notes actually returned.
    const QList<Note> notes = benchsongs::generateSongs(count * 4 / 5);
    RecordList<Note> held;
    for (const Note& n : notes) {
        held.append(std::make_shared<Note>(n));
        titles << n.title;
    }
    RecordList<Song> covers;
    for (int i = 0; i < count - int(notes.size()); ++i) {
        covers.append(std::make_shared<Song>(
            Song{.category = SongCategory::covers, .title = QStringLiteral("Cover %1").arg(i), .artist = QStringLiteral("Band")}));
        titles << covers.last()->title;
    }
    wait(s.noteStore.saveAll(held));
    wait(s.songStore.saveAll(covers));
    // The add-songs sheet is opened for a gig, and main takes the first one of this library, so
    // there has to be one.
    wait(s.setlistStore.saveAll({std::make_shared<Setlist>(Setlist{.name = QStringLiteral("Empty gig")})}));
}

// Milliseconds from making the content to its first painted frame in a 1280 × 720 window.
double firstFrame(const std::function<QWidget*()>& make)
{
    // A new window for each call, so no layout or paint is left over from the last. It owns the
    // content and destroys it after t1, outside the measured time.
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The clock starts once the window and its layout exist; what counts is making the content,
    // laying it out, showing it and painting it.
    const qint64 t0 = nowNs();
    layout->addWidget(make());
    window.show();
    // Lets the events posted by show() run first; repaint() then paints at once instead of
    // queueing, so the frame is complete when t1 is read.
    QCoreApplication::processEvents();
    window.repaint();
    const qint64 t1 = nowNs();
    window.hide();
    return double(t1 - t0) / 1e6;
}

// Returned without a parent: the layout in firstFrame() hands it to the window, which deletes it.
QWidget* bareList(const QStringList& titles)
{
    auto* list = new QListWidget;
    list->addItems(titles);
    return list;
}

// Sorts its own copy, so the caller's order stays. The vector must not be empty, and an even count
// would give the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, because Qt picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MELVARRA_REDUCED_MOTION", "1");
    QApplication app(argc, argv);
    setReducedMotion(true);
    // Fonts and theme are in place before any screen is made, so setting them up is not part of a
    // measured frame.
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    // A fixed day keeps the split between past and coming gigs the same whenever the benchmark is
    // run.
    const LocalDateTime today = *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 10});
    ManualClock clock(today);
    Clock::setInstance(&clock);

    // The folders are declared before the scopes that use them, so they are removed only after
    // those scopes are gone.
    QTemporaryDir gigsDir, small, large;
    BenchScope gigs(gigsDir.path(), clock);
    QStringList gigNames, bigRows, smallTitles, largeTitles;
    QString bigId;
    writeGigLibrary(gigs, today, gigNames, bigId, bigRows);
    wait(gigs.setlistController.load());
    BenchScope smallScope(small.path(), clock);
    writeSongLibrary(smallScope, 2000, smallTitles);
    BenchScope largeScope(large.path(), clock);
    writeSongLibrary(largeScope, 10000, largeTitles);
    // Loading follows the writing of both libraries and is finished before the first case, so
    // reading the files is not timed.
    for (BenchScope* s : {&smallScope, &largeScope}) {
        wait(s->notesController.load());
        wait(s->setlistController.load());
    }
    const auto bigGig = gigs.setlistController.setlistById(bigId);
    // A few rows whose songs left the library.
    for (int i : {40, 120, 250})
        wait(gigs.setlistController.insertItem(bigGig, i, SetlistItem{.songId = QStringLiteral("gone-%1").arg(i)}));

    // The label is both printed and matched against the argument. ours is called once per frame
    // and must return a new widget each time, since the window deletes it.
    struct Case {
        const char* label;
        std::function<QWidget*()> ours;
        QStringList titles;
    };
    // The lambdas refer to the scopes and to bigGig, which therefore have to outlive this list.
    const std::vector<Case> cases{
        {"hub, 2,000 gigs", [&] { return new SetlistHubScreen(gigs); }, gigNames},
        {"gig page, 300 rows", [&] { return new SetlistDetailScreen(gigs, bigGig); }, bigRows},
        {"add songs, 2,000 songs",
            [&] {
                return new AddSongsSheet(smallScope.setlistController, smallScope.notesController,
                    smallScope.setlistController.gigs().first());
            },
            smallTitles},
        {"add songs, 10,000 songs",
            [&] {
                return new AddSongsSheet(largeScope.setlistController, largeScope.notesController,
                    largeScope.setlistController.gigs().first());
            },
            largeTitles},
    };
    // An argument runs only the cases whose label holds it (for profiling one).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Stays 0 when the argument matches no label, and the last line then reads 0.00.
    double worst = 0;
    for (const Case& c : cases) {
        if (!only.isEmpty() && !QString::fromUtf8(c.label).contains(only))
            continue;
        std::vector<double> ours, bare;
        firstFrame(c.ours); // warm the caches both sides use
        firstFrame([&] { return bareList(c.titles); });
        // The two sides take turns, so a machine that slows down or speeds up during the case
        // affects both alike.
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(firstFrame(c.ours));
            bare.push_back(firstFrame([&] { return bareList(c.titles); }));
        }
        const double o = median(ours);
        const double b = median(bare);
        // For example, 30 ms against 12 ms gives 2.50; below 1 the screen beats the bare list.
        const double ratio = o / b;
        worst = std::max(worst, ratio);
        std::printf("gigs (%s): ours %.1f ms, bare list %.1f ms, ratio %.2f\n", c.label, o, b, ratio);
    }
    std::printf("gigs: ratio %.2f (goal 3.0)\n", worst);
    // The clock is a local of main, so the global pointer to it is taken back before it is
    // destroyed.
    Clock::setInstance(nullptr);
    return 0;
}
