// metronome-frames: the real metronome page, offscreen at 1280 × 720, on a scripted engine sending
// snapshots every 33 ms of a fake clock at 120 BPM in 4/4, driven at 60 frames per fake second
// through a manual frame ticker: 10 s with the pendulum, then 10 s with the flash. Per frame:
// deliver the due snapshots, run the ticker, and let the window paint what changed; page rebuilds
// are counted. Reference in the same run: a bare widget of the dial's size painting the same
// primitives every frame. Exit 1 when our p99 exceeds 4 ms, the page rebuilds more than three times
// a second, or the pendulum paints while stopped.
#include "core/clock.h"
#include "core/preferences.h"
#include "data/image_storage.h"
#include "features/metronome/screens/beat_displays.h"
#include "features/metronome/screens/metronome_controls.h"
#include "features/metronome/screens/metronome_screen.h"
#include "features/setlist/stage/frame_ticker.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A frame source without a timer of its own: time passes only when main calls frame, which makes
// the frames repeatable and lets them be timed one by one.
class ManualTicker final : public FrameTicker
{
public:
    void setCallback(Callback c) override { m_callback = std::move(c); }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    void frame(qint64 nowUs)
    {
        // Frames sent while stopped are dropped, so the idle check in main reaches the callback
        // only if the page has left its ticker running.
        if (m_running && m_callback)
            m_callback(nowUs);
    }

private:
    Callback m_callback;
    bool m_running = false;
};

// Commands finish at once and change nothing. The page hears from this engine only through push,
// so the tempo and position it is told are those main writes into the snapshots.
class ScriptedEngine final : public MetronomeAudioEngine
{
public:
    MetronomeCapabilities capabilities() const override { return {true, true, false, true, true, true, true, true, false}; }
    QCoro::Task<void> start(MetronomeEngineConfig, std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> setTempo(double) override { co_return; }
    QCoro::Task<void> updateConfig(MetronomeEngineConfig) override { co_return; }
    QCoro::Task<void> selectOutputDevice(std::optional<QString>) override { co_return; }
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override { co_return QList<AudioOutputDevice>{}; }
    QCoro::Task<void> dispose() override { co_return; }
    void push(const MetronomeSnapshotData& s) { emitSnapshot(s); }
};

class Lookup final : public ToolLookup
{
public:
    std::optional<ToolInfo> toolById(const QString&) const override { return std::nullopt; }
    QWidget* toolGlyph(const QString&, int, const QColor&) const override { return nullptr; }
    QList<ToolInfo> allTools() const override { return {}; }
    QCoro::Task<> openTool(QWidget*, const QString&) const override { co_return; }
    QCoro::Task<> showToolSheet(QWidget*, const QString&) const override { co_return; }
    int toolsTriedCount(const Preferences&) const override { return 0; }
};

class Scope final : public PageScope
{
public:
    // prefs is declared before theme because theme is built from it; keep that order when adding
    // members.
    Scope(const QString& dir) : prefs(dir + "/prefs.json"), theme(prefs), images(dir) {}
    ThemeController& themeController() const override { return const_cast<ThemeController&>(theme); }
    Preferences& preferences() const override { return const_cast<Preferences&>(prefs); }
    ImageStorage& imageStorage() const override { return const_cast<ImageStorage&>(images); }
    std::shared_ptr<FileSelection> fileSelection() const override { return nullptr; }
    const ToolLookup& toolLookup() const override { return tools; }
    const AppRoutes& routes() const override { return appRoutes; }
    ShellControl* shell() const override { return nullptr; }

