// warmup-clock: the warm-up page's beat clock on the real clock, 240 beats at 160 BPM, while the UI
// thread stalls 0–20 ms (seeded) every 100 ms. Reference in the same event loop: a chain of
// one-shot 375 ms timers, each started from the previous callback. Prints both clocks' lateness at
// the last beat and their p99.
#include "core/preferences.h"
#include "features/voice/screens/voice_warmup_screen.h"
#include "features/voice/warmup_sound.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/motion.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kBeats = 240;
constexpr int kBpm = 160;
constexpr double kBeatMs = 60000.0 / kBpm;

// Silent sounds whose click marks when each beat ran.
class BeatRecorder final : public WarmupSound
{
public:
    explicit BeatRecorder(std::function<void()> onClick) : m_onClick(std::move(onClick)) {}
    QCoro::Task<> init() override { co_return; }
    QCoro::Task<> preloadNotes(std::set<int>) override { co_return; }
    void playNote(int) override {}
    void playChord(const std::vector<int>&, double) override {}
    void click() override { m_onClick(); }
    void stopNote() override {}
    void stopAll() override {}
    QCoro::Task<> dispose() override { co_return; }

private:
    std::function<void()> m_onClick;
};

struct Lateness {
    double last;
    double p50;
    double p99;
};

Lateness latenessOf(const std::vector<double>& at)
{
    std::vector<double> late;
    for (std::size_t k = 0; k < at.size(); ++k)
        late.push_back(at[k] - (at.front() + double(k) * kBeatMs));
    const double last = late.back();
    std::sort(late.begin(), late.end());
    return {last, late[late.size() / 2], late[std::size_t(double(late.size() - 1) * 0.99)]};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setReducedMotion(true);
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    NoToolLookup tools;
    InMemoryPreferences prefs;
    QElapsedTimer since;
    since.start();
    auto now = [&since] { return double(since.nsecsElapsed()) / 1e6; };

    std::vector<double> ours;
    std::vector<double> chain;
    QEventLoop loop;
    auto finishWhenDone = [&] {
        if (int(ours.size()) >= kBeats && int(chain.size()) >= kBeats)
            loop.quit();
    };
    auto* screen = new VoiceWarmupScreen(tools, prefs, std::make_unique<BeatRecorder>([&] {
        if (int(ours.size()) < kBeats)
            ours.push_back(now());
        finishWhenDone();
    }));
    screen->resize(1280, 720);
    screen->show();
    app.processEvents();
    if (!screen->isReady()) {
        std::fprintf(stderr, "the warm-up page did not get ready\n");
        return 2;
    }
    screen->setBpm(kBpm);

    // The UI thread's stalls: 0–20 ms every 100 ms, the same series every run.
    std::mt19937 random(36);
    std::uniform_int_distribution<int> stallMs(0, 20);
    QTimer stalls;
    stalls.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stalls, &QTimer::timeout, [&] {
        const double until = now() + stallMs(random);
        while (now() < until) {
        }
    });
    stalls.start(100);

    // The chain the beat grid replaces: each beat starts the next 375 ms timer.
    std::function<void()> chainBeat = [&] {
        chain.push_back(now());
        if (int(chain.size()) < kBeats)
            QTimer::singleShot(int(kBeatMs), Qt::PreciseTimer, chainBeat);
        finishWhenDone();
    };
    // Medium + 5-tone scale: 300 steps, more than the beats measured.
    screen->togglePlay();
    chainBeat();
    loop.exec();
    stalls.stop();
    delete screen;

    if (int(ours.size()) < kBeats) {
        std::fprintf(stderr, "the warm-up played %zu beats\n", ours.size());
        return 2;
    }
    const Lateness o = latenessOf(ours);
    const Lateness c = latenessOf(chain);
    std::printf("%-30s %14s %10s %10s\n", "lateness (ms)", "at last beat", "p50", "p99");
    std::printf("%-30s %14.2f %10.2f %10.2f\n", "warm-up beat grid", o.last, o.p50, o.p99);
    std::printf("%-30s %14.2f %10.2f %10.2f\n", "chained 375 ms timers", c.last, c.p50, c.p99);
    const double ratio = std::max(o.last, 0.0) / std::max(c.last, 1e-6);
    std::printf("warmup-clock: ratio %.3f (goal 0.05)\n", ratio);
    return ratio <= 0.05 ? 0 : 1;
}
