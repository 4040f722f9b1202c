// The song search page to its first painted frame, and to the frame after typing "la", over
// generated libraries of 2,000 and 10,000 songs; against a bare QListWidget of the same titles
// (and the same filter) in a window of the same size; offscreen at 1280 × 720, median of five
// alternating runs per case. The last line is "song-search: ratio R (goal 3.0)" with the worst case.

#include "../gigs/bench_setlist_scope.h"

#include "features/setlist/screens/song_search_screen.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Keep this at one or more, since median() indexes its samples without checking for an empty set;
// with five sorted values it returns index 2, a time that was really measured.
constexpr int kRuns = 5;

// Builds one to four random words from the list. The generator is taken by reference, so each call
// continues the same sequence instead of repeating a title.
QString title(std::mt19937& random)
{
    static const char* words[] = {"lantern", "harbour", "river", "paper", "lament", "salt", "road", "night", "glass",
        "ballad", "slow", "dance", "light", "summer", "atlas", "home"};
    std::uniform_int_distribution<int> pick(0, 15), count(1, 4);
    QStringList out;
    for (int i = count(random); i > 0; --i)
        out << QString::fromLatin1(words[pick(random)]);
    // Safe to index because count starts at 1 and no word in the list is empty.
    out[0][0] = out[0][0].toUpper();
    return out.join(QLatin1Char(' '));
}

// Sorts its own copy, so the caller's samples stay in run order.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QCoro::Task<int> run()
{
    double worst = 0;
    for (const int size : {2000, 10000}) {
        // Declared before the scope, so the folder is removed only after the scope that uses it is
        // destroyed.
        QTemporaryDir dir;
        benchgigs::BenchScope scope(dir.path(), Clock::instance());
        // Seeding with the size gives the same library each time the benchmark is started from the
        // same build.
        std::mt19937 random(size);
        QStringList titles;
        RecordList<Song> library;
        for (int i = 0; i < size; ++i) {
            // Songs 0, 3, 6 and so on get an artist and the rest an empty one, so the library
            // mixes both kinds.
            auto song = std::make_shared<Song>(Song{.title = title(random), .artist = i % 3 ? QString() : QStringLiteral("The Larks")});
            song->bpm = 80 + i % 60;
            titles << song->title;
            library.append(song);
        }
        co_await scope.songStore.saveAll(library);
        co_await scope.setlistController.load();

        std::vector<double> oursOpen, oursType, refOpen, refType;
        for (int run = 0; run < kRuns; ++run) {
            {
                QWidget window;
                window.resize(1280, 720);
                auto* layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                // The clock covers building the page, showing it and grab(), which renders the
                // window synchronously, so painting is counted without waiting for the event loop.
                qint64 t0 = benchgigs::nowNs();
                auto* page = new SongSearchScreen(scope);
                layout->addWidget(page);
                window.show();
                (void)window.grab();
                oursOpen.push_back((benchgigs::nowNs() - t0) / 1e6);
                t0 = benchgigs::nowNs();
                // The lookup result is used unchecked, so this object name has to match the one
                // the page gives its field.
                page->findChild<QLineEdit*>(QStringLiteral("songSearch.field"))->setText(QStringLiteral("la"));
                (void)window.grab();
                oursType.push_back((benchgigs::nowNs() - t0) / 1e6);
            }
            {
                QWidget window;
                window.resize(1280, 720);
                auto* layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                qint64 t0 = benchgigs::nowNs();
                auto* list = new QListWidget;
                // Sorting is inside the timed part, so the reference also pays for ordering. It
                // works on a copy, leaving titles unsorted for the next run.
                QStringList sorted = titles;
                std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
                list->addItems(sorted);
                layout->addWidget(list);
                window.show();
                (void)window.grab();
                refOpen.push_back((benchgigs::nowNs() - t0) / 1e6);
                t0 = benchgigs::nowNs();
                list->clear();
                QStringList matching;
                // Filtering the sorted list keeps its order, so no second sort is needed. "Glass
                // road" and "Slow ballad" both match "la", while "River paper" does not.
                for (const QString& t : sorted)
                    if (t.toLower().contains(QLatin1String("la")))
                        matching << t;
                list->addItems(matching);
                (void)window.grab();
                refType.push_back((benchgigs::nowNs() - t0) / 1e6);
            }
        }
        // Divides median by median rather than pairing runs, so one slow run on either side has
        // little effect.
        const double open = median(oursOpen) / median(refOpen);
        const double typed = median(oursType) / median(refType);
        std::printf("song-search %5d songs: first frame %.1f ms (list %.1f ms, %.2f×), after \"la\" %.1f ms (list %.1f ms, %.2f×)\n",
            size, median(oursOpen), median(refOpen), open, median(oursType), median(refType), typed);
        worst = std::max({worst, open, typed});
    }
    std::printf("song-search: ratio %.2f (goal 3.0)\n", worst);
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    return QCoro::waitFor(run());
}
