/*
 * Records one take over the backing and turns it into a layer. startRecording prepares the mix and
 * click, then captures through the native engine or, if that is absent or refuses, through the
 * recorder service, where anchorClassicTake starts the backing and measures the delay.
 * stopRecording runs the saving pass: silence, stop the capture, align and clean, cut the head,
 * lift the level, store the layer. The m_pass fields freeze the take's settings at the start so
 * that the saving pass uses the same ones, and m_trimHeadMs carries the head cut between the
 * steps. After awaits the QPointer is tested, because the screen may have closed.
 */
#include "features/practice/screens/studio/studio_recording_pass.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/engine/take_log_sink.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/jobs/wave_thumb.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_sync.h"
#include "platform/haptics.h"
#include "services/audio_recorder_service.h"
#include "services/recorder_exception.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

void demoLog(const QString& text)
{
    TakeLogSink::current().log(QStringLiteral("demo"), text);
}

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The list must not be empty; the callers check that first. For an even count the upper of the two
// middle values is taken, so 12 values give the seventh smallest. Unlike a mean, it is hardly
// moved by one late reading.
double StudioRecordingPass::median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool StudioRecordingPass::cleanBleedOn() const
{
    return m_state.m_cleanBleed && TakeAligner::isAvailable();
}

qint64 StudioRecordingPass::nowUs() const
{
    return m_state.clock().monotonicMicroseconds();
}

QCoro::Task<> StudioRecordingPass::silenceBacking(bool keepPreparedFile)
{
    if (DemoMixer* mixer = m_state.m_mixer) {
        // The click is cleared along with the stop, so that later playback of the mix does not
        // carry the guide of this take.
        mixer->setGuideClick(std::nullopt);
        QCoro::Task<> stopping = mixer->stop(DemoMixerStopOptions{.keepLoop = true, .keepPreparedFile = keepPreparedFile});
        co_await std::move(stopping);
    }
}

