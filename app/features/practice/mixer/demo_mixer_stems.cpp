// The demo mixer's stem path: cached mono stems loaded into the playback engine and played as voices
// that start together, with live levels, the reference voice's tick, the song end and the teardown.

#include "features/practice/mixer/demo_mixer.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/audio/wav_format.h"
#include "features/practice/jobs/effect_settings_of.h"
#include "features/practice/mixer/demo_mixer_internal.h"
#include "features/practice/mixer/mixer_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

using namespace demomixer;

namespace {

// Whether the layer file reads as 16-bit PCM by the app's one WAV rule (run on a worker).
bool layerFileReadable(const QString& path)
{
    // A missing, locked or malformed file all answer false. Only prepareStems asks, after a render
    // wrote nothing, to tell a layer that is merely silent from one that cannot be read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return parseWav(std::span<const std::uint8_t>(data, static_cast<std::size_t>(bytes.size()))).has_value();
}

} // namespace

// Builds the new voices in a local list and hands them to m_voices only once every layer has been
// dealt with, so launchStemVoices never sees a half-loaded set. Answers false after an exception,
// or when no layer gave a stem to play. Nothing sounds yet: the voices get their engine handles in
// launchStemVoices.
QCoro::Task<bool> DemoMixer::prepareStems()
{
    Busy busy(this);
    m_preparing = true;
    notifyListeners();
    PlaybackEngine& engine = *m_platform.engine;
    std::vector<StemVoice> voices;
    bool failed = false;
    try {
        co_await m_platform.ensureEngine();
        // dispose() can run during any await. The Busy above keeps the object alive so that
        // m_disposed can still be read, and the throw leads to the shared cleanup below, which
        // then skips the log line.
        if (m_disposed)
            throw std::runtime_error("disposed");
        const QString folder = m_platform.tempFolder();
        sweepStaleMixerFilesOnce(folder, m_platform.clock->now().microsecondsSinceEpoch());

        // Every stem that must be rendered starts at once, each on its own worker; the answers are
        // taken in entry order.
        struct Step {
            QString key;
            QString path;
            std::optional<QFuture<qint64>> render;
            qint64 cachedLengthMs = 0;
        };
        std::vector<Step> steps;
        // A copy, because m_entries may be replaced while this coroutine waits. Both loops must
        // see the same list, since steps[i] belongs to entries[i].
        const QList<MixEntry> entries = m_entries;
        for (const MixEntry& entry : entries) {
            Step step;
            step.key = stemKey(entry);
            const auto cached = m_stemCache.find(step.key);
            // A cache hit counts only while its file is still on disk. Otherwise the stem is
            // rendered again to a new path, which replaces the old cache value under the same key.
            if (cached != m_stemCache.end() && QFileInfo::exists(cached->second.path)) {
                step.path = cached->second.path;
                step.cachedLengthMs = cached->second.lengthMs;
            } else {
                // The prefix lets the stale-file sweep recognise the file later, and the number
                // and stamp keep each render's path distinct, so a new render never writes over a
                // stem the engine may have loaded.
                step.path = QDir(folder).filePath(QString::fromLatin1(kStemFilePrefix) + QString::number(nextStemNumber())
                                                  + QLatin1Char('_') + QString::number(nextFileStamp(*m_platform.clock))
                                                  + QStringLiteral(".wav"));
                StemJob job;
                job.sourcePath = fileName(entry.path);
                job.outPath = fileName(step.path);
                job.offsetMs = entry.offsetMs;
                job.effects = effectSettingsOf(entry.effects);
                job.trimStartMs = entry.trimStartMs;
                job.trimEndMs = entry.trimEndMs;
                job.fadeInMs = entry.fadeInMs;
                job.fadeOutMs = entry.fadeOutMs;
                step.render = m_platform.renderStem(std::move(job));
            }
            steps.push_back(std::move(step));
        }

        for (qsizetype i = 0; i < entries.size(); ++i) {
            const MixEntry& entry = entries[i];
            Step& step = steps[static_cast<std::size_t>(i)];
            qint64 lengthMs = step.cachedLengthMs;
            if (step.render) {
                QFuture<qint64> render = *step.render;
                lengthMs = co_await render;
                if (m_disposed)
                    throw std::runtime_error("disposed");
                if (lengthMs < 1) {
                    // Nothing was written: either trims or placement cut the whole layer (it is
                    // silent, as in a mixdown) or the file cannot be read (then it is unplayable).
                    const QString layer = entry.path;
                    auto check = [layer] { return layerFileReadable(layer); };
                    const bool readable = co_await runOnWorker(std::move(check));
                    if (m_disposed)
                        throw std::runtime_error("disposed");
                    if (readable)
                        m_unplayable.remove(entry.id);
                    else
                        m_unplayable.insert(entry.id);
                    // The layer gets no voice but the others still play. If every layer ends here,
                    // voices stays empty and the preparation answers false.
                    continue;
                }
                m_unplayable.remove(entry.id);
                const QString replacedPrefix = entry.id + QLatin1Char('|');
                // Drops the stems this layer had under earlier settings, file included, so at most
                // the newest render per entry id stays cached. stemKey puts the id first, which is
                // what makes the "id|" prefix test work; erase returns the next iterator, so only
                // the other branch advances.
                for (auto it = m_stemCache.begin(); it != m_stemCache.end();) {
                    if (it->first != step.key && it->first.startsWith(replacedPrefix)) {
                        if (it->second.path != step.path)
                            QFile::remove(it->second.path);
                        it = m_stemCache.erase(it);
                    } else {
                        ++it;
                    }
                }
                m_stemCache[step.key] = CachedStem{step.path, lengthMs};
            }
            StemVoice voice;
            voice.id = entry.id;
            // From here the engine holds a source that must be released once, either by the
            // cleanup below or, after the hand-over to m_voices, by teardownStems.
            voice.source = engine.loadWavFile(fileName(step.path));
            voice.lengthMs = lengthMs;
            voices.push_back(std::move(voice));
        }
    } catch (const std::exception& e) {
        // Only a flag is set here because a catch block cannot contain co_await, and the cleanup
        // has to await the teardown.
        failed = true;
        if (!m_disposed)
            AppLog::log(QStringLiteral("demo"), QStringLiteral("stem preparation failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        failed = true;
    }
    // The longest stem sets the song length: stems of 180,000 and 175,500 ms give 180,000 ms, and
    // the shorter voice simply ends earlier.
    qint64 longest = 0;
    for (const StemVoice& voice : voices)
        longest = std::max(longest, voice.lengthMs);
    if (failed || voices.empty() || longest == 0) {
        if (failed)
            co_await teardownStems();
        // These sources were never moved into m_voices, so teardownStems does not know them. Each
        // release has its own try so that one failure does not keep the rest loaded.
        for (const StemVoice& voice : voices) {
            try {
                engine.release(voice.source);
            } catch (...) {
            }
        }
        m_preparing = false;
        notifyListeners();
        co_return false;
    }
    m_voices = std::move(voices);
    m_stemSongMs = longest;
    m_stemStartUs = 0;
    m_stemMode = true;
    m_preparing = false;
    notifyListeners();
    co_return true;
}

// Fades out and stops whatever sounds, then releases every source. It can be called with nothing
// prepared, when it only resets the position fields. The cached files stay, so a later
// prepareStems can load them again without rendering.
QCoro::Task<> DemoMixer::teardownStems()
{
    Busy busy(this);
    m_stemMode = false;
    m_stemSongMs = 0;
    m_stemStartUs = 0;
    m_lastEnginePosUs.reset();
    if (m_voices.empty())
        co_return;
    // The voices leave the member before the wait below, so a tick or a second teardown that runs
    // meanwhile finds none and cannot stop or release them twice.
    const std::vector<StemVoice> voices = std::exchange(m_voices, {});
    PlaybackEngine& engine = *m_platform.engine;
    bool faded = false;
    for (const StemVoice& voice : voices) {
        if (voice.handle == 0 || !engine.isValid(voice.handle))
            continue;
        try {
            engine.fadeVolume(voice.handle, 0.0f, 0.025);
            faded = true;
        } catch (...) {
        }
    }
    // The fade lasts 25 ms and the wait 35 ms, so the voices are silent before they are cut and no
    // click is heard. Without a sounding voice there is nothing to wait for.
    if (faded)
        co_await delay(35);
    for (const StemVoice& voice : voices) {
        try {
            if (voice.handle != 0)
                engine.stop(voice.handle);
        } catch (...) {
        }
        // Kept apart from the stop, so that a failing stop still lets the source be released.
        try {
            engine.release(voice.source);
        } catch (...) {
        }
    }
}

// The longest voice is the reference because its position runs through to the song end; a shorter
// one would end early and make tickStems finish too soon. On equal lengths the first wins, and
// with no voices the answer is null. The pointer is valid only until m_voices changes.
DemoMixer::StemVoice* DemoMixer::refStem()
{
    StemVoice* best = nullptr;
    for (StemVoice& voice : m_voices)
        if (!best || voice.lengthMs > best->lengthMs)
            best = &voice;
    return best;
}

// Starts all voices afresh from m_stemStartUs, so callers set that first; the loop in tickStems
// jumps back this way. Each voice is created paused, moved into place and then released together
// with the others.
void DemoMixer::launchStemVoices()
{
    PlaybackEngine& engine = *m_platform.engine;
    try {
        for (StemVoice& voice : m_voices) {
            if (voice.handle != 0 && engine.isValid(voice.handle))
                engine.stop(voice.handle);
            voice.handle = 0;
        }
        for (StemVoice& voice : m_voices) {
            const MixEntry* entry = entryFor(voice.id);
            // A muted layer still gets a voice, at volume 0, so that it runs in step and can be
            // unmuted live.
            const double volume = !entry || entry->muted ? 0.0 : clampedVolume(entry->volume);
            const double pan = entry ? clampedPan(entry->pan) : 0.0;
            voice.handle = engine.play(voice.source, static_cast<float>(volume), static_cast<float>(pan), true);
            // The engine seeks in frames at 44,100 Hz: a start of 2,000,000 µs becomes frame
            // 88,200.
            if (m_stemStartUs > 0)
                engine.seek(voice.handle, usToFrames(m_stemStartUs));
        }
        // One group, so every voice starts in the same engine block.
        const GroupId group = engine.createGroup();
        for (const StemVoice& voice : m_voices)
            engine.addToGroup(group, voice.handle);
        engine.unpauseGroup(group);
        engine.destroyGroup(group);
    } catch (const std::exception& e) {
        AppLog::log(QStringLiteral("demo"), QStringLiteral("stems did not start: ") + QString::fromUtf8(e.what()));
    }
    // Forgets the previous run's reports, so that tickStems waits for two differing positions
    // before it extrapolates again.
    m_lastEnginePosUs.reset();
    m_stemsMoving = false;
    setAnchor(m_stemStartUs);
}

// Turns the reference voice's position into the playhead and handles the loop and the song end. No
// valid reference voice counts as the end of the song.
void DemoMixer::tickStems()
{
    PlaybackEngine& engine = *m_platform.engine;
    StemVoice* ref = refStem();
    const std::optional<std::int64_t> frames =
        ref && ref->handle != 0 && engine.isValid(ref->handle) ? engine.position(ref->handle) : std::nullopt;
    if (!frames) {
        finishStems();
        return;
    }
    const qint64 posUs = framesToUs(*frames);
    // The same position can be reported on several ticks, so the anchor moves only when it
    // changes. The first report after a launch merely sets a baseline; the second, different one
    // proves movement.
    if (posUs != m_lastEnginePosUs) {
        m_stemsMoving = m_stemsMoving || m_lastEnginePosUs.has_value();
        m_lastEnginePosUs = posUs;
        setAnchor(posUs);
    }
    // The loop end is compared with what is heard, not with what the engine has reached. With a
    // latency of 58,440 µs, a loop end at 10,000,000 µs jumps back once the engine reports
    // 10,058,440.
    if (m_loopStartUs && m_loopEndUs && posUs - m_stemLatencyUs >= *m_loopEndUs) {
        m_stemStartUs = *m_loopStartUs;
        launchStemVoices();
        m_playheadUs = *m_loopStartUs;
    } else if (posUs / 1000 >= m_stemSongMs) {
        finishStems();
        return;
    } else {
        // Extrapolated only once the engine reports the voices moving: an output that takes a
        // while to start (a waking sound server) would otherwise run the playhead ahead of the
        // audio and then throw it back.
        const qint64 sinceAnchor = m_stemsMoving ? elapsedUs() - m_anchorUs : 0;
        // An anchor at 3,000,000 µs, 5,000 µs ago, with 58,440 µs of latency gives 2,946,560. Just
        // after a start from zero the result is negative, hence the clamp.
        const qint64 smoothed = m_anchorPosUs + sinceAnchor - m_stemLatencyUs;
        m_playheadUs = std::clamp<qint64>(smoothed, 0, m_stemSongMs * 1000);
    }
    notifyListeners();
}

// Ends playback and rewinds to zero but keeps m_voices, their sources and m_stemMode, so the stems
// can be launched again without a new preparation.
void DemoMixer::finishStems()
{
    PlaybackEngine& engine = *m_platform.engine;
    for (StemVoice& voice : m_voices) {
        try {
            if (voice.handle != 0 && engine.isValid(voice.handle))
                engine.stop(voice.handle);
        } catch (...) {
        }
        voice.handle = 0;
    }
    m_playing = false;
    m_stemStartUs = 0;
    m_playheadUs = 0;
    releaseWake();
    notifyListeners();
}

// Pushes the entries' current levels to the running voices, with no new render. A voice whose
// entry is gone keeps its level, and listeners are told even when no voice was running.
void DemoMixer::applyStemLevels()
{
    PlaybackEngine& engine = *m_platform.engine;
    for (const StemVoice& voice : m_voices) {
        if (voice.handle == 0 || !engine.isValid(voice.handle))
            continue;
        const MixEntry* entry = entryFor(voice.id);
        if (!entry)
            continue;
        try {
            engine.setVolume(voice.handle, static_cast<float>(entry->muted ? 0.0 : clampedVolume(entry->volume)));
            engine.setPan(voice.handle, static_cast<float>(clampedPan(entry->pan)));
        } catch (...) {
        }
    }
    notifyListeners();
}
