/*
 * Plays a set of layers through one of two back ends: engine voices held as stems, or a temporary
 * mixdown file in a MixPlayer. prepare stops what is playing and chooses the back end; start,
 * seekTo and stop then act on whichever was prepared. Between position reports the mixdown's
 * playhead is extrapolated from an anchor, a media position paired with a clock time. The longer
 * coroutines hold a Busy while they run, and dispose only marks the mixer, so resumed code checks
 * m_disposed before it starts new work.
 */
#include "features/practice/mixer/demo_mixer.h"

#include "core/app_folders.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "features/metronome/click_track.h"
#include "core/audio/wav_format.h"
#include "features/practice/jobs/effect_settings_of.h"
#include "features/practice/mixer/demo_mixer_internal.h"
#include "features/practice/mixer/mixer_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <coroutine>
#include <stdexcept>

using namespace demomixer;

namespace {

constexpr qint64 kTickMs = 33;
constexpr qint64 kTransportWindowUs = 400'000;

// Gives each mixer its own wake reason, so releasing one mixer's hold does not name another's.
std::atomic<quint64> g_mixerSerial{0};

// A pause on the mixer's own clock.
struct ClockDelay {
    Clock* clock;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    // The timer keeps a bare coroutine handle, so the waiting frame must still exist when it
    // fires.
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        clock->startTimer(ms, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

// Blocking, for a worker. The explicit flush brings a late write error to light here, and the
// throw makes prepareMixdown answer false.
void writeClickFile(const QString& path, int bpm, qint64 lengthMs)
{
    const QByteArray wav = clickTrackWav(bpm, lengthMs);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(wav) != wav.size() || !file.flush())
        throw std::runtime_error("guide click not written: " + file.errorString().toStdString());
}

} // namespace

// The end of one prepare in the chain; the next prepare waits for it.
struct DemoMixer::ReadyLink {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        // Owning the link keeps it alive during the wait, even after m_ready has moved on to a
        // newer one.
        std::shared_ptr<ReadyLink> link;
        bool await_ready() const noexcept { return link->done; }
        void await_suspend(std::coroutine_handle<> waiting) { link->waiters.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    void complete()
    {
        done = true;
        // Queued, so the prepare that ends has answered its caller before the next one begins.
        for (std::coroutine_handle<> waiting : waiters)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        // The queued calls carry their own copies of the handles, so the list can be emptied now.
        waiters.clear();
    }
};


DemoMixer::DemoMixer(QObject* parent) : DemoMixer(DemoMixerPlatform::processWide(), parent) {}

DemoMixer::DemoMixer(DemoMixerPlatform platform, QObject* parent)
    : QObject(parent)
    , m_platform(std::move(platform))
    , m_wakeReason(QStringLiteral("playback:mix") + QString::number(++g_mixerSerial))
{
    // Must come before the reading below; the rest of the class uses the clock pointer unchecked.
    if (!m_platform.clock)
        m_platform.clock = &Clock::instance();
    m_clockStartUs = m_platform.clock->monotonicMicroseconds();
}

// Cleans up synchronously, since a destructor cannot await stop. The signals are cut before the
// player is disposed, so its last reports find no handler. Player and voice calls are guarded
// because an exception leaving a destructor ends the program.
DemoMixer::~DemoMixer()
{
    cancelSmooth();
    QObject::disconnect(m_completeSub);
    QObject::disconnect(m_positionSub);
    if (m_player) {
        try {
            m_player->dispose();
        } catch (...) {
        }
    }
    for (const StemVoice& voice : m_voices) {
        try {
            m_platform.engine->release(voice.source);
        } catch (...) {
        }
    }
    releaseWake();
}

// Ends one hold. Nested coroutines count separately, so deletion waits for the last of them, and
// deleteLater leaves the destruction to the event loop so the code now unwinding can still use the
// object.
void DemoMixer::forgetBusy()
{
    if (--m_busy == 0 && m_disposed)
        deleteLater();
}

void DemoMixer::notifyListeners()
{
    if (!m_disposed)
        emit changed();
}

qint64 DemoMixer::elapsedUs() const { return m_platform.clock->monotonicMicroseconds() - m_clockStartUs; }

QCoro::Task<> DemoMixer::delay(qint64 ms)
{
    ClockDelay wait{m_platform.clock, ms};
    co_await wait;
}

// A tempo alone is not enough; one of the two click modes must be on as well.
bool DemoMixer::clickWanted() const { return m_guideBpm.has_value() && (m_leadInBar || m_clickThrough); }

// ---------------------------------------------------------------------------------------------
// Preparation

void DemoMixer::setGuideClick(std::optional<int> bpm, GuideClick options)
{
    // The lower bound keeps guideLeadInMs from dividing by zero. Tempos outside the range are
    // pulled in, so 20 plays as 30.
    m_guideBpm = bpm ? std::optional<int>(std::clamp(*bpm, 30, 300)) : std::nullopt;
    m_clickThrough = options.clickThrough;
    // NaN would pass through clamp unchanged, so a non-finite volume is replaced by 0.7.
    m_clickVolume = std::isfinite(options.clickVolume) ? std::clamp(options.clickVolume, 0.0, 1.0) : 0.7;
    m_leadInBar = options.leadInBar;
    m_songMs = std::max<qint64>(options.songMs, 0);
}

qint64 DemoMixer::guideLeadInMs() const
{
    if (!m_guideBpm || !m_leadInBar)
        return 0;
    // One bar of four beats, 4 × 60,000 ÷ bpm: 120 bpm gives 2000 ms and 90 bpm gives 2667 ms.
    return std::llround(240'000.0 / *m_guideBpm);
}

void DemoMixer::setOutputLatency(bool bluetooth, bool calibrated, double compMs)
{
    // Without a usable calibration the latencies set earlier stay in force.
    if (!calibrated || !std::isfinite(compMs))
        return;
    // 60 percent of the compensation within bounds: 200 gives 120 ms, while 500 gives 300 ms on
    // Bluetooth but is held to 250 ms otherwise.
    const qint64 mixMs = std::clamp<qint64>(std::llround(0.6 * compMs), 40, bluetooth ? 600 : 250);
    m_mixLatencyUs = mixMs * 1000;
    // Stems count as at least 46 ms late, even when the mix is at its 40 ms minimum.
    m_stemLatencyUs = std::max<qint64>(46'000, m_mixLatencyUs);
}

// Runs overlapping prepares one after another in call order. A call puts its own link into m_ready
// before it first suspends and waits for the link it replaced, so its place in the chain is fixed
// at once.
QCoro::Task<bool> DemoMixer::prepare(QList<MixEntry> entries, PrepareOptions options)
{
    Busy busy(this);
    const std::shared_ptr<ReadyLink> previous = m_ready;
    const auto mine = std::make_shared<ReadyLink>();
    m_ready = mine;
    if (previous && !previous->done) {
        ReadyLink::Awaiter wait{previous};
        co_await wait;
    }
    bool answer = false;
    // Keeps the error until the link is completed; rethrowing earlier would leave the prepares
    // behind this one waiting forever.
    std::exception_ptr failure;
    // The mixer may have been disposed during the wait. The work is then skipped, but the link is
    // still completed so that later waiters can end.
    if (!m_disposed) {
        try {
            answer = co_await prepareInner(std::move(entries), options.forRecording);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    mine->complete();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<bool> DemoMixer::prepareInner(QList<MixEntry> entries, bool forRecording)
{
    Busy busy(this);
    // Keeps the loop and the rate through the stop. cycleRate prepares again after changing the
    // rate, and a plain stop would set it back to 1.0.
    StopOptions keepLoop;
    keepLoop.keepLoop = true;
    co_await stop(keepLoop);
    if (m_disposed)
        co_return false;
    m_entries = std::move(entries);
    const bool anyAudible = std::any_of(m_entries.cbegin(), m_entries.cend(), [](const MixEntry& e) { return !e.muted; });
    const bool click = clickWanted();
    if (!anyAudible && !click)
        co_return false;
    // Stems serve plain playback at normal speed; a recording, a click or another rate needs the
    // mixdown. If the stems cannot be prepared, the mixdown is tried as well.
    if (!forRecording && !click && m_rate == 1.0) {
        const bool stems = co_await prepareStems();
        if (stems)
            co_return true;
        if (m_disposed)
            co_return false;
    }
    const bool mixed = co_await prepareMixdown(click);
    co_return mixed;
}

// Writes the click if wanted, renders the audible layers into one temporary file and opens it in a
// new player. Failures end in the shared cleanup at the bottom and answer false instead of
// throwing.
QCoro::Task<bool> DemoMixer::prepareMixdown(bool click)
{
    Busy busy(this);
    m_preparing = true;
    notifyListeners();
    // Declared outside the try so the cleanup can reach a player that was made but failed to open
    // its file.
    std::unique_ptr<MixPlayer> player;
    try {
        const QString folder = m_platform.tempFolder();
        const QString stamp = QString::number(nextFileStamp(*m_platform.clock));
        const QString mixFile = QDir(folder).filePath(QString::fromLatin1(kMixFilePrefix) + stamp + QStringLiteral(".wav"));
        const qint64 leadIn = guideLeadInMs();
        std::optional<QString> clickFile;
        if (click) {
            // With click-through the click covers the lead-in, the song and 2 s more: a 2000 ms
            // lead-in and a 180,000 ms song give 184,000 ms. Otherwise it covers the lead-in bar
            // alone.
            const qint64 lengthMs = m_clickThrough ? std::clamp<qint64>(leadIn + m_songMs + 2'000, 1'000, 720'000)
                                                   : std::clamp<qint64>(leadIn, 250, 30'000);
            const QString path = QDir(folder).filePath(QString::fromLatin1(kClickFilePrefix) + stamp + QStringLiteral(".wav"));
            // Copied so the worker reads no mixer members. The dereference relies on clickWanted,
            // which requires a tempo.
            const int bpm = *m_guideBpm;
            auto write = [path, bpm, lengthMs] { writeClickFile(path, bpm, lengthMs); };
            co_await runOnWorker(std::move(write));
            // Thrown to reach the shared cleanup, where this kind of error is not logged once the
            // mixer is disposed.
            if (m_disposed)
                throw std::runtime_error("disposed");
            clickFile = path;
        }

        MixJob job;
        // The job holds parallel lists in which one index describes one layer, so a layer must be
        // appended to all nine.
        auto addLayer = [&job](const QString& path, qint64 offsetMs, double volume, double pan, const TrackEffects& effects,
                               qint64 trimStart, qint64 trimEnd, qint64 fadeIn, qint64 fadeOut) {
            job.paths.push_back(fileName(path));
            job.offsets.push_back(offsetMs);
            job.volumes.push_back(volume);
            job.pans.push_back(pan);
            job.effects.push_back(effectSettingsOf(effects));
            job.trimStarts.push_back(trimStart);
            job.trimEnds.push_back(trimEnd);
            job.fadeIns.push_back(fadeIn);
            job.fadeOuts.push_back(fadeOut);
        };
        // The click starts at zero while the layers below are shifted by the lead-in, which puts
        // the bar before the song.
        if (clickFile)
            addLayer(*clickFile, 0, m_clickVolume * 0.9, 0.0, TrackEffects{}, 0, 0, 0, 0);
        for (const MixEntry& entry : std::as_const(m_entries)) {
            if (entry.muted)
                continue;
            addLayer(entry.path, leadIn + entry.offsetMs, entry.volume, entry.pan, entry.effects, entry.trimStartMs,
                     entry.trimEndMs, entry.fadeInMs, entry.fadeOutMs);
        }
        job.outPath = fileName(mixFile);
        QFuture<QString> mixing = m_platform.mixdown(std::move(job));
        co_await mixing;
        mixing.result(); // a failed job throws here
        if (m_disposed)
            throw std::runtime_error("disposed");
        // Recorded before the player opens the file, so the next stop removes both files even when
        // opening fails.
        m_mixPath = mixFile;
        m_clickPath = clickFile;

        player = m_platform.makePlayer();
        co_await player->setSource(mixFile);
        if (m_disposed)
            throw std::runtime_error("disposed");
        // Connected once the source is open. The handles are kept so stop can cut the signals
        // before it lets the player go.
        m_completeSub = connect(player.get(), &MixPlayer::completed, this, &DemoMixer::onPlayerCompleted);
        m_positionSub = connect(player.get(), &MixPlayer::positionChanged, this, &DemoMixer::onPlayerPosition);
        m_player = std::move(player);
        m_preparing = false;
        notifyListeners();
        co_return true;
    } catch (const TempFolderError& e) {
        AppLog::log(QStringLiteral("demo"), QStringLiteral("mixdown not prepared: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        if (!m_disposed)
            AppLog::log(QStringLiteral("demo"), QStringLiteral("mixdown not prepared: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    if (player) {
        try {
            player->dispose();
        } catch (...) {
        }
    }
    m_preparing = false;
    notifyListeners();
    co_return false;
}

// ---------------------------------------------------------------------------------------------
// Playback

void DemoMixer::setAnchor(qint64 positionUs)
{
    // Both halves must be written together, since onSmoothTick measures the time passed from this
    // pair.
    m_anchorPosUs = positionUs;
    m_anchorUs = elapsedUs();
}

void DemoMixer::holdWake()
{
    if (m_wakeHeld)
        return;
    // Makes repeated starts take a single hold, which one releaseWake gives back.
    m_wakeHeld = true;
    if (m_platform.holdWake)
        m_platform.holdWake(m_wakeReason);
}

void DemoMixer::releaseWake()
{
    if (!m_wakeHeld)
        return;
    m_wakeHeld = false;
    if (m_platform.releaseWake)
        m_platform.releaseWake(m_wakeReason);
}

QCoro::Task<> DemoMixer::start()
{
    Busy busy(this);
    if (m_disposed)
        co_return;
    // The rate was changed after the stems were prepared, and stems play at normal speed, so the
    // layers are prepared again as a mixdown. The start position is read first because prepare
    // tears the stems down.
    if (m_stemMode && m_rate != 1.0) {
        const qint64 remembered = m_stemStartUs;
        const bool ok = co_await prepare(m_entries);
        if (!ok || m_disposed)
            co_return;
        if (remembered > 0 && m_player) {
            try {
                m_player->seek(remembered / 1000);
            } catch (...) {
            }
        }
    }
    if (m_player) {
        try {
            co_await m_player->resume();
        } catch (const std::exception& e) {
            AppLog::log(QStringLiteral("demo"), QStringLiteral("mixdown did not start: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        // A stop or dispose may have run during the wait and taken the player away.
        if (m_disposed || !m_player)
            co_return;
        if (m_rate != 1.0) {
            try {
                m_player->setRate(m_rate);
            } catch (...) {
            }
        }
        m_playing = true;
        // Prefers the player's own position, so a seek made before the start is kept; the playhead
        // is the fallback.
        setAnchor(position().value_or(playhead()).count());
        startSmooth();
        holdWake();
        notifyListeners();
        co_return;
    }
    // A start while the stems are already playing leaves the running voices alone.
    if (m_stemMode && !m_voices.empty() && !m_playing) {
        launchStemVoices();
        m_playing = true;
        startSmooth();
        holdWake();
        notifyListeners();
    }
}

// Ends playback on either back end and is also the first step of a prepare, so it must work when
// nothing is loaded.
QCoro::Task<> DemoMixer::stop(StopOptions options)
{
    Busy busy(this);
    if (!options.keepLoop) {
        m_loopStartUs.reset();
        m_loopEndUs.reset();
        m_rate = 1.0;
    }
    // Flags, timer, wake hold and signals are settled before the first wait, so code running
    // meanwhile sees a stopped mixer.
    m_playing = false;
    cancelSmooth();
    m_playheadUs = 0;
    releaseWake();
    QObject::disconnect(m_completeSub);
    QObject::disconnect(m_positionSub);
    if (m_stemMode || !m_voices.empty())
        co_await teardownStems();
    // Emptying the member first means that code running during the wait below finds no player and
    // cannot dispose it a second time.
    if (std::unique_ptr<MixPlayer> player = std::move(m_player)) {
        bool silenced = true;
        try {
            player->setVolume(0.0);
        } catch (...) {
            silenced = false;
        }
        if (silenced) {
            // Gives the zero volume time to take effect before the sound is cut. If muting threw,
            // the wait and the stop are skipped and dispose alone ends the player.
            co_await delay(30);
            try {
                player->stop();
            } catch (...) {
            }
        }
        try {
            player->dispose();
        } catch (...) {
        }
    }
    // The files are removed after a delay: 120 s when the caller wants the prepared file kept,
    // otherwise 1 s.
    const qint64 keepMs = options.keepPreparedFile ? 120'000 : 1'000;
    if (m_clickPath)
        removeFileLater(*m_platform.clock, *m_clickPath, keepMs);
    if (m_mixPath)
        removeFileLater(*m_platform.clock, *m_mixPath, keepMs);
    m_clickPath.reset();
    m_mixPath.reset();
    notifyListeners();
}

QCoro::Task<> DemoMixer::play(QList<MixEntry> entries)
{
    Busy busy(this);
    const bool ok = co_await prepare(std::move(entries));
    if (ok && !m_disposed)
        co_await start();
}

// The pointer leads into m_entries and holds until that list is replaced or changed. Null when no
// entry has the id; with duplicate ids the first one wins.
const MixEntry* DemoMixer::entryFor(const QString& id) const
{
    for (const MixEntry& entry : m_entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

void DemoMixer::startSmooth()
{
    cancelSmooth();
    m_smoothTimer = m_platform.clock->startTimer(kTickMs, [this] {
        // This timer has already fired, so its id is cleared before startSmooth would cancel it.
        // Rearming before the tick lets a listener that stops the mixer cancel the next tick too.
        m_smoothTimer = 0;
        startSmooth();
        onSmoothTick();
    });
}

void DemoMixer::cancelSmooth()
{
    if (m_smoothTimer != 0)
        m_platform.clock->cancelTimer(m_smoothTimer);
    m_smoothTimer = 0;
}

void DemoMixer::onSmoothTick()
{
    if (!m_playing || m_disposed)
        return;
    if (m_stemMode) {
        tickStems();
        return;
    }
    // Scales the time passed by the rate and takes off the output latency, so the playhead shows
    // what is heard. One second after an anchor at 2,000,000 µs, at rate 0.5 with 120,000 µs
    // latency, it stands at 2,380,000 µs.
    const qint64 moved = std::llround(static_cast<double>(elapsedUs() - m_anchorUs) * m_rate);
    m_playheadUs = std::max<qint64>(m_anchorPosUs + moved - m_mixLatencyUs, 0);
    notifyListeners();
}

void DemoMixer::onPlayerPosition(qint64 ms)
{
    if (m_disposed)
        return;
    const qint64 us = ms * 1000;
    // Compares the heard position, not the player's, so the end of the loop is still heard before
    // the jump back.
    if (m_loopStartUs && m_loopEndUs && us - m_mixLatencyUs >= *m_loopEndUs) {
        try {
            if (m_player)
                m_player->seek(*m_loopStartUs / 1000);
        } catch (...) {
        }
        // Restarts the extrapolation at the loop start without waiting for the player's next
        // report.
        setAnchor(*m_loopStartUs);
    } else {
        setAnchor(us);
    }
}

// Unlike stop, this keeps the player and its file prepared.
void DemoMixer::onPlayerCompleted()
{
    if (m_disposed)
        return;
    m_playing = false;
    m_playheadUs = 0;
    releaseWake();
    notifyListeners();
}

// The raw position of the reference voice or the player, with no latency taken off. Stems without
// a readable reference voice answer with the playhead; the result is empty when there are no
// voices or the player gives no position.
std::optional<DemoMixer::Duration> DemoMixer::position() const
{
    if (m_stemMode) {
        const PlaybackEngine& engine = *m_platform.engine;
        const StemVoice* ref = const_cast<DemoMixer*>(this)->refStem();
        if (ref && ref->handle != 0 && engine.isValid(ref->handle))
            if (const std::optional<std::int64_t> frames = engine.position(ref->handle))
                return Duration(framesToUs(*frames));
        if (!m_voices.empty())
            return playhead();
        return std::nullopt;
    }
    if (!m_player)
        return std::nullopt;
    try {
        if (const std::optional<qint64> ms = m_player->position())
            return Duration(*ms * 1000);
    } catch (...) {
    }
    return std::nullopt;
}

// Playhead and anchor move first, so listeners see the target at once. Playing stems are launched
// again, while stopped ones just keep the position in m_stemStartUs.
void DemoMixer::seekTo(Duration position)
{
    const qint64 us = std::max<qint64>(position.count(), 0);
    m_playheadUs = us;
    setAnchor(us);
    notifyListeners();
    if (m_stemMode) {
        m_stemStartUs = us;
        if (m_playing)
            launchStemVoices();
    } else if (m_player) {
        try {
            m_player->seek(us / 1000);
        } catch (...) {
        }
    }
}

void DemoMixer::externalTick(Duration position)
{
    // Keeps isTransportActive true for 400 ms after the tick, although m_playing is left as it is.
    m_lastTickUs = elapsedUs();
    m_playheadUs = std::max<qint64>(position.count(), 0);
    setAnchor(m_playheadUs);
    notifyListeners();
}

bool DemoMixer::isTransportActive() const { return m_playing || elapsedUs() - m_lastTickUs < kTransportWindowUs; }

bool DemoMixer::setLoop(Duration a, Duration b)
{
    const qint64 first = std::min(a.count(), b.count());
    const qint64 last = std::max(a.count(), b.count());
    // Compared in whole milliseconds, so 400 ms is the shortest loop and 399,999 µs is refused. A
    // refusal leaves the earlier loop in place.
    if ((last - first) / 1000 <= 399)
        return false;
    m_loopStartUs = first;
    m_loopEndUs = last;
    notifyListeners();
    return true;
}

void DemoMixer::clearLoop()
{
    m_loopStartUs.reset();
    m_loopEndUs.reset();
    notifyListeners();
}

QCoro::Task<> DemoMixer::cycleRate()
{
    Busy busy(this);
    // These three rates are exact in binary, so comparing them with == is dependable.
    m_rate = m_rate == 1.0 ? 0.75 : m_rate == 0.75 ? 0.5 : 1.0;
    if (m_player) {
        try {
            m_player->setRate(m_rate);
        } catch (...) {
        }
    } else if (m_stemMode && m_playing && m_rate != 1.0) {
        // Read before prepare, whose stop sets the playhead to zero. Stems that are not playing
        // skip this branch, and start handles their new rate.
        const qint64 remembered = m_lastEnginePosUs.value_or(m_playheadUs);
        const bool ok = co_await prepare(m_entries);
        if (ok && !m_disposed) {
            if (m_player) {
                try {
                    m_player->seek(remembered / 1000);
                } catch (...) {
                }
            }
            co_await start();
        }
    }
    notifyListeners();
}

QCoro::Task<> DemoMixer::updateVolume(QString id, double volume)
{
    MixEntry::Changes change;
    change.volume = volume;
    co_await updateEntry(std::move(id), std::move(change));
}

QCoro::Task<> DemoMixer::updatePan(QString id, double pan)
{
    MixEntry::Changes change;
    change.pan = pan;
    co_await updateEntry(std::move(id), std::move(change));
}

QCoro::Task<> DemoMixer::updateEntry(QString id, MixEntry::Changes change)
{
    Busy busy(this);
    // Works on a copy, so an unknown id leaves the mixer untouched.
    QList<MixEntry> next = m_entries;
    bool found = false;
    for (MixEntry& entry : next)
        if (entry.id == id) {
            entry = entry.copyWith(change);
            found = true;
        }
    if (found)
        co_await updateEntries(std::move(next));
}

QCoro::Task<> DemoMixer::updateMutes(std::map<QString, bool> mutes)
{
    Busy busy(this);
    QList<MixEntry> next = m_entries;
    bool differs = false;
    for (MixEntry& entry : next) {
        const auto it = mutes.find(entry.id);
        // Skipping unknown ids and unchanged states spares a playing mixdown a needless new
        // render.
        if (it == mutes.end() || it->second == entry.muted)
            continue;
        MixEntry::Changes change;
        change.muted = it->second;
        entry = entry.copyWith(change);
        differs = true;
    }
    if (differs)
        co_await updateEntries(std::move(next));
}

// Stems take new levels while they play. A mixdown has its levels rendered in, so a playing one is
// prepared again and continued from the same position.
QCoro::Task<> DemoMixer::updateEntries(QList<MixEntry> next)
{
    Busy busy(this);
    m_entries = std::move(next);
    if (m_stemMode) {
        applyStemLevels();
        co_return;
    }
    if (!m_player || !m_playing)
        co_return;
    // Must be read before prepare, which takes the player away.
    const std::optional<Duration> at = position();
    const bool ok = co_await prepare(m_entries);
    if (!ok || m_disposed)
        co_return;
    seekTo(at.value_or(Duration::zero()));
    co_await start();
}

void DemoMixer::dispose()
{
    if (m_disposed)
        return;
    // Set before the stop begins, because forgetBusy deletes the mixer only when it finds this
    // flag; it also silences notifyListeners.
    m_disposed = true;
    releaseWake();
    // The stop's Busy hold deletes the mixer once it (and anything else still running) has ended.
    QCoro::Task<> stopping = stop();
    fireAndForget(std::move(stopping));
}
