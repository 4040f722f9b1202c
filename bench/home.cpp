// Home opened to its first painted frame over a generated library (2,000 and then 10,000 songs,
// with 200 gigs and 100 demos) against a bare QListWidget of the same titles, offscreen, each the
// median of nine runs after a warm-up. It also prints the equaliser's budget: repaints over 6 s of
// idle (at most 120) and the mean header repaint time (at most 2 ms). The last line is
// "home: ratio R (goal 3.0)" with the worse of the two libraries.

#include "song_generator.h"

#include "home/home_scope.h"

#include "core/assets.h"
#include "features/home/equaliser_layer.h"
#include "features/home/hero_header.h"
#include "features/home/home_screen.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 9;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void wait(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    [](QCoro::Task<> t, bool& flag, QEventLoop& l) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
        l.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

// Milliseconds from nothing to a painted frame of the widget make() answers, in a 1280 × 720 window.
double firstFrame(const std::function<QWidget*()>& make)
{
    QElapsedTimer timer;
    timer.start();
    QWidget* widget = make();
    widget->resize(1280, 720);
    widget->show();
    widget->repaint();
    QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    delete widget;
    QApplication::processEvents();
    return ms;
}

double medianOf(const std::function<QWidget*()>& make)
{
    firstFrame(make);
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(firstFrame(make));
    return median(runs);
}

void fill(HomeScope& scope, int songs)
{
    QList<Note> notes = benchsongs::generateSongs(songs);
    scope.noteStore.setRecords(notes);
    QList<Setlist> gigs;
    const LocalDateTime now = scope.clock().now();
    for (int i = 0; i < 200; ++i) {
        Setlist gig{.name = QStringLiteral("Gig %1").arg(i), .date = now.addSeconds(qint64(i - 100) * 86400)};
        gig.fee = 100.0 + i;
        gig.paid = i % 3 == 0;
        gig.finished = i < 100;
        for (int r = 0; r < 12; ++r) {
            // Built in place: GCC at -O3 took the copied temporary's empty note for uninitialised.
            SetlistItem& item = gig.items.emplace_back();
            item.songId = notes.at((i * 12 + r) % notes.size()).id;
        }
        gigs << gig;
    }
    scope.setlistStore.setRecords(gigs);
    QList<PerformanceProject> demos;
    for (int i = 0; i < 100; ++i)
        demos << PerformanceProject{.title = QStringLiteral("Demo %1").arg(i),
            .tracks = {std::make_shared<DemoTrack>(), std::make_shared<DemoTrack>()}};
    scope.demoStore.setRecords(demos);
    wait(scope.noteController.load());
    wait(scope.setlistController.load());
    wait(scope.performanceController.load());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(MELVARRA_ASSET_ROOT));
    loadThemeFonts();
    loadIconFont();
    setReducedMotion(true);
    QTemporaryDir dir;
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 10, .hour = 19, .minute = 30}));
    Clock::setInstance(&clock);

    double worst = 0;
    for (const int songs : {2000, 10000}) {
        HomeScope scope(dir.path(), clock);
        scope.markReturningUser();
        scope.tools = std::make_unique<ListToolLookup>(15);
        UiTheme::instance().setTheme(scope.theme->activeTheme());
        fill(scope, songs);
        QStringList titles;
        for (const auto& note : scope.noteController.notes())
            titles << note->title;
        const double home = medianOf([&]() -> QWidget* { return new HomeScreen(scope); });
        const double bare = medianOf([&]() -> QWidget* {
            auto* list = new QListWidget;
            list->addItems(titles);
            return list;
        });
        const double ratio = home / bare;
        worst = std::max(worst, ratio);
        std::printf("home: %d songs: Home %.2f ms, bare list %.2f ms, ratio %.2f\n", songs, home, bare, ratio);
    }

    // The equaliser runs on the real clock here: 6 s of idle with animations on.
    setReducedMotion(false);
    Clock::setInstance(nullptr);
    {
        HomeScope scope(dir.path(), clock);
        scope.markReturningUser();
        wait(scope.noteController.load());
        wait(scope.setlistController.load());
        wait(scope.performanceController.load());
        HomeScreen home(scope);
        home.resize(1280, 720);
        home.show();
        QApplication::processEvents();
        EqualiserLayer* eq = home.header()->equaliser();
        const int before = eq->repaintCount();
        QElapsedTimer idleTime;
        idleTime.start();
        QEventLoop idle;
        QTimer::singleShot(6000, &idle, &QEventLoop::quit);
        idle.exec();
        // A busy machine wakes the loop late; the count is scaled to exactly 6 s.
        const double repaints = double(eq->repaintCount() - before) * 6000.0 / double(idleTime.elapsed());
        constexpr int kPaints = 300;
        const auto meanRepaintMs = [&](QWidget* widget) {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kPaints; ++i) {
                eq->setPhase(double(i % 120) / 120);
                widget->repaint();
            }
            return double(timer.nsecsElapsed()) / 1e6 / kPaints;
        };
        // An equaliser frame repaints the header beneath the layer's rectangle.
        const double frameMs = meanRepaintMs(eq);
        const double wholeMs = meanRepaintMs(home.header());
        std::printf("home: equaliser %.0f repaints in 6 s idle (budget 120); header repaint per equaliser frame "
                    "%.3f ms mean (budget 2 ms), whole header with its texts %.3f ms\n",
            repaints, frameMs, wholeMs);
    }
    std::printf("home: ratio %.2f (goal 3.0)\n", worst);
    return 0;
}