QCoro::Task<> StudioRecordingPass::startRecording()
{
    DemoStudioState& s = m_state;
    if (s.m_recording || s.m_preparing || !s.m_armedName)
        co_return;
    QPointer<DemoStudioState> state(&s);
    // The name and target are copied before the first await, because the armed layer can change
    // while the permission is being asked.
    const QString name = *s.m_armedName;
    const TrackPtr target = s.m_armedTarget;

    QCoro::Task<bool> asking = s.m_recorder->hasPermission();
    const bool allowed = co_await std::move(asking);
    if (!state || !s.stillShown())
        co_return;
    if (!allowed) {
        s.showMessage(QStringLiteral("Microphone permission is needed to record."));
        co_return;
    }
    AudioStorage& storage = s.storage();
    s.m_preparing = true;
    s.rebuild();
    // Comes before m_syncCompMs is read below, so the trim is worked out with the compensation
    // that follows from this refresh.
    QCoro::Task<> refreshing = StudioSync::refreshSyncRoute(s);
    co_await std::move(refreshing);
    if (!state)
        co_return;
    DemoMixer* mixer = s.m_mixer;
    {
        QCoro::Task<> stopping = mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state)
        co_return;

    // The layer being recorded again is left out, so its old length does not stretch the backing.
    // Other layers ending at 30000 and 42000 give 42000.
    qint64 songMs = 0;
    for (const auto& t : s.project()->tracks)
        if (!target || t->id != target->id)
            songMs = std::max(songMs, t->offsetMs + t->durationMs);
    // With no other layer there is no length to follow, so the click track gets a fixed one.
    if (songMs == 0 && s.m_clickTrack)
        songMs = kClickSongMs;
    const bool clickWanted = s.m_countIn || s.m_clickTrack;
    // The count-in bar is asked for only when the take starts at 0; a take punched in later has no
    // lead-in bar even with count-in switched on.
    mixer->setGuideClick(clickWanted ? std::optional<int>(s.tempo()) : std::nullopt,
        DemoMixerGuideClick{.clickThrough = s.m_clickTrack, .clickVolume = s.m_clickVolume,
            .leadInBar = s.m_countIn && s.m_punchInMs == 0, .songMs = songMs});

    MixEntryOptions options;
    // The old audio of the replaced layer must not play under its own new take.
    if (target)
        options.excludeId = target->id;
    QCoro::Task<QList<MixEntry>> listing = s.mixEntries(options);
    const QList<MixEntry> entries = co_await std::move(listing);
    if (!state)
        co_return;
    QCoro::Task<bool> preparing = mixer->prepare(entries, DemoMixerPrepareOptions{.forRecording = true});
    const bool backing = co_await std::move(preparing);
    if (!state)
        co_return;
    if (!s.stillShown()) {
        QCoro::Task<> silencing = silenceBacking(false);
        co_await std::move(silencing);
        co_return;
    }
    // No backing is normal when there are no entries, as for a first layer. With entries it means
    // the mix could not be built, and the take is cancelled before any capture starts.
    if (!backing && !entries.isEmpty()) {
        QCoro::Task<> silencing = silenceBacking(false);
        co_await std::move(silencing);
        if (state && s.stillShown()) {
            s.m_preparing = false;
            s.rebuild();
            s.showMessage(QStringLiteral("Couldn’t build the backing mix — take cancelled. Check the layers’ audio and try again."),
                7000);
        }
        co_return;
    }

    // The name is made from the wall clock in milliseconds, so a take for an existing layer is
    // written to a file of its own.
    const qint64 epochMs = s.clock().now().microsecondsSinceEpoch() / 1000;
    QCoro::Task<QString> resolving = storage.resolve(QStringLiteral("demo_%1.wav").arg(epochMs));
    const QString takePath = co_await std::move(resolving);
    if (!state)
        co_return;
    s.m_takePath = takePath;
    // These copies describe this take and are read again after it stops. Without a backing the
    // punch-in counts as 0, as there is no mix to line up with.
    s.m_passMixPath = backing ? mixer->mixPath() : std::nullopt;
    s.m_passClickPath = mixer->clickPath();
    s.m_passPunchInMs = backing ? s.m_punchInMs : 0;
    s.m_passLeadInMs = mixer->guideLeadInMs();
    s.m_passCleanBleed = cleanBleedOn();
    const qint64 comp = s.m_syncCompMs;
    const qint64 lead = s.m_passLeadInMs;

    s.m_nativeActive = false;
    if (s.m_nativeEngine) {
        const QString input = s.scope().preferences().getString(QStringLiteral("audio.inputDeviceName")).value_or(QString());
        // The engine is given the mix and the take path together, so it plays and captures in one
        // transport. A refusal is not an error: the recorder path below takes over.
        s.m_nativeActive = s.m_nativeEngine->start(int(backing ? s.m_punchInMs : 0),
            s.m_passMixPath.value_or(QString()), input, takePath);
        if (!s.m_nativeActive)
            demoLog(QStringLiteral("native transport refused — falling back to the classic path"));
    }
    // Remembered apart from m_nativeActive, which is cleared on stopping while the later alignment
    // still needs to know which path was used.
    s.m_passNative = s.m_nativeActive;

    if (s.m_nativeActive) {
        // A first value from the stored compensation, replaced if alignment runs. Compensation 120
        // with a lead-in of 2000 and punch-in 0 gives 2120; with no lead-in and punch-in 5000 it
        // gives -4880, so the value may be negative.
        s.m_trimHeadMs = backing ? comp + lead - s.m_punchInMs : 0;
        s.m_clockPairs.clear();
        demoLog(QStringLiteral("native take: trimHead=%1ms (route=%2, comp=%3, calibrated=%4, lead=%5, punch=%6, backing=%7, "
                               "backend=%8)")
                    .arg(s.m_trimHeadMs)
                    .arg(s.m_route)
                    .arg(comp)
                    .arg(flag(s.m_syncCalibrated))
                    .arg(lead)
                    .arg(s.m_punchInMs)
                    .arg(flag(backing))
                    .arg(s.m_nativeEngine->backendName().value_or(QStringLiteral("unknown"))));
        // Holds the shown playhead back behind the engine. A calibrated compensation of 200 gives
        // 120, and one of 500 gives 300, which is limited to 250.
        m_playheadOffsetMs = s.m_syncCalibrated ? std::clamp<qint64>(std::llround(0.6 * double(comp)), 40, 250) : 50;
        if (s.m_nativePoll)
            s.clock().cancelTimer(s.m_nativePoll);
        // Each run arms the next one 50 ms later. The chain ends once the state is gone or
        // m_nativeActive is false, so stopping has to clear that flag.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, state, poll] {
            if (!state || !m_state.m_nativeActive)
                return;
            nativePoll();
            m_state.m_nativePoll = m_state.clock().startTimer(50, [p = std::weak_ptr(poll)] {
                if (auto f = p.lock())
                    (*f)();
            });
        };
        s.m_nativePoll = s.clock().startTimer(50, [poll] { (*poll)(); });
        m_pollKeeper = poll;
    } else {
        // A failed monitor is ignored, because the start of the recording below decides whether
        // the microphone works.
        try {
            QCoro::Task<> monitoring = s.m_recorder->startMonitor();
            co_await std::move(monitoring);
        } catch (const std::exception&) {
        }
        if (!state)
            co_return;
        std::exception_ptr failure;
        try {
            QCoro::Task<> recording = s.m_recorder->start(takePath);
            co_await std::move(recording);
        } catch (...) {
            // The exception is kept and handled after the block, since C++ does not allow co_await
            // inside a catch handler and the backing must be silenced first.
            failure = std::current_exception();
        }
        if (!state)
            co_return;
        if (failure) {
            QCoro::Task<> silencing = silenceBacking(false);
            co_await std::move(silencing);
            if (!state || !s.stillShown())
                co_return;
            s.m_preparing = false;
            s.rebuild();
            QString message;
            try {
                std::rethrow_exception(failure);
            } catch (const RecorderException& error) {
                message = QString::fromUtf8(error.what());
            } catch (...) {
                message = QStringLiteral("The microphone failed to start: ") + describeException(failure);
            }
            s.showMessage(message, 7000);
            co_return;
        }
    }

    // The zero point for the classic anchor, taken once capture has started and before the backing
    // does.
    const qint64 t0 = nowUs();
    if (!s.m_nativeActive) {
        // Without a backing this 0 stays, so nothing is cut from the head of a classic take. With
        // one, anchorClassicTake sets the value.
        s.m_trimHeadMs = 0;
        s.m_clockPairs.clear();
    }
    // Recording runs from here on; the anchors are measured while it does.
    if (s.stillShown()) {
        Haptics::current().medium();
        s.m_preparing = false;
        s.m_recording = true;
        // The armed layer becomes the rolling one. Arming is cleared here, and the saving pass
        // reads the rolling fields instead.
        s.m_rollingTarget = target;
        s.m_rollingName = name;
        s.m_armedName.reset();
        s.m_armedTarget = nullptr;
        s.m_previewing = false;
        s.m_elapsed = std::chrono::milliseconds(0);
        s.rebuild();
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [state, tick] {
            if (!state || !state->m_elapsedTicker)
                return;
            // Elapsed time is counted in steps of 200 ms and not read from the clock. It serves
            // the display, the 45 second drift limit and the length of a take whose capture
            // reports none.
            state->m_elapsed += std::chrono::milliseconds(200);
            if (state->stillShown())
                state->rebuild();
            state->m_elapsedTicker = state->clock().startTimer(200, [p = std::weak_ptr(tick)] {
                if (auto f = p.lock())
                    (*f)();
            });
        };
        s.m_elapsedTicker = s.clock().startTimer(200, [tick] { (*tick)(); });
        m_tickKeeper = tick;
        if (backing) {
            s.showMessage(cleanBleedOn() ? QStringLiteral("Recording on speakers — the backing is cleaned off your take "
                                                          "afterwards. Headphones are still cleanest.")
                                         : QStringLiteral("Tip: wear headphones so the other layers aren’t re-recorded."));
        }
    }
    // Only the classic path with a backing needs this, as recorder and mixer are started
    // separately there.
    if (!s.m_nativeActive && backing) {
        QCoro::Task<> anchoring = anchorClassicTake(t0);
        co_await std::move(anchoring);
    }
}

