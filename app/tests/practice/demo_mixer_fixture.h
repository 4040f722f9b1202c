/*
 * Wires a DemoMixer to replaceable parts and gives the tests control over time. platform() hands
 * the mixer callbacks that point back into the fixture, so most switches, such as engineFails or
 * folderRefused, act at the next call even when set in the middle of a test; the engine is picked
 * once, when the mixer is built. Time passes through advance(), or through finish(), which drives
 * a task to its end and calls advance() when the clock has to move. What the mixer does is left
 * behind in logs: player calls, render jobs, wake holds and captured audio.
 */
#pragma once

// The demo mixer's test bench: the real playback engine never opened on a device (the tests mix
// it), a scripted media player, render runners that can hold a job, a private temporary folder and
// the manual clock. The engine is mixed in step with the clock by advance().

#include "core/app_folders.h"
#include "core/clock.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/mixer/mixer_files.h"
#include "platform/playback/audio_mixer.h"
#include "support/temp_home.h"
#include "wav_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace mixertest {

// Every call the mixer makes, with the mixer clock's monotonic time in ms.
struct PlayerCall {
    QString what;
    qint64 atMs = 0;
    double value = 0.0;
};

// Logs a call before it acts or throws, so a failed call appears in the log as well. failSource
// and failControls may be switched in the middle of a test.
class FakeMixPlayer final : public MixPlayer
{
public:
    FakeMixPlayer(Clock& clock, std::vector<PlayerCall>& log) : m_clock(clock), m_log(log) {}

    QCoro::Task<> setSource(QString path) override
    {
        // A coroutine, so the exception below reaches the mixer where it awaits the task. The
        // source is kept only when loading succeeds.
        record(QStringLiteral("setSource"));
        if (failSource)
            throw std::runtime_error("unreadable mix");
        source = path;
        co_return;
    }
    QCoro::Task<> resume() override
    {
        record(QStringLiteral("resume"));
        playing = true;
        co_return;
    }
    void stop() override
    {
        record(QStringLiteral("stop"));
        // Set before the throw: the fake counts as stopped even when stop() reports a failure.
        playing = false;
        if (failControls)
            throw std::runtime_error("player gone");
    }
    void seek(qint64 ms) override
    {
        record(QStringLiteral("seek"), double(ms));
        if (failControls)
            throw std::runtime_error("player gone");
        // Reached only when the seek succeeds, so after a failed one the position stays where it
        // was.
        at = ms;
    }
    void setRate(double r) override
    {
        record(QStringLiteral("rate"), r);
        if (failControls)
            throw std::runtime_error("player gone");
        rate = r;
    }
    void setVolume(double v) override
    {
        record(QStringLiteral("volume"), v);
        if (failControls)
            throw std::runtime_error("player gone");
    }
    std::optional<qint64> position() override
    {
        if (failControls)
            throw std::runtime_error("player gone");
        return at;
    }
    void dispose() override
    {
        record(QStringLiteral("dispose"));
        disposed = true;
    }

    // The player moves to ms and says so.
    void report(qint64 ms)
    {
        // The position is stored before the signal goes out, because a listener may seek in
        // response and its new position must be the one that remains.
        at = ms;
        emit positionChanged(ms);
    }
    void complete() { emit completed(); }

    QString source;
    qint64 at = 0;
    double rate = 1.0;
    bool playing = false;
    bool disposed = false;
    bool failSource = false;
    bool failControls = false;

private:
    void record(const QString& what, double value = 0.0)
    {
        // Whole milliseconds of the manual clock, so tests can compare moments exactly.
        m_log.push_back({what, m_clock.monotonicMicroseconds() / 1000, value});
    }
    Clock& m_clock;
    std::vector<PlayerCall>& m_log;
};

// A render runner: runs jobs at once on the worker pool, or holds them until released.
template<class Job, class Result>
class Runner
{
public:
    using Work = std::function<QFuture<Result>(Job)>;
    explicit Runner(Work work) : m_work(std::move(work)) {}

