// bench/strum-frame: the strumming trainer offscreen at 200 BPM on the system clock for 20 s; each
// playhead tick that moves the slot is timed to the end of the frame it paints (p50, p99). Beside
// it, a bare widget painting eight arrows with the same scale change, driven at the same pace.
// The last line compares the two p99s.

#include "core/assets.h"
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/strumming_screen.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "platform/playback/fake_playback_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Times from a mark to the end of the next paint of the watched widget.
class FrameTimer : public QObject
{
public:
    explicit FrameTimer(QWidget* watched) { watched->installEventFilter(this); }
    void mark() { m_mark = Steady::now(); }
    std::vector<double> frames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside || !m_mark)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        frames.push_back(std::chrono::duration<double, std::milli>(Steady::now() - *m_mark).count());
        m_mark.reset();
        return true;
    }

private:
    std::optional<Steady::time_point> m_mark;
    bool m_inside = false;
};

// Eight arrows, the current one scaled by 1.35 over 90 ms.
class BareArrows : public QWidget
{
public:
    int slot = -1;
    double grow = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cell = width() / 8.0;
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(cell * (i + 0.5), height() * 0.4);
            const double s = i == slot ? 1.0 + 0.35 * grow : 1.0;
            p.scale(s, s);
            paintIcon(p, QRectF(-20, -20, 40, 40), i % 2 ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"),
                40, i == slot ? Qt::blue : Qt::black);
            p.restore();
        }
    }
};

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(STRUM_FRAME_ASSETS));
    setReducedMotion(false);
    loadThemeFonts();
    loadIconFont();
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;

    NoToolLookup tools;
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new StrummingScreen(tools, std::make_unique<MetronomeEngine>(std::make_shared<FakePlaybackEngine>()));
    layout->addWidget(screen);
    window.show();
    QCoreApplication::processEvents();
    screen->setBpm(200);
    QWidget* strip = screen->findChild<QWidget*>(QStringLiteral("strumming.slots"));
    FrameTimer strumFrames(strip);
    QObject::connect(screen, &StrummingScreen::slotChanged, screen, [&strumFrames] { strumFrames.mark(); });
    QCoro::Task<> starting = screen->toggle();
    runFor(seconds * 1000);
    QCoro::Task<> stopping = screen->toggle();
    window.hide();

    QWidget bareWindow;
    bareWindow.resize(1280, 720);
    auto* bare = new BareArrows;
    auto* bareLayout = new QVBoxLayout(&bareWindow);
    bareLayout->addWidget(bare);
    bareWindow.show();
    FrameTimer bareFrames(bare);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    const Steady::time_point start = Steady::now();
    QObject::connect(&tick, &QTimer::timeout, bare, [&] {
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        const int slot = StrummingScreen::slotAt(ms, 200);
        if (slot != bare->slot) {
            bare->slot = slot;
            bareFrames.mark();
            animate(bare, 90, QEasingCurve::OutCubic, [bare](double t) {
                bare->grow = t;
                bare->update();
            });
        }
    });
    tick.start(16);
    runFor(seconds * 1000);
    tick.stop();

    const double p50 = percentile(strumFrames.frames, 0.5), p99 = percentile(strumFrames.frames, 0.99);
    const double bare50 = percentile(bareFrames.frames, 0.5), bare99 = percentile(bareFrames.frames, 0.99);
    std::printf("strumming: %zu frames, tick to frame p50 %.2f ms p99 %.2f ms (budget 4)\n", strumFrames.frames.size(), p50, p99);
    std::printf("bare arrows: %zu frames, p50 %.2f ms p99 %.2f ms\n", bareFrames.frames.size(), bare50, bare99);
    // Within the budget, or, on a machine too busy for anyone to keep it, within 1.2x of what the
    // bare widget managed in the same run.
    const double allowed = std::max(4.0, 1.2 * bare99);
    std::printf("strum-frame: ratio %.2f (goal 1.0)\n", p99 / allowed);
    return 0;
}