    Preferences prefs;
    ThemeController theme;
    ImageStorage images;
    Lookup tools;
    AppRoutes appRoutes;
};

// The same primitives as the dial, painted every frame.
class ReferenceDial final : public QWidget
{
public:
    // The angle is in radians from straight up, positive to the right. The flash runs from 0 to 1,
    // and paintEvent turns it into an opacity.
    double angle = 0.0;
    double flash = 0.0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF pivot(width() / 2.0, 70);
        const double length = 60;
        // Screen y grows downwards, hence the minus sign: angle 0 points up, and 0.42 at length 60
        // gives a tip about 24 px right of the pivot and 55 px above it.
        const auto towards = [](double a) { return QPointF(std::sin(a), -std::cos(a)); };
        QPolygonF arc;
        // 25 points from -0.42 to 0.42 with the middle one at 0, the same range main swings the
        // rod through.
        for (int i = 0; i <= 24; ++i)
            arc << pivot + length * towards(i / 24.0 * 0.84 - 0.42);
        p.setPen(QPen(QColor(150, 150, 150), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawPolyline(arc);
        p.setPen(QPen(QColor(80, 90, 200), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(pivot, pivot + length * towards(angle));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 90, 150));
        // The bob sits 72% of the way along the rod, 43.2 px from the pivot.
        p.drawEllipse(pivot + 0.72 * length * towards(angle), 7, 7);
        p.drawEllipse(pivot, 4.5, 4.5);
        p.drawEllipse(QPointF(30, 30), 11, 11);
        // Full flash gives alpha 190, half gives 95 and 0 is fully transparent, though the
        // rectangle is still drawn.
        p.setBrush(QColor(80, 90, 200, int(flash * 190)));
        p.drawRoundedRect(QRectF(20, 90, width() - 40, 64), 20, 20);
        p.setBrush(QColor(80, 90, 200));
        // The centres lie at -51, -17, 17 and 51 px from the middle, so the row of four is centred
        // at any width.
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(width() / 2.0 - 51 + i * 34, 180), 8, 8);
    }
};

struct Stats {
    double p50, p99, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Picks the nearest rank without interpolating and needs a non-empty list. For 1,200 frames
    // the median is index 600 and p99 is index 1187, which leaves 12 slower frames above it.
    const auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * (v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99), v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    ManualClock clock(*LocalDateTime::fromFields({.year = 2026, .month = 12, .day = 20, .hour = 12}));
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    QTemporaryDir dir;
    Scope scope(dir.path());