    QFuture<Result> operator()(Job job)
    {
        // A copy is kept for the tests, since the job itself is moved on below.
        jobs.push_back(job);
        // Called before hold is read, so the callback can still decide whether this very job is
        // held.
        if (onJob)
            onJob();
        if (!hold)
            return m_work(std::move(job));
        auto promise = std::make_shared<QPromise<Result>>();
        // Marks the future as running: whoever waits for it keeps waiting until releaseOne()
        // finishes the promise.
        promise->start();
        QFuture<Result> future = promise->future();
        m_held.push_back({std::move(job), promise});
        return future;
    }
    // Runs the oldest held job and completes its future with the answer.
    void releaseOne()
    {
        ASSERT_FALSE(m_held.empty());
        // Taken out before pop_front() destroys the entry. The work then runs to its end while the
        // calling thread waits, so the answer is there when this returns.
        auto [job, promise] = std::move(m_held.front());
        m_held.pop_front();
        QFuture<Result> done = m_work(std::move(job));
        done.waitForFinished();
        promise->addResult(done.result());
        promise->finish();
    }
    std::size_t held() const { return m_held.size(); }

    bool hold = false;
    std::vector<Job> jobs;
    std::function<void()> onJob;

private:
    Work m_work;
    std::deque<std::pair<Job, std::shared_ptr<QPromise<Result>>>> m_held;
};

// Owns the surroundings of one mixer. The mixer frees itself after dispose(), so it is held by a
// plain pointer and watched through guard.
class DemoMixerTest : public TempHomeTest
{
protected:
    DemoMixerTest()
    {
        resetMixerSweepOnceForTest();
        folder = QDir(home.path()).filePath(QStringLiteral("mixtmp"));
        QDir().mkpath(folder);
        layers = QDir(home.path()).filePath(QStringLiteral("layers"));
        QDir().mkpath(layers);
        mixer = new DemoMixer(platform());
        guard = mixer;
        QObject::connect(mixer, &DemoMixer::changed, [this] { ++notifications; });
    }

    ~DemoMixerTest() override
    {
        // A test may have disposed of the mixer already, and then guard is null. Otherwise its
        // stop needs clock time to end, so up to 20 rounds of 10 ms are given.
        if (guard) {
            mixer->dispose();
            for (int i = 0; i < 20 && guard; ++i) {
                advance(10);
                // Deferred deletes are sent by hand, because processEvents() does not deliver them
                // when no event loop is running.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
            }
        }
        // The home folder goes with the base class after this body, so background work started by
        // a mixer has to be over by then.
        lastMixerSweepForTest().waitForFinished();
    }

    // A new mixer over the current platform settings (the old one had nothing running).
    void recreate()
    {
        // Deleted directly and not through dispose(), which suits a mixer with nothing running.
        // The notification counter is connected again because the old connection ended with the
        // old object.
        delete mixer;
        mixer = new DemoMixer(platform());
        guard = mixer;
        QObject::connect(mixer, &DemoMixer::changed, [this] { ++notifications; });
    }

    DemoMixerPlatform platform()
    {
        DemoMixerPlatform p;
        // Read once for each mixer: a test that sets engineOverride must call recreate() for it to
        // count.
        p.engine = engineOverride ? engineOverride : engine;
        p.ensureEngine = [this]() -> QCoro::Task<> {
            // Counts the attempt before the failure, so failed starts are included.
            ++engineStarts;
            if (engineFails)
                throw PlaybackError("no output");
            co_return;
        };
        p.makePlayer = [this]() -> std::unique_ptr<MixPlayer> {
            auto player = std::make_unique<FakeMixPlayer>(clock, playerCalls);
            // The mixer owns the player and the list just remembers its address. Such a pointer
            // holds as long as the mixer keeps that player; later checks go through playerCalls.
            players.push_back(player.get());
            return player;
        };
        p.clock = &clock;
        p.mixdown = [this](MixJob job) { return mixes(std::move(job)); };
        p.renderStem = [this](StemJob job) { return stems(std::move(job)); };
        p.tempFolder = [this]() -> QString {
            if (folderRefused)
                throw TempFolderError(folder, QStringLiteral("owned by someone else"));
            return folder;
        };
        p.holdWake = [this](const QString& reason) { wakeLog.push_back(QStringLiteral("hold ") + reason); };
        p.releaseWake = [this](const QString& reason) { wakeLog.push_back(QStringLiteral("release ") + reason); };
        return p;
    }

