/*
 * Turns a configuration into one looping WAV and works out beats from the loop's play position.
 * start readies the player, loads the clicks, renders, and only then sets the poll and ladder
 * timers; later changes go through a delayed render that replaces the loop. A coroutine can resume
 * after a stop, a newer start or the engine's destruction, so start and renderLoop each take a
 * number (m_epoch, m_renderTicket) before suspending and compare it afterwards, behind a QPointer
 * test. m_tempo is the tempo in force and can move away from m_config.bpm.
 */
#include "features/metronome/fallback_metronome_engine.h"

#include "core/async.h"
#include "platform/playback/audio_mixer.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What a render needs, copied off the engine: the worker shares nothing with the UI thread.
struct LoopJob {
    int beatsPerBar = 4;
    int bpm = 100;
    ClickSound sound = ClickSound::woodblock;
    int subdivision = 1;
    std::vector<int> levels;
    int playBars = 1;
    int muteBars = 0;
};

// The engine's levels (0 silent, 1 soft, 2 normal, 3 strong, 4 full accent) on the loop's scale,
// one per beat; beats beyond the list accent the first and click the others.
std::vector<int> loopLevels(const MetronomeEngineConfig& config)
{
    std::vector<int> levels;
    for (int i = 0; i < config.beatsPerBar; ++i) {
        if (i < config.beatLevels.size()) {
            const int level = config.beatLevels[i];
            // Soft and normal share the plain click, and both strong levels share the accent. Four
            // beats with the levels 4, 0, 1 become 2, 0, 1, 1, the last one filled in by the
            // branch below.
            levels.push_back(level == 0 ? 0 : level == 3 || level == 4 ? 2 : 1);
        } else {
            levels.push_back(i == 0 ? 2 : 1);
        }
    }
    return levels;
}

double roundedTempo(double bpm) { return static_cast<double>(std::llround(bpm)); }

} // namespace

FallbackMetronomeEngine::FallbackMetronomeEngine(QObject* parent)
    : FallbackMetronomeEngine(sharedAudioMixer(), parent)
{
}

FallbackMetronomeEngine::FallbackMetronomeEngine(std::shared_ptr<PlaybackEngine> playback, QObject* parent)
    : MetronomeAudioEngine(parent)
    , m_player(std::move(playback))
{
}

FallbackMetronomeEngine::~FallbackMetronomeEngine() = default;

QCoro::Task<void> FallbackMetronomeEngine::start(MetronomeEngineConfig config, std::optional<QString>)
{
    if (m_disposed)
        co_return;
    const quint64 epoch = ++m_epoch;
    m_config = std::move(config);
    m_tempo = roundedTempo(m_config.bpm);
    QPointer<FallbackMetronomeEngine> self(this);
    // The flag is set only after init succeeds, so a failed start tries again, while a start after
    // a stop skips the wait.
    if (!m_playerReady) {
        co_await m_player.init();
        if (!self || epoch != m_epoch)
            co_return;
        m_playerReady = true;
    }
    m_player.loadSound(clickSoundAt(m_config.soundIndex));
    m_running = true;
    try {
        co_await renderLoop();
    } catch (...) {
        // A later start, stop or dispose owns m_running by now if the epoch has moved on. The
        // error is rethrown either way, so the caller of this start learns of it.
        if (self && epoch == m_epoch)
            m_running = false;
        throw;
    }
    if (!self || epoch != m_epoch || !m_running)
        co_return;
    startPolling();
    armLadder();
}

FallbackMetronomeEngine::GapCycle FallbackMetronomeEngine::boundedGap(const MetronomeEngineConfig& config, int bpm)
{
    if (config.gapMuteBars <= 0)
        return {1, 0};
    const GapCycle asked{std::max(1, config.gapPlayBars), config.gapMuteBars};
    const double barFrames = std::max(1, config.beatsPerBar) * 60.0 / std::max(1, bpm) * 44'100.0;
    const qint64 maxBars = std::max<qint64>(1, qint64(std::floor(double(kMaxLoopFrames) / barFrames)));
    const qint64 cycle = qint64(asked.play) + asked.mute;
    if (cycle <= maxBars)
        return asked;
    // Integer division rounds the silent share down and the sounding bars take the rest. Twelve
    // beats at 10 BPM make 3,175,200 frames a bar, so 24 bars fit: 32 + 16 becomes 16 + 8, while
    // 100 + 1 keeps no silent bar and ends as a single bar without a gap.
    const int mute = int(qint64(asked.mute) * maxBars / cycle);
    const int play = int(std::max<qint64>(1, maxBars - mute));
    return mute > 0 ? GapCycle{play, mute} : GapCycle{1, 0};
}