    auto engine = std::make_unique<ScriptedEngine>();
    // Ownership moves into the parts and on to the screen below, so this plain pointer is kept to
    // push snapshots. It does not own the engine.
    ScriptedEngine* scripted = engine.get();
    ManualTicker* ticker = nullptr;
    MetronomeScreenParts parts;
    parts.engine = std::move(engine);
    // The ticker is created when the page asks for it, and the pointer is noted on the way out.
    // The frame loops below use it unchecked, so the page must have called this by then.
    parts.pendulumTicker = [&ticker]() {
        auto t = std::make_unique<ManualTicker>();
        ticker = t.get();
        return t;
    };
    auto* screen = new MetronomeScreen(scope, std::move(parts));
    QWidget window;
    window.resize(1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new Navigator(&window);
    layout->addWidget(navigator);
    navigator->pushRoute(new Route(RouteKind::page, screen, QStringLiteral("metronome")));
    window.show();
    app.processEvents();
    // Matches the 120 BPM written into the snapshots and the 500 ms beat used to work out their
    // position.
    screen->setBpm(120);
    PendulumView* pendulum = screen->pendulum();

    // The pendulum may not paint while stopped.
    const int stoppedBefore = pendulum->paintCount();
    // About one second of frames before play is pressed. The paint count was read after the window
    // was first shown, so that first paint is not held against the pendulum.
    for (int f = 0; f < 60; ++f) {
        ticker->frame(f * 16'667);
        clock.advance(17);
        app.processEvents();
    }
    const int stoppedPaints = pendulum->paintCount() - stoppedBefore;

    // Playback starts through the page's own button, found by its object name, so renaming the
    // button breaks the benchmark.
    auto* play = screen->findChild<QWidget*>(QStringLiteral("metronomeScreen.play"));
    QTest::mouseClick(play, Qt::LeftButton, {}, play->rect().center());
    app.processEvents();

    std::vector<double> ours;
    int pendulumPaints = 0;
    const int rebuildsBefore = screen->rebuildCount();
    qint64 clockMs = 0;
    qint64 nextSnapshotMs = 0;
    const int frames = 1200;
    // Pendulum for the first 10 s, flash for the next.
    for (int f = 0; f < frames; ++f) {
        // The switch at frame 600, the 10 s mark, is made before the timer starts. Events it
        // leaves posted are still handled within that frame's time.
        if (f == 0 || f == 600)
            screen->setVisual(f == 0 ? MetronomeScreen::Visual::pendulum : MetronomeScreen::Visual::flash);
        // The time is worked out from the frame number and then rounded, so the error does not add
        // up: frames fall at 0, 17, 33 and 50 ms, and frame 600 at exactly 10,000.
        const qint64 nowMs = qint64(std::llround(f * 1000.0 / 60.0));
        clock.advance(nowMs - clockMs);
        clockMs = nowMs;
        QElapsedTimer timer;
        timer.start();
        // Sends the snapshots that have come due, stamped with their own time rather than the
        // frame's. At 33 ms apart, frame 0 sends one, frame 1 none and frame 2 the next.
        while (nextSnapshotMs <= nowMs) {
            // One beat lasts 500 ms at 120 BPM. The snapshot at 2,310 ms is 4.62 beats in, which
            // gives bar 1, beat 0 and phase 0.62, all counted from zero.
            const double beats = nextSnapshotMs / 500.0;
            MetronomeSnapshotData s;
            s.bar = int(beats / 4);
            s.beat = int(beats) % 4;
            s.phase = beats - std::floor(beats);
            s.bpm = 120;
            s.signal = MetronomeSignal::running;
            scripted->push(s);
            nextSnapshotMs += 33;
        }
        // Events posted by the snapshots are handled before the ticker runs, so the frame is drawn
        // from up-to-date state. The paint count is read after this, and so covers the ticker call
        // and the events that follow it.
        app.sendPostedEvents();
        const int before = pendulum->paintCount();
        // The ticker takes microseconds, on the same time line as the fake clock's milliseconds.
        ticker->frame(nowMs * 1000);
        app.processEvents();
        ours.push_back(timer.nsecsElapsed() / 1e6);
        pendulumPaints += pendulum->paintCount() - before;
    }
    // A pendulum that never painted would make the frames look fast, so this is also a condition
    // for exit status 0.
    const bool sawPendulum = pendulumPaints > 0;
    std::printf("visual at the end: %d (2 = flash), flash panel shown: %s\n", int(screen->visual()),
        screen->findChild<QWidget*>(QStringLiteral("metronome.flash"))->isVisible() ? "yes" : "no");
    // The rate is per fake second: 1,200 frames are 20 seconds, so the limit of three a second
    // allows 60 rebuilds.
    const double rebuildsPerSecond = (screen->rebuildCount() - rebuildsBefore) / (frames / 60.0);

    ReferenceDial reference;
    reference.resize(screen->dial()->size());
    reference.show();
    app.processEvents();
    std::vector<double> theirs;
    for (int f = 0; f < frames; ++f) {
        QElapsedTimer timer;
        timer.start();
        // A full swing takes 60 frames, or two beats: right end at frame 0, upright at 15, left
        // end at 30. The flash starts at 1 on the beat and has faded to 0.5 by frame 15.
        reference.angle = std::cos(f / 30.0 * M_PI) * 0.42;
        reference.flash = 1.0 - std::fmod(f / 30.0, 1.0);
        // Paints at once, so the timer holds the whole paint and no frame is merged with the next,
        // as update could do.
        reference.repaint();
        theirs.push_back(timer.nsecsElapsed() / 1e6);
    }

    const Stats o = stats(ours);
    const Stats r = stats(theirs);
    std::printf("%-22s %8s %8s %8s\n", "frame time (ms)", "p50", "p99", "max");
    std::printf("%-22s %8.3f %8.3f %8.3f\n", "metronome page", o.p50, o.p99, o.max);
    std::printf("%-22s %8.3f %8.3f %8.3f\n", "bare dial reference", r.p50, r.p99, r.max);
    std::printf("dial %dx%d; rebuilds per second %.2f; pendulum paints %d while running (%s), %d while stopped\n",
        screen->dial()->width(), screen->dial()->height(), rebuildsPerSecond, pendulumPaints,
        sawPendulum ? "shown" : "never shown", stoppedPaints);
    // The small floor keeps the division defined if the reference time is zero.
    const double ratio = o.p99 / std::max(r.p99, 1e-6);
    std::printf("metronome-frames: ratio %.2f (goal 2.0)\n", ratio);
    Clock::setInstance(nullptr);
    // The ratio is printed but does not affect the exit status, which rests on our own p99, the
    // rebuild rate and the two pendulum checks.
    return (o.p99 > 4.0 || rebuildsPerSecond > 3.0 || stoppedPaints > 0 || !sawPendulum) ? 1 : 0;
}