    // Moves the clock ms forward, mixing the engine's blocks in step (441 frames per 10 ms).
    void advance(qint64 ms)
    {
        std::vector<float> out;
        while (ms > 0) {
            const qint64 step = std::min<qint64>(ms, 10);
            // Whole frames: 10 ms give 441, while 1 ms gives 44 and not 44.1. Ten steps of 1 ms
            // therefore mix 440 frames, one less than a single step of 10 ms.
            const std::size_t frames = static_cast<std::size_t>(step * 441 / 10);
            out.assign(frames * 2, 0.0f);
            // The audio is mixed before the clock moves, so a timer that fires in this step sees
            // the frames of the step as already played.
            engine->mix(out.data(), frames);
            if (captureOutput)
                captured.insert(captured.end(), out.begin(), out.end());
            clock.advance(step);
            QCoreApplication::processEvents();
            ms -= step;
        }
    }

    // Runs the event loop (and, while only the clock can move things on, the clock) until the
    // task completes. Fails the test when it never does.
    template<class T>
    T finish(QCoro::Task<T> task)
    {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        // The lambda needs a name: its coroutine reaches the captured variables through it and
        // would lose them if it were a temporary.
        auto drive = [&]() -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(task);
                    value = true;
                } else {
                    value.emplace(co_await std::move(task));
                }
            } catch (...) {
                // Kept and thrown again at the end of finish(), so a test sees the task's
                // exception as if it had awaited the task itself.
                error = std::current_exception();
            }
            done = true;
        };
        auto driver = drive();
        for (int spins = 0; !done && spins < 200'000; ++spins) {
            QCoreApplication::processEvents();
            if (done)
                break;
            // Rendering runs in real time on the pool, so the manual clock stands still meanwhile.
            // The single-shot timer bounds the wait for events to about 5 ms.
            if (QThreadPool::globalInstance()->activeThreadCount() > 0) {
                QTimer::singleShot(5, [] {});
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else if (clock.pendingTimers() > 0 && stemsHeld() == 0) {
                // The clock moves when no worker is busy, a timer is pending and no render is held
                // back. Steps of 1 ms keep it from running far past the moment the task ends.
                advance(1);
            } else {
                QTimer::singleShot(1, [] {});
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        EXPECT_TRUE(done) << "task never completed";
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }

    // Counts held mixdowns as well as stems; finish() leaves the clock alone while either kind
    // waits.
    std::size_t stemsHeld() const { return stems.held() + mixes.held(); }

    // A mono 44.1 kHz layer file.
    QString layer(const QString& name, const wavfiles::Samples& samples)
    {
        const QString path = QDir(layers).filePath(name);
        wavfiles::writeWav(path.toStdString(), samples);
        return path;
    }
    static MixEntry entry(const QString& id, const QString& path, qint64 offsetMs = 0)
    {
        MixEntry e;
        e.id = id;
        e.path = path;
        e.offsetMs = offsetMs;
        return e;
    }
    QStringList filesWithPrefix(const QString& prefix) const
    {
        return QDir(folder).entryList({prefix + QStringLiteral("*")}, QDir::Files, QDir::Name);
    }
    // The newest player, or null before the mixer has asked for one.
    FakeMixPlayer* player() const { return players.empty() ? nullptr : players.back(); }
    int callsNamed(const QString& what) const
    {
        return int(std::count_if(playerCalls.begin(), playerCalls.end(), [&](const PlayerCall& c) { return c.what == what; }));
    }

    ManualClock clock{LocalDateTime::fromMicrosecondsSinceEpoch(1'780'000'000'000'000)};
    std::shared_ptr<AudioMixer> engine = std::make_shared<AudioMixer>();
    std::shared_ptr<PlaybackEngine> engineOverride;
    QString folder;
    QString layers;
    Runner<MixJob, QString> mixes{[](MixJob job) { return mixTracksToWavAsync(std::move(job)); }};
    Runner<StemJob, qint64> stems{[](StemJob job) { return renderStemToWavAsync(std::move(job)); }};
    std::vector<FakeMixPlayer*> players;
    std::vector<PlayerCall> playerCalls;
    std::vector<QString> wakeLog;
    int engineStarts = 0;
    bool engineFails = false;
    bool folderRefused = false;
    bool captureOutput = false;
    std::vector<float> captured;
    int notifications = 0;
    DemoMixer* mixer = nullptr;
    // Turns null when the mixer is deleted, which is how the tests see that it is gone.
    QPointer<DemoMixer> guard;
};

} // namespace mixertest
