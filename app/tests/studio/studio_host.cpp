/*
 * Puts a real DemoStudio on a page and drives it with fake players, a fake microphone and a manual
 * clock, while mixing and stem rendering run for real on worker threads. openStudio builds the
 * page from platform() or from a given platform, logs its transport changes and pushes it on the
 * navigator. runUntil then alternates between events, workers and the clock until a condition
 * holds. The platform's callbacks point back into the fixture, so the destructor has to take the
 * page down and let the workers finish before the members go.
 */
#include "studio_host.h"

#include "channel/local_messenger.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/mixer/mixer_files.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "platform/playback/media_player.h"
#include "services/audio_recorder_service.h"
#include "support/await.h"

#include <QThreadPool>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The value is copied into the task's frame when it is made.
QCoro::Task<QString> answerRoute(QString route)
{
    co_return route;
}

} // namespace

StudioHostPage::StudioHostPage(PracticeScope& scope, ProjectPtr project, StudioPlatform platform)
{
    setObjectName(QStringLiteral("studioHost"));
    // Made before the studio, which takes it by reference in its constructor.
    transport = new StudioTransport(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    studio = new DemoStudio(scope, std::move(project), *transport, std::move(platform), body);
    column->addWidget(studio);
    column->addStretch(1);
    // The scroll area takes ownership of body here; until then body has no parent.
    scroll->setWidget(body);
    layout->addWidget(scroll);
}

// Clears state kept outside the fixture, so that one test does not inherit it from the test before
// in the same process.
StudioHostTest::StudioHostTest()
{
    resetMixerSweepOnceForTest();
    tempFolder = QDir(home.path()).filePath(QStringLiteral("studiotmp"));
    QDir().mkpath(tempFolder);
    AudioRecorderService::resetProcessStateForTest();
}

// Popping the page does not delete it at once, so the clock moves up to 50 * 10 = 500 ms, stopping
// as soon as the QPointer host turns null. Workers and the sweep are waited for next, and the last
// settle delivers what they queued while the fixture's members still exist.
StudioHostTest::~StudioHostTest()
{
    if (host) {
        navigator->popUntilFirst();
        for (int i = 0; i < 50 && host; ++i) {
            clock.advance(10);
            settle();
        }
    }
    QThreadPool::globalInstance()->waitForDone();
    lastMixerSweepForTest().waitForFinished();
    settle();
}

StudioPlatform StudioHostTest::platform()
{
    DemoMixerPlatform m;
    m.engine = engine;
    m.ensureEngine = []() -> QCoro::Task<> { co_return; };
    // The mixer owns the player; players keeps only a raw pointer for the tests to look at, valid
    // no longer than the player itself.
    m.makePlayer = [this]() -> std::unique_ptr<MixPlayer> {
        auto made = std::make_unique<mixertest::FakeMixPlayer>(clock, playerCalls);
        players.push_back(made.get());
        return made;
    };
    m.clock = &clock;
    m.mixdown = [](MixJob job) { return mixTracksToWavAsync(std::move(job)); };
    m.renderStem = [](StemJob job) { return renderStemToWavAsync(std::move(job)); };
    m.tempFolder = [this] { return tempFolder; };
    m.holdWake = [](const QString&) {};
    m.releaseWake = [](const QString&) {};

    StudioPlatform p;
    p.makeRecorder = [this](Preferences& prefs) { return std::make_unique<AudioRecorderService>(microphone, prefs); };
    // Captures m by value, because the mixer is made after platform() has returned.
    p.makeMixer = [m] { return new DemoMixer(m); };
    p.loadNativeEngine = [] { return std::unique_ptr<NativeTakeEngine>(); };
    p.makeMediaPlayer = [this] { return std::make_unique<MediaPlayer>(engine, clock, MediaPlayer::EngineStart::ByCaller); };
    p.files = scope.files;
    // Only this mixdown is logged and can be made to fail; the mixer's own above always renders.
    // The job is copied into the log before it is moved on, and mixdownFails is read on each call,
    // so a test can set it after opening the studio.
    p.mixdown = [this](MixJob job) -> QFuture<QString> {
        exportJobs.push_back(job);
        if (mixdownFails)
            return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(std::runtime_error("disk full")));
        return mixTracksToWavAsync(std::move(job));
    };
    p.encoder = std::make_shared<LocalMessenger>();
    p.tempFolder = [this] { return tempFolder; };
    // Reads route at each call, so a test may change it while the studio is open. The coroutine is
    // a free function with its own copy, and so does not depend on this lambda staying alive.
    p.currentRoute = [this] { return answerRoute(route); };
    p.clock = &clock;
    return p;
}