// Starts the backing after the capture and measures how far apart they run. Up to 12 pairs of
// elapsed time and mixer position are gathered in at most 90 rounds, and their median becomes the
// head trim. It gives up without a result if the recording ends meanwhile.
QCoro::Task<> StudioRecordingPass::anchorClassicTake(qint64 t0Us)
{
    DemoStudioState& s = m_state;
    QPointer<DemoStudioState> state(&s);
    DemoMixer* mixer = s.m_mixer;
    if (s.m_punchInMs > 0)
        mixer->seekTo(std::chrono::milliseconds(s.m_punchInMs));
    // Taken just before the start call, as the stand-by measure if the mixer never reports a
    // position.
    const qint64 t1 = nowUs();
    {
        QCoro::Task<> starting = mixer->start();
        co_await std::move(starting);
    }
    if (!state)
        co_return;
    QList<double> lags;
    QList<double> captures;
    std::optional<double> lastPosition;
    std::optional<qint64> lastSamples;
    for (int round = 0; round < 90 && lags.size() < 12; ++round) {
        if (!state || !s.m_recording || !s.m_mixer)
            co_return;
        const auto position = s.m_mixer->position();
        const double e = double(nowUs() - t0Us) / 1000.0;
        const qint64 samples = s.m_recorder ? s.m_recorder->deliveredSamples() : 0;
        // Samples become milliseconds at 44.1 per millisecond: 44100 delivered samples are 1000 ms
        // of captured audio.
        const double c = double(samples) / 44.1;
        if (position && position->count() > 0) {
            const double p = double(position->count()) / 1000.0;
            // Only a position that has moved on counts. Reading the same one twice would let the
            // clock run while the position stands still and make the lag look longer.
            if (!lastPosition || p > *lastPosition) {
                lags << e - p;
                // Pairs of played and captured time, kept for the drift estimate when the take
                // stops.
                if (samples > 0)
                    s.m_clockPairs.append({p, c});
                lastPosition = p;
            }
        }
        // The same rule for the recorder: a count that has not grown says nothing new about the
        // capture delay.
        if (samples > 0 && (!lastSamples || samples > *lastSamples)) {
            captures << e - c;
            lastSamples = samples;
        }
        // Waits are short until the first position arrives, so the start is caught early, and then
        // longer to spread the readings out.
        QCoro::Task<> waiting = studioPause(s.clock(), lags.isEmpty() ? 8 : 45);
        co_await std::move(waiting);
    }
    if (!state)
        co_return;
    const qint64 comp = s.m_syncCompMs;
    const qint64 lead = s.m_passLeadInMs;
    if (!lags.isEmpty()) {
        const double L = median(lags);
        // Fewer than three capture readings are too few to use, so the capture delay is then taken
        // as 0.
        const double C = captures.size() >= 3 ? median(captures) : 0.0;
        // L is how far the backing runs behind the clock and C how far the captured audio does;
        // the difference is the backing's place in the file. With L 300, C 50, compensation 120
        // and no lead-in the trim is 370.
        s.m_trimHeadMs = comp + std::llround(L - C) + lead;
        const auto [lo, hi] = std::minmax_element(lags.begin(), lags.end());
        qDebug().noquote() << QStringLiteral("[demo] anchor: trimHead=%1ms (n=%2, spread=%3ms, captureN=%4, comp %5, lead=%6)")
                                  .arg(s.m_trimHeadMs)
                                  .arg(lags.size())
                                  .arg(std::llround(*hi - *lo))
                                  .arg(captures.size())
                                  .arg(comp)
                                  .arg(lead);
    } else {
        // No position was seen, so the time between the start of capture and the start call is
        // used. A gap of 180000 microseconds adds 180 ms.
        s.m_trimHeadMs = comp + (t1 - t0Us) / 1000 + lead;
        qDebug().noquote() << QStringLiteral("[demo] anchor fallback: trimHead=%1ms").arg(s.m_trimHeadMs);
    }
}

