// The live practice page's frame budget: a demo of 400 lyric lines in sections at the stage font,
// the scroller at 24 px/s on a driven ticker and an input level every 50 ms, 600 frames of 16 ms
// in a 1280 × 720 offscreen window, each frame the tick and its repaint; against a bare
// QScrollArea holding a label of the same text scrolled by the same offsets. Prints p50 and p99
// of both (budget: p99 ≤ 8 ms) and the ratio of the mean frame times.

#include "studio_scope.h"

#include "features/metronome/metronome_engine.h"
#include "features/practice/screens/live_practice_controls.h"
#include "features/practice/screens/live_practice_screen.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/stage/frame_ticker.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/fake_playback_engine.h"
#include "platform/playback/media_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// At 16 ms a frame, 600 frames cover 9.6 s of driven time, so a 24 px/s scroll travels about 230
// px.
constexpr int kFrames = 600;
constexpr qint64 kFrameUs = 16'000;

// Frames on demand: the benchmark calls frame() where a display would.
class DrivenTicker final : public FrameTicker
{
public:
    void setCallback(Callback callback) override { m_callback = std::move(callback); }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    // The time passed in is the running total, not the step since the last frame. A call before
    // start() or without a callback does nothing, so a stopped ticker would leave the loop timing
    // a page that stands still.
    void frame(qint64 elapsedUs)
    {
        if (m_running && m_callback)
            m_callback(elapsedUs);
    }

private:
    Callback m_callback;
    bool m_running = false;
};

QString lyrics400()
{
    const QStringList sections{QStringLiteral("Verse"), QStringLiteral("Chorus"), QStringLiteral("Bridge")};
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        // Each eighth line opens a section and the names rotate: i = 0, 8, 16 give Verse, Chorus,
        // Bridge, and i = 24 is Verse again. The 50 headers come on top of the 400 lyric lines.
        if (i % 8 == 0)
            lines << QStringLiteral("[%1]").arg(sections[(i / 8) % sections.size()]);
        lines << QStringLiteral("[G]Line %1 of the [C]road that [D]runs along the [Em]river").arg(i + 1);
    }
    return lines.join(QLatin1Char('\n'));
}

struct Stats {
    double p50, p99, mean;
};

// Takes a copy, so sorting leaves the caller's frame order alone. The vector must not be empty.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    // For 600 samples p50 is index 300, the upper of the two middle values, and p99 is ceil(594) -
    // 1 = index 593, which leaves six slower frames above it.
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.99)) - 1)], mean};
}

QCoro::Task<int> run()
{
    try {
        QWidget window;
        window.resize(1280, 720);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.show();

        QTemporaryDir dir;
        BenchStudioScope scope(dir.path());
        co_await scope.performanceController.load();
        const QString text = lyrics400();
        QCoro::Task<ProjectPtr> creating = scope.performanceController.createProject(QStringLiteral("Night Drive"), text);
        ProjectPtr project = co_await std::move(creating);
        project->bpm = 120;

        auto playback = std::make_shared<FakePlaybackEngine>();
        DrivenTicker* ticker = nullptr;
        LivePracticeParts parts;
        parts.metronomeEngine = std::make_unique<MetronomeEngine>(playback);
        parts.player = std::make_unique<MediaPlayer>(playback, Clock::instance(), MediaPlayer::EngineStart::ByCaller);
        // The page receives ownership of the ticker; the local pointer only borrows it to drive
        // frames and is dead once the page is deleted.
        parts.ticker = [&ticker]() {
            auto made = std::make_unique<DrivenTicker>();
            ticker = made.get();
            return made;
        };
        auto* page = new LivePracticeScreen(scope, project->id, std::move(parts));
        layout->addWidget(page);
        page->show();
        // Pending events and a full grab come first, so that first layout and first paint stay out
        // of the timed frames.
        QCoreApplication::processEvents();
        (void)window.grab();
        auto* meter = page->findChild<LiveInputMeter*>();
        auto* area = page->findChild<QScrollArea*>(QStringLiteral("livePractice.lyrics"));
        if (!meter || !area || !ticker)
            throw std::runtime_error("the live page is missing its meter, lyrics or ticker");
        page->scroller().play();

        std::vector<double> ours;
        std::vector<int> offsets;
        // Counting from 1 makes the first tick report 16 ms elapsed rather than zero.
        for (int f = 1; f <= kFrames; ++f) {
            QElapsedTimer timer;
            timer.start();
            ticker->frame(f * kFrameUs);
            // True when the frame crosses a 50 ms boundary: frame 4 (64 ms) is the first, frame 7
            // (112 ms) the next. The level swings between 0.3 and 0.9.
            if ((f * kFrameUs) / 50'000 != ((f - 1) * kFrameUs) / 50'000)
                meter->setLevel(0.3 + 0.6 * std::abs(std::sin(f * 0.07)));
            // repaint() paints before it returns, unlike update(), so the cost lands inside this
            // frame's timer.
            window.repaint();
            ours.push_back(timer.nsecsElapsed() / 1e6);
            // Read after the time is taken; the bare area replays these positions.
            offsets.push_back(area->verticalScrollBar()->value());
        }
        // Removing the page first leaves the bare area alone in the window's layout.
        delete page;
        QCoreApplication::processEvents();

        auto* bare = new QScrollArea;
        bare->setWidgetResizable(true);
        auto* label = new QLabel(text);
        // Plain text stops QLabel from probing the string for rich text.
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(int(scope.stage.fontSize()));
        label->setFont(font);
        label->setContentsMargins(20, 216, 20, 288);
        bare->setWidget(label);
        layout->addWidget(bare);
        bare->show();
        QCoreApplication::processEvents();
        (void)window.grab();
        std::vector<double> base;
        for (int f = 0; f < kFrames; ++f) {
            QElapsedTimer timer;
            timer.start();
            // The index runs from 0 here, so offsets[0] is the position after the page's frame 1.
            // A scroll bar clamps to its range, so the label must be tall enough to reach the last
            // offset.
            bare->verticalScrollBar()->setValue(offsets[f]);
            window.repaint();
            base.push_back(timer.nsecsElapsed() / 1e6);
        }
        delete bare;

        const Stats a = stats(ours);
        const Stats b = stats(base);
        // The last offset shows that the page really scrolled.
        std::printf("live-practice page: p50 %.2f ms, p99 %.2f ms, mean %.2f ms (budget p99 <= 8 ms), scrolled %d px\n",
            a.p50, a.p99, a.mean, offsets.back());
        std::printf("live-practice bare scroll area: p50 %.2f ms, p99 %.2f ms, mean %.2f ms\n", b.p50, b.p99, b.mean);
        std::printf("live-practice: ratio %.2f (goal 2.0)\n", a.mean / b.mean);
        co_return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live-practice: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this must come before it. A
    // value already set in the environment wins, which lets the run be watched on a real display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    // Runs the event loop until the coroutine ends; its result, 0 or 1 after an exception, becomes
    // the exit code.
    return QCoro::waitFor(run());
}