void StudioHostTest::openStudio(const ProjectPtr& project, std::optional<StudioPlatform> given)
{
    auto* page = new StudioHostPage(scope, project, given ? std::move(*given) : platform());
    host = page;
    // With page as the context object the connection ends with the page. A transport named Bass is
    // logged as "rolling Bass" or "saving Bass", an empty one as "none".
    QObject::connect(page->transport, &StudioTransport::changed, page, [this, page] {
        const auto& value = page->transport->value();
        transportLog.push_back(value ? (value->saving ? QStringLiteral("saving ") : QStringLiteral("rolling ")) + value->name
                                     : QStringLiteral("none"));
    });
    auto* route = new Route(RouteKind::page, page, QStringLiteral("studioHost"));
    // The guard may outlive the studio; once the QPointer is null it lets the route go.
    QPointer<DemoStudio> studio = page->studio;
    route->setPopGuard([studio] { return !studio || studio->allowLeave(); });
    navigator->pushRoute(route);
    settle();
    runUntil([] { return true; });
}

ProjectPtr StudioHostTest::addWavDemo(const QString& title, const QList<qint64>& layerMs)
{
    ProjectPtr project = addDemo(title, layerMs, false);
    for (const auto& track : project->tracks) {
        // Multiplying before dividing keeps 44.1 frames per millisecond exact in integers: 1000 ms
        // gives 44,100 frames.
        const qint64 frames = track->durationMs * 441 / 10;
        wavfiles::Samples samples(std::size_t(frames), 0);
        // The envelope starts at 0.2, reaches 1.0 near frame 31,416 (about 0.7 s) and falls back,
        // so loudness varies along the layer with peaks of at most 8000.
        for (qint64 i = 0; i < frames; ++i)
            samples[std::size_t(i)] = std::int16_t(8000 * (0.2 + 0.8 * std::abs(std::sin(double(i) / 20000.0)))
                * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0));
        wavfiles::writeWav((recordingsDir() + QLatin1Char('/') + track->fileName).toStdString(), samples);
    }
    return project;
}

bool StudioHostTest::back()
{
    const bool handled = navigator->maybePop();
    settle();
    return handled;
}

// The clock moves 1 ms only when no worker is active and done is false, so slow rendering does not
// use up manual time. An always-true condition therefore drains pending work without advancing the
// clock here. The result is false if done still fails after 20,000 rounds.
bool StudioHostTest::runUntil(const std::function<bool()>& done)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int spins = 0; spins < 20000; ++spins) {
        settle();
        if (pool->activeThreadCount() > 0) {
            pool->waitForDone(50);
            continue;
        }
        if (done()) {
            // What the last step queued (a rebuild, the post-frame steps, the next step of a
            // coroutine) runs too; a worker that step starts is waited for before answering.
            bool quiet = true;
            for (int i = 0; i < 3 && quiet; ++i) {
                settle();
                quiet = pool->activeThreadCount() == 0;
            }
            // Asked again, since the extra rounds of events may have changed the answer.
            if (quiet)
                return done();
            continue;
        }
        clock.advance(1);
    }
    return done();
}
