// The stage view scrolling a 400-line chord sheet (24 labelled sections, a chord on most lines,
// some lines long enough to wrap) offscreen at 1280 × 720, text 30, chords 15, dark stage, on the
// real Qt frame ticker for 20 s at 30 px/s and at 140 px/s; against a bare QScrollArea holding a
// QLabel of the same text at the same size moved by a precise 16 ms timer at the same speeds.
// Per case: frames, p50/p95/p99 frame-to-frame interval, frames later than 25 ms, p95 work per
// frame, distance error against speed × time and progress-bar repaints. The last line is
// "stage-scroll: ratio R (goal 1.25)", R = our p99 interval over the reference's (worse speed).

#include "../gigs/bench_setlist_scope.h"

#include "features/setlist/screens/performance_screen.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/ui/scroll_progress_bar.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Applies to each measure() call: two speeds with two contestants make 80 s of scrolling in total.
constexpr int kSeconds = 20;
const double kSpeeds[] = {30, 140};

// Section labels are added on top of the 400 lines. They fall at i = 0, 17, 34 and so on up to
// 391, which is exactly 24, so the result has 424 lines.
QString chordSheet400()
{
    QStringList lines;
    int section = 0;
    for (int i = 0; i < 400; ++i) {
        if (i % 17 == 0 && section < 24) {
            ++section;
            lines << QStringLiteral("[%1 %2]").arg(section % 2 ? QStringLiteral("Verse") : QStringLiteral("Chorus")).arg(section);
        }
        // The order of these tests matters: i = 44 satisfies both this one and the multiple-of-11
        // test, and becomes a line without chords. That leaves 80 chordless lines and 30 long
        // ones.
        if (i % 5 == 4)
            lines << QStringLiteral("and the words run on without a chord for a while");
        else if (i % 11 == 0)
            lines << QStringLiteral("[G]This line of the song is long enough that at thirty pixels it [C]has to wrap "
                                    "over to a second line on the [D]stage");
        else
            lines << QStringLiteral("[G]Line %1 of the [C]road that [D]runs along the [Em]river").arg(i + 1);
    }
    return lines.join(QLatin1Char('\n'));
}

// The result of one measured scroll. Times are in milliseconds and distances in scroll bar pixels.
struct Case {
    // The first paint has no predecessor, so it adds nothing here.
    std::vector<double> intervalsMs;
    std::vector<double> workMs;
    double distance = 0;
    double expected = 0;
    // Stays at -1 when nobody counted repaints, as for the reference, and report() then leaves the
    // figure out. Zero is a real count and is printed.
    int progressPaints = -1;
};

// Nearest-rank percentile on a sorted copy, so it returns a measured value without interpolating.
// With 250 samples and p = 0.95, 237.5 rounds up to rank 238, which is index 237. An empty set
// gives 0, and p is expected to be above 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(v.size() * p)) - 1)];
}

void report(const char* who, double speed, const Case& c)
{
    const int late = int(std::count_if(c.intervalsMs.begin(), c.intervalsMs.end(), [](double ms) { return ms > 25; }));
    // The guard avoids dividing by zero when the sheet has no room left to scroll.
    const double error = c.expected > 0 ? std::abs(c.distance - c.expected) / c.expected * 100 : 0;
    std::printf("stage-scroll %s %3.0f px/s: %zu frames, interval p50 %.2f p95 %.2f p99 %.2f ms, %d later than 25 ms, "
                "work p95 %.2f ms, distance %.0f of %.0f px (error %.2f %%)",
        who, speed, c.intervalsMs.size(), percentile(c.intervalsMs, 0.5), percentile(c.intervalsMs, 0.95),
        percentile(c.intervalsMs, 0.99), late, percentile(c.workMs, 0.95), c.distance, c.expected, error);
    if (c.progressPaints >= 0)
        std::printf(", progress repaints %d", c.progressPaints);
    std::printf("\n");
}