int FallbackMetronomeEngine::loopTempo() const
{
    // start and updateConfig store the configuration's tempo without a range check, so the bounds
    // for rendering are applied here.
    return static_cast<int>(std::clamp<double>(roundedTempo(m_tempo), 10.0, 400.0));
}

QCoro::Task<> FallbackMetronomeEngine::renderLoop()
{
    if (!m_running)
        co_return;
    const quint64 ticket = ++m_renderTicket;
    const GapCycle gap = boundedGap(m_config, loopTempo());
    // Compares with the request after its sounding bars are raised to 1, so 0 + 2 played as 1 + 2
    // is not logged as shortened.
    if (m_config.gapMuteBars > 0 && gap != GapCycle{std::max(1, m_config.gapPlayBars), m_config.gapMuteBars})
        qDebug().noquote() << QStringLiteral("[metronome] gap cycle of %1 + %2 bars shortened to %3 + %4")
                                  .arg(m_config.gapPlayBars)
                                  .arg(m_config.gapMuteBars)
                                  .arg(gap.play)
                                  .arg(gap.mute);
    LoopJob job{
        .beatsPerBar = m_config.beatsPerBar,
        .bpm = loopTempo(),
        .sound = clickSoundAt(m_config.soundIndex),
        .subdivision = m_config.subdivision,
        .levels = loopLevels(m_config),
        .playBars = gap.play,
        .muteBars = gap.mute,
    };
    QPointer<FallbackMetronomeEngine> self(this);
    // The longest cycle the controls allow is some 76 million frames: never on the UI thread.
    auto render = [job = std::move(job)] {
        return barLoopWav(job.beatsPerBar, job.bpm, job.sound, job.subdivision, job.levels, job.playBars, job.muteBars);
    };
    QCoro::Task<QByteArray> rendering = runOnWorker(std::move(render));
    const QByteArray wav = co_await std::move(rendering);
    // The QPointer comes first because the ticket and the running flag are members of an engine
    // that may be gone.
    if (!self || ticket != m_renderTicket || !m_running)
        co_return;
    m_player.startLoop(wav);
}

QCoro::Task<> FallbackMetronomeEngine::renderQuietly()
{
    try {
        co_await renderLoop();
    } catch (const PlaybackError&) {
        // The player keeps the loop it had; the next change renders again.
    }
}

void FallbackMetronomeEngine::scheduleRender()
{
    m_renderTimer.cancel();
    // Every call restarts the wait: changes at 0, 100 and 200 ms give one render, at 370 ms.
    m_renderTimer.start(kRenderDelayMs, [this] { fireAndForget(renderQuietly()); });
}

void FallbackMetronomeEngine::armLadder()
{
    m_ladderTimer.cancel();
    // Within half a BPM of the target the ladder has arrived and no timer is set. Otherwise the
    // wait follows the current tempo: 4 bars of 4 beats at 100 BPM take 9,600 ms.
    if (!m_running || m_config.ramp == MetronomeRamp::off || std::abs(m_tempo - m_config.rampTargetBpm) < 0.5)
        return;
    // rampEveryBars bars at the current tempo; the Clock takes no timer of 0 ms.
    const qint64 ms = std::max<qint64>(
        1, std::llround(60000.0 / m_tempo * m_config.beatsPerBar * m_config.rampEveryBars));
    m_ladderTimer.start(ms, [this] {
        if (!m_running)
            return;
        const double step = std::clamp(m_config.rampStepBpm, 1.0, 40.0);
        const double target = m_config.rampTargetBpm;
        // Works in both directions and stops on the target instead of passing it: 158 with a step
        // of 4 and a target of 160 becomes 160, after which armLadder sets no further timer.
        if (m_tempo >= target)
            m_tempo = std::min(std::max(m_tempo - step, target), 400.0);
        else
            m_tempo = std::max(std::min(m_tempo + step, target), 10.0);
        fireAndForget(renderQuietly());
        armLadder();
    });
}

