// The studio timeline's paint budget: a 10-minute demo of 8 layers of 10 minutes at offset 0, their
// shapes of 4,000 seeded peaks primed into the shape cache (drawing is measured, not extraction),
// in a 1280 × 720 window (1,178-px viewport, 9,424-px lanes, 6,000 columns a lane). Ours: a full
// paint of the timeline into an image (median of 20), and 300 mixer ticks of 33 ms with their
// repaints (p99, and how many times the lanes were drawn again: the budget is none). Reference in
// the same run: a bare QPainter filling the same 8 × 4,000 peaks as mirror envelopes at 6,000
// columns into an image of the same size.

#include "studio_scope.h"

#include "features/practice/jobs/wave_thumb.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/studio_transport.h"
#include "features/practice/screens/studio/timeline_lanes.h"
#include "features/practice/screens/studio/track_timeline.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/audio_mixer.h"
#include "services/audio_recorder_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kLayers = 8;
// Spread over kLengthMs, each peak stands for 150 ms.
constexpr int kPeaks = 4000;
constexpr qint64 kLengthMs = 600'000;

// Picks the sorted value at index p × n, rounded down and capped at the last one. For 20 values,
// 0.5 gives index 10, the upper of the two middle values; for 300, 0.99 gives index 297, the third
// largest. The vector must not be empty.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The same seed gives the same peaks on each run, all at least 0.05 and so never silent.
std::vector<double> seededPeaks(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.05, 1.0);
    std::vector<double> peaks(kPeaks);
    for (double& v : peaks)
        v = level(random);
    return peaks;
}

// The same envelopes drawn the plainest way.
double referencePaint(const std::vector<std::vector<double>>& shapes, const QSize& size, double width)
{
    // Allocated before the timer starts, as in the timeline's own loop, so neither side pays for
    // its image.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (std::size_t lane = 0; lane < shapes.size(); ++lane) {
        const auto& peaks = shapes[lane];
        const int columns = 6000;
        const double top = 22 + double(lane) * 25;
        QPainterPath path;
        path.moveTo(0, top + 10);
        std::vector<double> hs(columns);
        for (int i = 0; i < columns; ++i) {
            // Takes one peak per column without blending. With 4,000 peaks on 6,000 columns,
            // columns 0 and 1 share peak 0, column 2 takes peak 1, and column 5999 takes peak
            // 3999, the last.
            const int j = int(std::size_t(i) * peaks.size() / columns);
            // Half the envelope's height, at most 9 px. The quietest seeded peak gives 0.45 px, so
            // the 0.35 floor does not come into play with these shapes.
            hs[std::size_t(i)] = std::max(0.35, peaks[std::size_t(j)] * 9);
            path.lineTo((i + 0.5) * width / columns, top + 10 - hs[std::size_t(i)]);
        }
        // Walks back from right to left along the lower edge with the heights kept from the first
        // pass, so both edges form one closed outline filled in a single call.
        for (int i = columns - 1; i >= 0; --i)
            path.lineTo((i + 0.5) * width / columns, top + 10 + hs[std::size_t(i)]);
        path.closeSubpath();
        p.setBrush(QColor(0x4E, 0x50, 0xBC));
        p.drawPath(path);
    }
    // Ends painting before the clock is read, so whatever the painter finishes here is counted.
    p.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