void StudioRecordingPass::nativePoll()
{
    DemoStudioState& s = m_state;
    if (!s.m_nativeEngine)
        return;
    const std::optional<TakeEngineState> engine = s.m_nativeEngine->state();
    if (!engine)
        return;
    // Lead-in and display delay are taken off the engine's time. At 2500 with a lead-in of 2000
    // and an offset of 120 the playhead shows 380; during the lead-in the value is negative and
    // the playhead is left alone.
    const qint64 position = engine->playMs - s.m_passLeadInMs - m_playheadOffsetMs;
    if (position >= 0 && s.m_mixer)
        s.m_mixer->externalTick(std::chrono::milliseconds(position));
    // The recorder is not capturing on the native path, so the engine's peak is fed in for the
    // level display.
    if (s.m_recorder)
        s.m_recorder->pushExternalLevel(engine->peak);
}

void StudioRecordingPass::stopTicker()
{
    // The handle is set to 0 as well as cancelled, because a tick that still runs checks it and
    // then does not arm another.
    if (m_state.m_elapsedTicker)
        m_state.clock().cancelTimer(std::exchange(m_state.m_elapsedTicker, 0));
    m_tickKeeper.reset();
}

QCoro::Task<> StudioRecordingPass::stopRecording()
{
    DemoStudioState& s = m_state;
    if (!s.m_recording || s.m_saving)
        co_return;
    QPointer<DemoStudioState> state(&s);
    // m_recording stays true until the pass is over, and startRecording refuses while it is set,
    // so no new take can begin during saving.
    s.m_saving = true;
    s.rebuild();
    try {
        QCoro::Task<> passing = stopRecordingPass();
        co_await std::move(passing);
    } catch (const std::exception& error) {
        // An exception ends the pass but not this function, so both flags below are cleared and
        // the studio can be used again.
        AppLog::error(QStringLiteral("demo"), QStringLiteral("stop-take pass failed: ") + QString::fromUtf8(error.what()));
        if (state && s.stillShown())
            s.showMessage(QStringLiteral("Something went wrong saving the take: ") + QString::fromUtf8(error.what()), 7000);
    }
    if (!state)
        co_return;
    s.m_recording = false;
    s.m_saving = false;
    if (s.stillShown())
        s.rebuild();
}

