// voice-poll: the frame budget of the listening voice pages. The vocal range finder (listening
// for the highest note) and hum capture (listening) run offscreen at 1280 × 720 on a manual clock,
// fed a changing pitch every 23.2 ms; for 1,000 polls each poll's work plus a forced repaint of
// the page is timed. Reference in the same run: a bare QLabel showing the same note names in the
// same very large font, set and repainted at the same cadence.
#include "core/assets.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "core/soundfont/soundfont_engine.h"
#include "core/tone/tone_synthesis.h"
#include "features/voice/screens/hum_capture_screen.h"
#include "features/voice/screens/vocal_range_screen.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_fonts.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"
#include "platform/fakes/fake_sharing.h"
#include "platform/playback/fake_playback_engine.h"
#include "services/tone/tone_player.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPolls = 1000;
constexpr double kFrameMs = 23.2;

class ScriptedSource final : public PitchSource
{
public:
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> teardown() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
    void sing(double hz) { emit frames(TunerFrame{PitchResult{hz, 0.95}, 0.3}); }
};

double hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// The sung pitch of frame f: a melody whose notes last about seven polls, wobbling a little.
double pitchAt(int f) { return 60 + (f / 12) % 12 + 0.2 * std::sin(f * 0.7); }

double p99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::size_t(double(v.size() - 1) * 0.99)];
}

// Delivers the frames due before each poll, then times the poll and a forced repaint; right after
// it, the reference label shows the same note and is repainted, so both see the same machine.
std::vector<double> drive(QApplication& app, ManualClock& clock, ScriptedSource* source, QWidget* page, int& frame,
    QLabel& label, std::vector<double>& labelTimes)
{
    std::vector<double> times;
    double nextFrameAt = clock.monotonicMicroseconds() / 1000.0;
    for (int poll = 0; poll < kPolls; ++poll) {
        const double pollAt = clock.monotonicMicroseconds() / 1000.0 + 40;
        while (nextFrameAt <= pollAt) {
            source->sing(hz(pitchAt(frame++)));
            nextFrameAt += kFrameMs;
        }
        QElapsedTimer timer;
        timer.start();
        clock.advance(40);
        page->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QElapsedTimer reference;
        reference.start();
        label.setText(QString::fromStdString(midiName(int(std::lround(pitchAt(frame - 1))))));
        label.repaint();
        labelTimes.push_back(double(reference.nsecsElapsed()) / 1e6);
        app.sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAssetRoot(QStringLiteral(MELVARRA_ASSET_ROOT));
    setReducedMotion(true);
    loadThemeFonts();
    loadIconFont();
    ManualClock clock;
    Clock::setInstance(&clock);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    NoToolLookup tools;
    InMemoryPreferences prefs;
    AppRoutes routes;
    auto sharing = std::make_shared<FakeSharing>();
    auto playback = std::make_shared<FakePlaybackEngine>();
    SoundFontEngine soundFont(QStringLiteral("/nonexistent/none.sf2"));

    // The reference: the same names, in the same font, set and repainted at the same cadence.
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignCenter);
    QFont big = uiTheme().text.displayLarge.font();
    big.setWeight(QFont::ExtraBold);
    label.setFont(big);
    label.resize(1280, 720);
    label.show();
    std::vector<double> labelTimes;

    // The range finder with its lowest note locked, listening for the highest.
    ScriptedSource* rangeSource = nullptr;
    auto* range = new VocalRangeScreen(tools, prefs, [&] {
        auto s = std::make_unique<ScriptedSource>();
        rangeSource = s.get();
        return s;
    });
    range->resize(1280, 720);
    range->show();
    app.processEvents();
    range->findChild<QAbstractButton*>(QStringLiteral("vocalRange.start"))->click();
    for (int i = 0; i < VocalRangeTracker::kLockPolls + 1; ++i) {
        rangeSource->sing(110);
        clock.advance(40);
    }
    app.processEvents();
    if (range->tracker().phase() != VocalRangeTracker::Phase::high) {
        std::fprintf(stderr, "the range finder did not reach its second phase\n");
        return 2;
    }
    // A new pitch every frame of a changing melody never holds long enough to lock.
    int frame = 0;
    const std::vector<double> rangeTimes = drive(app, clock, rangeSource, range, frame, label, labelTimes);
    if (range->tracker().phase() != VocalRangeTracker::Phase::high) {
        std::fprintf(stderr, "the range finder locked during the run\n");
        return 2;
    }
    delete range;

    ScriptedSource* humSource = nullptr;
    auto* hum = new HumCaptureScreen(tools, routes, sharing,
        [&] {
            auto s = std::make_unique<ScriptedSource>();
            humSource = s.get();
            return s;
        },
        std::make_unique<TonePlayer>(ToneVoice::piano, playback, soundFont));
    hum->resize(1280, 720);
    hum->show();
    app.processEvents();
    hum->toggleListening();
    frame = 0;
    const std::vector<double> humTimes = drive(app, clock, humSource, hum, frame, label, labelTimes);
    const std::size_t captured = hum->tracker().notes().size();
    delete hum;

    const double rangeP99 = p99(rangeTimes);
    const double humP99 = p99(humTimes);
    const double labelP99 = p99(labelTimes);
    const double ours = std::max(rangeP99, humP99);
    std::printf("%-34s %8s\n", "poll + repaint (ms)", "p99");
    std::printf("%-34s %8.3f\n", "vocal range, listening (high)", rangeP99);
    std::printf("%-34s %8.3f  (%zu notes captured)\n", "hum capture, listening", humP99, captured);
    std::printf("%-34s %8.3f\n", "bare QLabel reference", labelP99);
    std::printf("budget: p99 <= 8 ms (a fifth of the 40 ms poll): %s\n", ours <= 8.0 ? "met" : "MISSED");
    const double ratio = ours / std::max(labelP99, 1e-6);
    std::printf("voice-poll: ratio %.2f (goal 3.0)\n", ratio);
    Clock::setInstance(nullptr);
    return ours <= 8.0 ? 0 : 1;
}