void FallbackMetronomeEngine::startPolling()
{
    m_pollTimer.cancel();
    m_pollTimer.start(kPollMs, [this] {
        poll();
        // A listener may stop or dispose the engine while poll delivers its snapshot, so the state
        // is read again before the next timer is set.
        if (m_running && !snapshotsEnded())
            startPolling();
    });
}

void FallbackMetronomeEngine::poll()
{
    if (snapshotsEnded() || !m_running)
        return;
    const std::optional<std::chrono::microseconds> position = m_player.loopPosition();
    if (!position)
        return;
    const double beatMs = 60000.0 / m_tempo;
    const int beats = m_config.beatsPerBar;
    const GapCycle gap = boundedGap(m_config, loopTempo());
    const int cycleBars = gap.play + gap.mute;
    const double barMs = beats * beatMs;
    const double cycleMs = cycleBars * barMs;
    // The position is folded into one cycle, then split. At 120 BPM with 4 beats and a 1 + 1 gap,
    // a beat is 500 ms and the cycle 4,000 ms: 6,750 ms folds to 2,750, which is bar 1, beat 1,
    // phase 0.5, and muted because bar 1 is past the one sounding bar.
    double t = std::fmod(static_cast<double>(position->count()) / 1000.0, cycleMs);
    if (t < 0)
        t += cycleMs;
    MetronomeSnapshotData snapshot;
    snapshot.bar = std::clamp(static_cast<int>(std::floor(t / barMs)), 0, cycleBars - 1);
    const double inBar = std::fmod(t, barMs);
    snapshot.beat = std::clamp(static_cast<int>(std::floor(inBar / beatMs)), 0, beats - 1);
    snapshot.phase = std::clamp((inBar - snapshot.beat * beatMs) / beatMs, 0.0, 1.0);
    snapshot.bpm = m_tempo;
    snapshot.signal = MetronomeSignal::running;
    snapshot.muted = gap.mute > 0 && snapshot.bar >= gap.play;
    emitSnapshot(snapshot);
}

void FallbackMetronomeEngine::cancelTimers()
{
    m_pollTimer.cancel();
    m_renderTimer.cancel();
    m_ladderTimer.cancel();
}

QCoro::Task<void> FallbackMetronomeEngine::stop()
{
    m_running = false;
    ++m_epoch;
    // Both numbers move before the loop is stopped, so a start or render still suspended finds
    // itself outdated and cannot bring the sound back.
    ++m_renderTicket;
    cancelTimers();
    m_player.stopLoop();
    MetronomeSnapshotData stopped;
    stopped.bpm = m_tempo;
    stopped.signal = MetronomeSignal::stopped;
    emitSnapshot(stopped);
    co_return;
}

QCoro::Task<void> FallbackMetronomeEngine::setTempo(double bpm)
{
    // Fractions are rounded here, 120.5 to 121. While stopped the value is only stored, and the
    // next start replaces it with its own configuration's tempo.
    m_tempo = std::clamp(roundedTempo(bpm), 10.0, 400.0);
    if (m_running)
        scheduleRender();
    co_return;
}

QCoro::Task<void> FallbackMetronomeEngine::updateConfig(MetronomeEngineConfig config)
{
    const int soundBefore = m_config.soundIndex;
    m_config = std::move(config);
    // With the ladder on, the tempo it has climbed to is kept, so changing another setting does
    // not throw the player back to the starting tempo.
    if (m_config.ramp == MetronomeRamp::off)
        m_tempo = roundedTempo(m_config.bpm);
    if (!m_running)
        co_return;
    if (m_config.soundIndex != soundBefore)
        m_player.loadSound(clickSoundAt(m_config.soundIndex));
    scheduleRender();
    armLadder();
}

QCoro::Task<void> FallbackMetronomeEngine::selectOutputDevice(std::optional<QString>) { co_return; }

QCoro::Task<QList<AudioOutputDevice>> FallbackMetronomeEngine::listOutputDevices() { co_return {}; }

QCoro::Task<void> FallbackMetronomeEngine::dispose()
{
    m_running = false;
    // Makes every later start return at once. Unlike stop, no stopped snapshot is sent; listeners
    // get the end of the stream instead.
    m_disposed = true;
    ++m_epoch;
    ++m_renderTicket;
    cancelTimers();
    m_player.dispose();
    closeSnapshots();
    co_return;
}