QCoro::Task<int> run()
{
    QTemporaryDir dir;
    BenchStudioScope scope(dir.path());
    QCoro::Task<> loading = scope.performanceController.load();
    co_await std::move(loading);
    auto project = std::make_shared<PerformanceProject>();
    project->title = QStringLiteral("Long demo");
    std::vector<std::vector<double>> shapes;
    for (int i = 0; i < kLayers; ++i) {
        auto track = std::make_shared<DemoTrack>();
        track->name = QStringLiteral("Layer %1").arg(i + 1);
        track->fileName = QStringLiteral("layer-%1.wav").arg(i);
        track->durationMs = kLengthMs;
        project->tracks << track;
        QCoro::Task<QString> resolving = scope.audio.resolve(track->fileName);
        const QString path = co_await std::move(resolving);
        // Seeds 1 to 8 make each lane different. The copy kept in shapes is what referencePaint
        // draws, so both sides work from the same peaks.
        shapes.push_back(seededPeaks(unsigned(i + 1)));
        primeTrackShapeForBench(path, TrackShape{shapes.back()});
        QFile touch(path); // the loader looks for the file before it asks the cache
        // An empty file is enough, since the peaks come from the primed cache; it closes when
        // touch goes out of scope at the end of the pass.
        touch.open(QIODevice::WriteOnly);
    }

    DemoMixerPlatform mixerPlatform = DemoMixerPlatform::processWide();
    // The engine and its starter are replaced in this local copy before makeMixer captures it by
    // value below; a change made after that capture would not reach the mixer.
    mixerPlatform.engine = std::make_shared<AudioMixer>();
    mixerPlatform.ensureEngine = []() -> QCoro::Task<> { co_return; };
    StudioPlatform platform;
    platform.makeRecorder = [&scope](Preferences& prefs) { return std::make_unique<AudioRecorderService>(scope.microphone, prefs); };
    platform.makeMixer = [mixerPlatform] { return new DemoMixer(mixerPlatform); };
    platform.currentRoute = []() -> QCoro::Task<QString> { co_return QStringLiteral("default"); };
    platform.clock = &Clock::instance();

    QWidget window;
    window.resize(1280, 720);
    StudioTransport transport;
    auto* state = new DemoStudioState(scope, project, transport, platform, &window);
    state->setView(&window);
    auto* timeline = new TrackTimeline(*state, [](qint64) {}, &window);
    timeline->setGeometry(0, 0, 1280, 300);
    window.show();
    // Shapes are delivered through the event loop, so it has to be run by hand here. The limit is
    // 2,000 passes of up to 5 ms, about 10 s; a pass with nothing pending returns sooner.
    for (int spin = 0; spin < 2000 && timeline->shapes().size() < kLayers; ++spin)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Timing fewer than eight lanes would flatter the result, so the run stops instead; the
    // exception passes through waitFor to main, which returns 1.
    if (timeline->shapes().size() < kLayers)
        throw std::runtime_error("the shapes never arrived");
    auto* lanes = timeline->findChild<TimelineLanes*>();
    const QSize imageSize = timeline->size();

    std::vector<double> full;
    for (int i = 0; i < 20; ++i) {
        // Discards the kept picture of the lanes before each pass; otherwise later passes would
        // time its reuse rather than a full paint.
        lanes->invalidate();
        QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        timeline->render(&image);
        full.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::vector<double> reference;
    for (int i = 0; i < 20; ++i)
        reference.push_back(referencePaint(shapes, lanes->size(), double(lanes->width())));

    // The full paints above have already raised this counter, so only the difference after the
    // ticks counts.
    const int before = timeline->laneRepaints();
    std::vector<double> ticks;
    QImage frame(imageSize, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The argument grows with the loop, from 0 to 9,867 ms, so each tick moves on by 33 ms
        // however long the previous one took.
        state->m_mixer->externalTick(std::chrono::milliseconds(i * 33));
        // Runs the updates the tick has posted, so their cost falls within this tick's time.
        QCoreApplication::processEvents();
        // What a display would repaint: the lanes' kept picture under the moved playhead.
        timeline->render(&frame);
        ticks.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const int laneRepaints = timeline->laneRepaints() - before;

    const double ours = percentile(full, 0.5);
    const double bare = percentile(reference, 0.5);
    std::printf("studio-timeline full paint: median %.2f ms (lanes %d × %d px, %d layers)\n", ours, lanes->width(),
        lanes->height(), kLayers);
    std::printf("studio-timeline bare QPainter envelopes: median %.2f ms\n", bare);
    std::printf("studio-timeline ticks: p99 %.3f ms, lane repaints %d (budget p99 <= 4 ms, 0 repaints)\n",
        percentile(ticks, 0.99), laneRepaints);
    // The goal is only printed: the exit code stays 0 whatever the ratio.
    std::printf("studio-timeline: ratio %.2f (goal 1.5)\n", ours / bare);
    // Called while the scope, transport and window still exist; they are destroyed as the
    // coroutine body ends.
    state->dispose();
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    try {
        return QCoro::waitFor(run());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "studio-timeline: %s\n", e.what());
        return 1;
    }
}