// Runs the event loop for kSeconds while frames happen; each paint of the watched area is a frame.
Case measure(QWidget& window, QAbstractScrollArea* area, const std::function<void()>& start,
    const std::function<void()>& stop, double speed)
{
    Case c;
    QElapsedTimer clock;
    qint64 lastPaint = -1;
    qint64 tickAt = -1;
    // Sees paint events before the watched widget handles them, so times are taken as painting
    // begins. Returning false lets the event continue to the widget; returning true would stop it
    // from being drawn.
    struct FrameWatch final : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && onPaint)
                onPaint();
            return false;
        }
    } watch;
    // Only the first scroll change since the last counted frame sets the mark, so work is measured
    // from the earliest change that the frame shows.
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, &window, [&] {
        if (tickAt < 0)
            tickAt = clock.nsecsElapsed();
    });
    watch.onPaint = [&] {
        // The early return leaves lastPaint alone, so the 2 ms window runs from the first paint of
        // a frame. Paints at 100.0, 100.4 and 116.0 ms count as two frames 16.0 ms apart.
        const qint64 now = clock.nsecsElapsed();
        // The viewport and the content both paint in one frame: one frame.
        if (lastPaint >= 0 && now - lastPaint < 2'000'000)
            return;
        if (lastPaint >= 0)
            c.intervalsMs.push_back((now - lastPaint) / 1e6);
        // A paint without a preceding scroll change adds an interval but no work time.
        if (tickAt >= 0)
            c.workMs.push_back((now - tickAt) / 1e6);
        tickAt = -1;
        lastPaint = now;
    };
    // The cast is unchecked: callers must pass a QScrollArea that already has its widget set.
    QWidget* content = static_cast<QScrollArea*>(area)->widget();
    area->viewport()->installEventFilter(&watch);
    content->installEventFilter(&watch);
    const double from = area->verticalScrollBar()->value();
    // Started before start() is called, because the scroll and paint handlers read this clock as
    // soon as movement begins.
    clock.start();
    start();
    QEventLoop loop;
    QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // Uses the time that really passed, since the loop can end a little later than the timer asked
    // for.
    const double seconds = clock.nsecsElapsed() / 1e9;
    stop();
    area->viewport()->removeEventFilter(&watch);
    content->removeEventFilter(&watch);
    c.distance = area->verticalScrollBar()->value() - from;
    // Capped at the distance left to the end of the sheet. At 140 px/s, 20 s asks for 2800 px; if
    // only 2000 px remained, 2000 would be expected, and stopping at the end would not count as an
    // error.
    c.expected = std::min(speed * seconds, double(area->verticalScrollBar()->maximum()) - from);
    return c;
}

