// tuner-frames: the real tuner page, offscreen at 1280 × 720, fed scripted readings every 40 ms of a
// fake clock (2 s of E4 25 cents sharp so the strobe drifts, 2 s in tune, 2 s of silence) and
// driven at 60 frames per fake second through a manual frame ticker. Per frame: deliver the due
// readings, run the ticker, and let the window paint what changed (Qt's own frame: a repaint()
// of the whole card would repaint a still band as well); the strobe and lane paints are
// counted. Reference in the same run: a bare widget of the card's size painting the same
// primitives every frame. Exit 1 when our p99 exceeds 4 ms or the band paints in a frame of the
// in-tune or silent stretch after the stretch's first frame.
#include "core/clock.h"
#include "core/preferences.h"
#include "data/image_storage.h"
#include "features/setlist/stage/frame_ticker.h"
#include "features/tuner/screens/cents_lane.h"
#include "features/tuner/screens/strobe_band.h"
#include "features/tuner/screens/tuner_screen.h"
#include "features/tuner/screens/tuner_view.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A ticker without a timer of its own: frames come only from calls to frame(), so the caller
// decides when time moves.
class ManualTicker final : public FrameTicker
{
public:
    void setCallback(Callback c) override { m_callback = std::move(c); }
    // -1 means that no frame has come since the start. Starting again makes the callback's time
    // begin at zero once more.
    void start() override { m_running = true; m_startUs = -1; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    void frame(qint64 nowUs)
    {
        if (!m_running || !m_callback)
            return;
        // The first frame after a start is time zero. With frames at 17000 and 33000 µs, the
        // callback gets 0 and then 16000.
        if (m_startUs < 0)
            m_startUs = nowUs;
        m_callback(nowUs - m_startUs);
    }

private:
    Callback m_callback;
    bool m_running = false;
    qint64 m_startUs = -1;
};

// An engine without audio: its tasks finish at once with empty answers, and readings come only
// from push(), which emits them as the base class does.
class ScriptedEngine final : public TunerAudioEngine
{
public:
    TunerCapabilities capabilities() const override { return {}; }
    QCoro::Task<void> start(TunerEngineConfig, std::optional<QString>) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> updateConfiguration(TunerEngineConfig) override { co_return; }
    QCoro::Task<void> selectInputDevice(std::optional<QString>) override { co_return; }
    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override { co_return QList<AudioInputDevice>{}; }
    // Grants permission at once, so the page is not held up by a prompt.
    QCoro::Task<bool> ensurePermission() override { co_return true; }
    QCoro::Task<void> dispose() override { co_return; }
    void push(const TunerReadingData& r) { emitReading(r); }
};

// Knows no tools, so lookups give nothing and the open calls return straight away.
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
    // The theme controller is built from the preferences, so prefs has to stay declared before
    // theme; members are built in the order of their declaration, not of this list.
    Scope(const QString& dir) : prefs(dir + "/prefs.json"), theme(prefs), images(dir) {}
    // The interface has const getters that return mutable references. The cast is valid because
    // the scope itself is not a const object.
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

// The same primitives as the card, painted every frame.
class ReferenceCard final : public QWidget
{
public:
    double phase = 0.0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF band(20, 200, width() - 40, 58);
        for (int row = 0; row < 3; ++row) {
            // The rows have periods of 36, 18 and 12 pixels. One full turn of the phase moves them
            // by one, two and four of their periods, that is 36, 36 and 48 pixels.
            const double period = 36.0 / (row + 1);
            const double offset = std::fmod(phase * (1 << row) / (2 * M_PI) * period, period);
            p.setBrush(QColor(220, 120, 60));
            // Starting one period left of the band leaves no gap at the left edge, since the
            // offset is always below one period for the rising phase used here.
            for (double x = band.left() - period + offset; x < band.right(); x += period)
                p.drawRoundedRect(QRectF(x, band.top() + 4 + row * 18, period * 0.55, 12), 4, 4);
        }
        QPen tick(QColor(120, 120, 120), 1.6, Qt::SolidLine, Qt::RoundCap);
        p.setPen(tick);
        // 21 ticks, of which every fifth, counted from 0, is longer.
        for (int i = 0; i <= 20; ++i) {
            const double x = 34 + i * (width() - 68) / 20.0;
            p.drawLine(QPointF(x, 150), QPointF(x, 150 - (i % 5 == 0 ? 18 : 10)));
        }
        p.setPen(QPen(QColor(220, 60, 60), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(width() / 2.0 + 40, 118), QPointF(width() / 2.0 + 40, 150));
        QPainterPath tri;
        tri.moveTo(width() / 2.0 + 40, 106);
        tri.lineTo(width() / 2.0 + 46, 117);
        tri.lineTo(width() / 2.0 + 34, 117);
        tri.closeSubpath();
        p.fillPath(tri, QColor(220, 60, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(34, 197, 94));
        p.drawRoundedRect(QRectF(20, height() - 12, (width() - 40) * 0.7, 6), 3, 3);
    }
};

struct Stats {
    double p50, p99, max;
};

// Picks the nearest rank without interpolating. With 360 frames, p50 is index 180 and p99 is index
// 355, so four slower frames may lie above p99. The list must not be empty, as size() - 1 would
// wrap round.
Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * (v.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99), v.back()};
}

