// The Studio hub against a bare list in the same window and run: performances.json written with
// 2,000 and 10,000 demos (1–3 layers each, their files absent), loaded through the real
// controller; the time from making the page to the end of its first painted frame in a 1280 × 720
// offscreen window, against a QListWidget of the same titles; median of 5 after one warm-up.

#include "studio_scope.h"

#include "features/practice/screens/performances_hub_screen.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kRuns = 5;

// Takes a copy, so sorting leaves the caller's order alone. Five times give index 2, the third
// smallest; an empty vector would be read out of range.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Calls make once per pass and deletes the page it returns, so make must build a new one each
// time. The window needs its layout set beforehand. Building, laying out and painting the page all
// count towards the time.
double firstFrameMs(QWidget& window, const std::function<QWidget*()>& make)
{
    std::vector<double> times;
    // Pass -1 is the warm-up: it does the full work but its time is dropped, which keeps one-off
    // loading out of the median.
    for (int i = -1; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        QWidget* page = make();
        window.layout()->addWidget(page);
        page->show();
        // Delivers the pending show and layout events, so that the grab below paints a page
        // already laid out.
        QCoreApplication::processEvents();
        (void)window.grab(); // paints every widget of the window once
        if (i >= 0)
            times.push_back(timer.nsecsElapsed() / 1e6);
        // Comes after the clock is read, so teardown is not counted. Deletion also takes the page
        // out of the layout, leaving the whole window to the next one.
        delete page;
        QCoreApplication::processEvents();
    }
    return median(times);
}

RecordList<PerformanceProject> generateDemos(int count)
{
    std::mt19937 random(7);
    const QStringList words{QStringLiteral("Night"), QStringLiteral("Drive"), QStringLiteral("Harbour"),
        QStringLiteral("Lights"), QStringLiteral("Slow"), QStringLiteral("River"), QStringLiteral("Paper"),
        QStringLiteral("Moon"), QStringLiteral("Static"), QStringLiteral("Gold")};
    RecordList<PerformanceProject> demos;
    for (int i = 0; i < count; ++i) {
        auto demo = std::make_shared<PerformanceProject>();
        // Ten words make just 100 pairs, so the index at the end is what keeps the titles
        // distinct.
        demo->title = words[random() % words.size()] + QLatin1Char(' ') + words[random() % words.size()]
            + QStringLiteral(" %1").arg(i);
        demo->artist = i % 3 == 0 ? QStringLiteral("The Roads") : QString();
        // With the artist on every third demo, this yields all four mixes: demo 0 has an artist
        // and is finished, 1 neither, 3 only the artist, 4 only finished.
        demo->finished = i % 4 == 0;
        const int layers = 1 + int(random() % 3);
        for (int l = 0; l < layers; ++l) {
            auto track = std::make_shared<DemoTrack>();
            track->name = QStringLiteral("Layer %1").arg(l + 1);
            track->fileName = QStringLiteral("absent-%1-%2.wav").arg(i).arg(l);
            track->durationMs = 20'000 + qint64(random() % 160'000);
            demo->tracks << track;
        }
        demo->createdAt = LocalDateTime::fromMillisecondsSinceEpoch(1'700'000'000'000 + qint64(i) * 60'000);
        demo->updatedAt = demo->createdAt;
        demos << demo;
    }
    return demos;
}

QCoro::Task<int> run()
{
    try {
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.show();
        // Overwritten for each count, so the closing line reports the ratio at 10,000 demos.
        double last = 0;
        for (int count : {2000, 10000}) {
            // A new folder for each count keeps the two libraries apart. Declared before the
            // scope, it is removed only after the stores that use it are gone.
            QTemporaryDir dir;
            if (!dir.isValid())
                throw std::runtime_error("cannot make a temporary folder");
            BenchStudioScope scope(dir.path());
            co_await scope.projectStore.saveAll(generateDemos(count));
            co_await scope.performanceController.load();
            const RecordList<PerformanceProject> demos = scope.performanceController.projects();
            const double hub = firstFrameMs(window, [&scope]() -> QWidget* {
                return new PerformancesHubScreen(scope, {}, []() -> QCoro::Task<> { co_return; });
            });
            const double list = firstFrameMs(window, [&demos]() -> QWidget* {
                auto* bare = new QListWidget;
                for (const auto& d : demos)
                    bare->addItem(d->title);
                return bare;
            });
            last = hub / list;
            std::printf("studio-hub %d demos: hub %.1f ms, bare list %.1f ms, ratio %.2f\n", count, hub, list, last);
            std::fflush(stdout);
        }
        std::printf("studio-hub: ratio %.2f (goal 3.0)\n", last);
        co_return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "studio-hub: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment wins.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    return QCoro::waitFor(run());
}