QCoro::Task<> StudioRecordingPass::stopRecordingPass()
{
    DemoStudioState& s = m_state;
    QPointer<DemoStudioState> state(&s);
    Haptics::current().medium();
    stopTicker();
    double drift = 1.0;
    // Drift must be estimated before the backing is silenced, while the mixer still plays. Short
    // takes and those with fewer than three clock pairs keep 1.0, which means no correction.
    if (s.m_mixer && s.m_mixer->playing() && s.m_elapsed >= std::chrono::seconds(45) && s.m_clockPairs.size() >= 3) {
        QCoro::Task<double> estimating = StudioSync::estimateDrift(s);
        drift = co_await std::move(estimating);
        if (!state)
            co_return;
    }
    {
        // The prepared mix file is kept, because alignAndClean still compares the take with it.
        QCoro::Task<> silencing = silenceBacking(true);
        co_await std::move(silencing);
    }
    if (!state)
        co_return;
    qint64 recorded = -1;
    if (s.m_passNative) {
        if (s.m_nativePoll)
            s.clock().cancelTimer(std::exchange(s.m_nativePoll, 0));
        m_pollKeeper.reset();
        recorded = s.m_nativeEngine ? s.m_nativeEngine->stopMs() : -1;
        s.m_nativeActive = false;
    } else {
        std::exception_ptr failure;
        try {
            QCoro::Task<> stopping = s.m_recorder->stop();
            co_await std::move(stopping);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!state)
            co_return;
        // If the recorder cannot finish the file, the pass ends here and the project gets no
        // layer.
        if (failure) {
            QString message;
            try {
                std::rethrow_exception(failure);
            } catch (const RecorderException& error) {
                message = QString::fromUtf8(error.what());
            } catch (...) {
                message = QStringLiteral("The take couldn’t be saved: ") + describeException(failure);
            }
            if (s.stillShown())
                s.showMessage(message, 7000);
            co_return;
        }
    }
    const QString takePath = s.m_takePath.value_or(QString());
    const QString fileName = QFileInfo(takePath).fileName();
    // Must run before the head is cut: it measures and cleans on the untrimmed take, and it may
    // replace m_trimHeadMs, which the next step uses.
    if (s.m_passMixPath && TakeAligner::isAvailable()) {
        QCoro::Task<> aligning = alignAndClean(takePath);
        co_await std::move(aligning);
        if (!state)
            co_return;
    }
    // The classic path reports no length, so the ticker's count stands in. A take of 12.3 seconds
    // counts as about 12200 ms, unless the head cut returns an exact length.
    if (recorded < 1)
        recorded = s.m_elapsed.count();
    qint64 duration = recorded;
    try {
        QFuture<qint64> aligned = alignWavHeadAsync(AlignJob{takePath.toStdString(), s.m_trimHeadMs, drift});
        const qint64 answer = co_await aligned;
        // An answer below 1 or an exception keeps the earlier length, and the take is still saved.
        if (answer >= 1)
            duration = answer;
    } catch (const std::exception&) {
    }
    if (!state)
        co_return;
    // Raising the level is optional: when it fails, the take is stored as it is.
    try {
        QFuture<bool> lifted = liftTakeLevelInPlaceAsync(takePath);
        co_await lifted;
    } catch (const std::exception&) {
    }
    if (!state)
        co_return;
    // The audio under this path has been changed since it was captured, so a shape worked out
    // earlier would not match it.
    invalidateTrackShape(takePath);
    const ProjectPtr project = s.project();
    const TrackPtr target = s.m_rollingTarget;
    if (!target) {
        auto layer = std::make_shared<DemoTrack>();
        layer->name = s.m_rollingName;
        layer->fileName = fileName;
        layer->durationMs = duration;
        layer->volume = kNewLayerVolume;
        QCoro::Task<> adding = s.performances().addTrack(project, layer);
        co_await std::move(adding);
    } else {
        QCoro::Task<> replacing = s.performances().replaceTrackAudio(project, target, fileName, duration);
        co_await std::move(replacing);
        // The punch-in is already taken into account in the head trim, so an offset left from the
        // old audio would shift the new take a second time.
        QCoro::Task<> placing = s.performances().setTrackOffset(target, 0);
        co_await std::move(placing);
    }
    if (!state)
        co_return;
    s.m_rollingTarget = nullptr;
    // The punch-in holds for one take; the next one starts at the beginning unless a new point is
    // set.
    s.m_punchInMs = 0;
    if (s.stillShown())
        s.showMessage(QStringLiteral("“") + s.m_rollingName + QStringLiteral("” saved — record the next layer or play the mix."));
}