QCoro::Task<int> run()
{
    QTemporaryDir dir;
    benchgigs::BenchScope scope(dir.path(), Clock::instance());
    co_await scope.setlistController.load();
    // The stage settings are applied before any performance screen is built, so both speeds run
    // with the same ones.
    scope.stage.setFontSize(30);
    scope.stage.setChordSize(15);
    scope.stage.setDarkStage(true);
    auto song = std::make_shared<Song>(Song{.title = QStringLiteral("Long Road"), .lyrics = chordSheet400()});
    co_await scope.setlistController.saveSong(song);

    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new Navigator(&window);
    layout->addWidget(navigator);
    // An empty page at the bottom of the stack gives popUntilFirst() something to return to after
    // each case.
    navigator->pushRoute(new Route(RouteKind::page, new QWidget, QStringLiteral("first")));
    window.show();

    double worst = 0;
    double ourP99 = 0, refP99 = 0;
    for (const double speed : kSpeeds) {
        auto* stage = new PerformanceScreen(scope, song, nullptr, false, {});
        navigator->pushRoute(new Route(RouteKind::page, stage, QStringLiteral("stageView")));
        // Handling pending events and grabbing the window does the layout and first paint here, so
        // that opening cost stays out of the measured intervals.
        QCoreApplication::processEvents();
        (void)window.grab();
        auto* area = stage->findChild<QScrollArea*>(QStringLiteral("stage.sheetArea"));
        auto* progress = stage->findChild<ScrollProgressBar*>();
        // The bar's own redraws: each time the fraction it draws moves.
        int progressRedraws = 0;
        // Starts from the fraction already shown, so only later movement is counted. Position
        // changes that leave the fraction the same add nothing.
        double drawn = progress->fraction();
        QObject::connect(&stage->scroller().position(), &ScrollPosition::changed, &window, [&] {
            if (progress->fraction() != drawn) {
                drawn = progress->fraction();
                ++progressRedraws;
            }
        });
        stage->scroller().setDerivedSpeed(speed);
        Case ours = measure(window, area, [&] { stage->scroller().play(); }, [&] { stage->scroller().pause(); }, speed);
        ours.progressPaints = progressRedraws;
        report("stage", speed, ours);
        // The stage page is popped before the reference is built, so the two are not measured on
        // top of each other.
        navigator->popUntilFirst();
        QCoreApplication::processEvents();

        auto* bare = new QScrollArea;
        // Lets the label take the viewport's width, which word wrap needs to break the long lines
        // and give the label its full height.
        bare->setWidgetResizable(true);
        auto* label = new QLabel(song->lyrics);
        // Fixed to plain text so that Qt does not guess the format. The chord marks stay in the
        // text as they are written, such as [G].
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPixelSize(30);
        label->setFont(font);
        // Blank space above and below the text, in proportion to the 720 px window: 302 px on top
        // and 396 px at the bottom.
        label->setContentsMargins(20, int(720 * 0.42), 20, int(720 * 0.55));
        bare->setWidget(label);
        navigator->pushRoute(new Route(RouteKind::page, bare, QStringLiteral("reference")));
        QCoreApplication::processEvents();
        (void)window.grab();
        QTimer timer;
        // Qt's default coarse timer may shift its timeouts to save wakeups, which would blur the
        // reference's intervals.
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        QElapsedTimer since;
        double offset = 0;
        QObject::connect(&timer, &QTimer::timeout, &window, [&] {
            const qint64 now = since.nsecsElapsed();
            // Moves by elapsed time, so a late tick catches up: at 140 px/s, 16 ms adds 2.24 px
            // and 32 ms adds 4.48 px. The fraction has to be kept, because at 30 px/s a tick adds
            // only 0.48 px and rounding each step alone would give no movement.
            offset += speed * (now / 1e9);
            since.restart();
            // Setting the same rounded value again emits no change. At 30 px/s the offsets 0.48,
            // 0.96, 1.44 and 1.92 become 0, 1, 1 and 2, so about every other tick moves the sheet.
            bare->verticalScrollBar()->setValue(int(std::lround(offset)));
        });
        // The elapsed timer starts together with the tick timer, so the first step covers only
        // time since the measurement began.
        Case reference = measure(window, bare, [&] { since.start(); timer.start(); }, [&] { timer.stop(); }, speed);
        report("reference", speed, reference);
        navigator->popUntilFirst();
        QCoreApplication::processEvents();

        const double a = percentile(ours.intervalsMs, 0.99);
        const double b = percentile(reference.intervalsMs, 0.99);
        // A zero b means the reference recorded no intervals, and that speed is then left out. The
        // two p99 values are stored with their ratio, so the summary line shows the pair that
        // produced it.
        if (b > 0 && a / b >= worst) {
            worst = a / b;
            ourP99 = a;
            refP99 = b;
        }
    }
    std::printf("stage-scroll: worse speed p99 %.2f ms against %.2f ms\n", ourP99, refP99);
    std::printf("stage-scroll: ratio %.2f (goal 1.25)\n", worst);
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this while QApplication is being constructed, so it cannot be moved below. A
    // platform chosen in the environment takes precedence over offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    // Keeps the event loop running until run() finishes and passes its result on as the exit code.
    return QCoro::waitFor(run());
}