TunerReadingData reading(int phaseFrame, double cents, bool inTune)
{
    TunerReadingData r;
    r.midiNote = 64;
    r.octave = 4;
    r.referenceHz = 329.6276;
    r.frequencyHz = r.referenceHz * std::pow(2.0, cents / 1200.0);
    r.cents = cents;
    r.clarity = 0.99;
    r.level = 0.25;
    // The phase the pitch error has built up by this reading, at 0.04 s per reading. At 25 cents
    // the error is about 4.79 Hz, or 0.19 turns per reading; at 1 cent it is about 0.19 Hz, or
    // 0.008 turns, so the phase still creeps a little during the in-tune stretch.
    r.strobePhase = std::fmod(phaseFrame * 0.04 * (r.frequencyHz - r.referenceHz) * 2 * M_PI, 2 * M_PI);
    r.signalState = inTune ? TunerSignalState::inTune : TunerSignalState::tracking;
    return r;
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
    // The engine is moved into the screen's parts, so this plain pointer is kept for pushing
    // readings. It must not be used after the screen is deleted.
    ScriptedEngine* scripted = engine.get();
    ManualTicker* ticker = nullptr;
    TunerScreenParts parts;
    parts.engine = std::move(engine);
    // The page calls this to make its ticker, and the pointer is noted on the way. It stays null
    // until then, and the frame loop relies on it being set.
    parts.strobeTicker = [&ticker]() {
        auto t = std::make_unique<ManualTicker>();
        ticker = t.get();
        return t;
    };
    auto* screen = new TunerScreen(scope, std::move(parts));
    screen->resize(1280, 720);
    screen->show();
    // Handles the events of showing the page here, before the first timed frame.
    app.processEvents();

    QWidget* card = screen->view()->card();
    StrobeBand* band = screen->view()->strobe();
    CentsLane* lane = screen->view()->lane();

    // 6 s at 60 frames a second; a reading every 40 ms.
    std::vector<double> ours;
    int bandPaintsWhenStill = 0;
    int lanePaints = 0;
    qint64 nextReadingMs = 0;
    int readingIndex = 0;
    const int frames = 360;
    int previousStretch = -1;
    qint64 clockMs = 0;
    for (int f = 0; f < frames; ++f) {
        // Computed from the frame number each time, so rounding does not add up: 0, 17, 33, 50 ms
        // and so on, ending at 5983.
        const qint64 nowMs = qint64(std::llround(f * 1000.0 / 60.0));
        const int stretch = int(nowMs / 2000);
        // The clock moves by the difference to the last frame, before the timer starts, so this
        // work is not measured.
        clock.advance(nowMs - clockMs);
        clockMs = nowMs;
        const int bandBefore = band->paintCount();
        const int laneBefore = lane->paintCount();
        QElapsedTimer timer;
        timer.start();
        // Delivers what has fallen due: the reading for 40 ms goes out in the frame at 50 ms. The
        // script is chosen by the reading's own time, so each stretch gets exactly 50 readings.
        while (nextReadingMs <= nowMs) {
            const int s = int(nextReadingMs / 2000);
            if (s == 0)
                scripted->push(reading(readingIndex, 25.0, false));
            else if (s == 1)
                scripted->push(reading(readingIndex, 1.0, true));
            else {
                TunerReadingData silent;
                silent.level = 0.002;
                scripted->push(silent);
            }
            ++readingIndex;
            nextReadingMs += 40;
        }
        // Events queued by the reading are handled before the tick, so the ticker's callback sees
        // their effect in the same frame.
        app.sendPostedEvents();
        ticker->frame(nowMs * 1000);
        // The frame: Qt paints what asked for it (a full repaint() would repaint a still band too).
        app.processEvents();
        ours.push_back(timer.nsecsElapsed() / 1e6);
        lanePaints += lane->paintCount() - laneBefore;
        // The first stretch is left out because the strobe drifts there. The first frame of each
        // later stretch is left out because the change itself may need a paint, which leaves 119
        // checked frames in each.
        if (stretch >= 1 && stretch == previousStretch)
            bandPaintsWhenStill += band->paintCount() - bandBefore;
        previousStretch = stretch;
    }

    ReferenceCard reference;
    reference.resize(card->size());
    reference.show();
    // The first paint after showing happens here and is not timed.
    app.processEvents();
    std::vector<double> theirs;
    for (int f = 0; f < frames; ++f) {
        QElapsedTimer timer;
        timer.start();
        reference.phase += 0.1;
        // repaint() paints before it returns, so the timer catches the whole paint; update() would
        // only queue it.
        reference.repaint();
        theirs.push_back(timer.nsecsElapsed() / 1e6);
    }

    const Stats o = stats(ours);
    const Stats r = stats(theirs);
    std::printf("%-22s %8s %8s %8s\n", "frame time (ms)", "p50", "p99", "max");
    std::printf("%-22s %8.3f %8.3f %8.3f\n", "tuner page", o.p50, o.p99, o.max);
    std::printf("%-22s %8.3f %8.3f %8.3f\n", "bare card reference", r.p50, r.p99, r.max);
    // The strobe figure is the widget's whole count, including paints before the loop; the lane
    // figure adds up only those within the frames.
    std::printf("card %dx%d; strobe paints %d, lane paints %d over %d frames; strobe paints while still: %d\n",
        card->width(), card->height(), band->paintCount(), lanePaints, frames, bandPaintsWhenStill);
    // The lower bound avoids a division by zero.
    const double ratio = o.p99 / std::max(r.p99, 1e-6);
    std::printf("tuner-frames: ratio %.2f (goal 2.0)\n", ratio);
    // Deleted while the scope it was built with and the clock are still alive.
    delete screen;
    Clock::setInstance(nullptr);
    // The ratio is only printed; the exit code depends on the fixed limit and the still paints.
    return (o.p99 > 4.0 || bandPaintsWhenStill > 0) ? 1 : 0;
}