// Finds the take's lag against the mix, sets the head trim from it and cleans the backing or click
// off the take. m_passMixPath must be set, as stopRecordingPass checks. takePath is held by
// reference across the awaits, so the caller has to keep its string until the task is done.
QCoro::Task<> StudioRecordingPass::alignAndClean(const QString& takePath)
{
    DemoStudioState& s = m_state;
    QPointer<DemoStudioState> state(&s);
    const bool native = s.m_passNative;
    // Bleed cleaning compares with the whole mix, otherwise with the click alone. With no click
    // file there is nothing to remove, and only the alignment is done.
    const std::optional<QString> reference = s.m_passCleanBleed ? s.m_passMixPath : s.m_passClickPath;
    try {
        if (reference && s.stillShown())
            s.showMessage(s.m_passCleanBleed ? QStringLiteral("Cleaning the backing off your take…")
                                             : QStringLiteral("Removing the metronome from your take…"));
        // The native transport plays and captures together, so its lag is searched from 0 up. The
        // classic path starts the two apart, which calls for a wider range that also allows a
        // small negative lag.
        const int minLag = native ? 0 : -100;
        const int maxLag = native ? StudioSync::kRouteMaxLagMs : 2000;
        QCoro::Task<TakeAnalysis> analyzing =
            TakeAligner::analyze(*s.m_passMixPath, takePath, minLag, maxLag, int(s.m_passPunchInMs));
        const TakeAnalysis r = co_await std::move(analyzing);
        if (!state)
            co_return;
        const qint64 lagFrames = r.ok ? r.lagFrames : 0;
        const qint64 comp = s.m_syncCompMs;
        if (native && !r.ok) {
            // Without a confident lag the stored compensation is used, by the same formula as at
            // the start of the take.
            s.m_trimHeadMs = comp + s.m_passLeadInMs - s.m_passPunchInMs;
            demoLog(QStringLiteral("no confident lag (conf %1) — trimming by stored comp=%2 (route=%3)")
                        .arg(r.confidence, 0, 'f', 1)
                        .arg(comp)
                        .arg(s.m_route));
        } else if (native) {
            const int lag = int(std::clamp<qint64>(std::llround(r.lagMs), 0, StudioSync::kRouteMaxLagMs));
            // The measurement also refines the stored compensation for later takes. This take is
            // trimmed by the measured lag itself: 133.6 rounds to 134, and with a lead-in of 2000
            // and punch-in 0 gives 2134.
            const int after = StudioSync(s).refineCalibration(lag);
            s.m_trimHeadMs = lag + s.m_passLeadInMs - s.m_passPunchInMs;
            demoLog(QStringLiteral("measured lag=%1ms (conf %2) → trim by measured %3ms (route=%4, fallback comp now %5)")
                        .arg(r.lagMs, 0, 'f', 1)
                        .arg(r.confidence, 0, 'f', 1)
                        .arg(lag)
                        .arg(s.m_route)
                        .arg(after));
        } else if (r.ok) {
            // A confident measurement replaces the value from anchorClassicTake. Without one, that
            // earlier value stays.
            s.m_trimHeadMs = std::llround(r.lagMs) + s.m_passLeadInMs - s.m_passPunchInMs;
            demoLog(QStringLiteral("classic measured lag=%1ms → trim=%2ms").arg(r.lagMs, 0, 'f', 1).arg(s.m_trimHeadMs));
        }
        if (reference) {
            if (r.ok || native) {
                // Cleaning needs the lag in frames. A native take without a measurement uses the
                // compensation instead: 120 ms times 44.1 is 5292 frames.
                const qint64 frames = r.ok ? lagFrames : std::llround(double(comp) * 44.1);
                QCoro::Task<TakeCleaning> cleaning = TakeAligner::clean(*reference, takePath, int(s.m_passPunchInMs), frames);
                const TakeCleaning cleaned = co_await std::move(cleaning);
                if (!state)
                    co_return;
                demoLog(QStringLiteral("%1 clean ok=%2 erle=%3dB (lag=%4f, measured=%5)")
                            .arg(s.m_passCleanBleed ? QStringLiteral("bleed") : QStringLiteral("metronome"))
                            .arg(flag(cleaned.ok))
                            .arg(cleaned.erleDb, 0, 'f', 1)
                            .arg(frames)
                            .arg(flag(r.ok)));
            } else {
                // A classic take with no confident lag has nothing to line the reference up with,
                // so its audio is left as recorded.
                demoLog(QStringLiteral("clean skipped — no lag (classic, low conf)"));
            }
        }
    } catch (const std::exception& error) {
        // A failure is only logged. The saving pass goes on with whatever head trim was set by
        // then, so the take is not lost.
        demoLog(QStringLiteral("take align/clean failed: ") + QString::fromUtf8(error.what()));
    }
}
