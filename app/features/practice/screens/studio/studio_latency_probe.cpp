/*
 * Measures the delay between playing a known sound and recording it. run writes the probe WAV to
 * the temp folder, tries the native engine with the aligner, and turns to the media player with
 * the recorder service if that gives no result. Both ways play the probe while recording to a
 * capture file, then compute the lag from that file. A missing result is nullopt; the reason is
 * left in the state's m_probeFailure and details go to the log.
 */
#include "features/practice/screens/studio/studio_latency_probe.h"

#include "core/audio/wav_format.h"
#include "core/preferences.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/engine/take_log_sink.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_recording_pass.h"
#include "features/practice/screens/studio/studio_sync.h"
#include "platform/playback/media_player.h"
#include "services/audio_recorder_service.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

void demoLog(const QString& text)
{
    TakeLogSink::current().log(QStringLiteral("demo"), text);
}

// True only if the file opened, took every byte and was flushed; a partly written probe would
// spoil the measurement. The QFile closes on return, before anything plays it.
bool writeProbeFile(const QString& path)
{
    const std::vector<std::uint8_t> pcm = buildProbeWavPcm();
    const std::vector<std::uint8_t> wav = buildWav(kProbeSampleRate, 1, std::span<const std::uint8_t>(pcm));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(reinterpret_cast<const char*>(wav.data()), qint64(wav.size())) == qint64(wav.size()) && file.flush();
}

} // namespace

QCoro::Task<std::optional<ProbeResult>> StudioLatencyProbe::run(DemoStudioState& s)
{
    // The default reason, set before anything can fail. fallback replaces it if the microphone
    // delivered nothing. It is also set ahead of a successful run, so it means something only when
    // no result came back.
    s.m_probeFailure = ProbeFailure::noPings;
    QString folder;
    try {
        folder = s.platform().tempFolder();
    } catch (const std::exception& error) {
        // A folder that cannot be reached is a probe without result.
        demoLog(QStringLiteral("latency probe failed: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    const QString probePath = QDir(folder).filePath(QStringLiteral("latency_probe.wav"));
    const QString capturePath = QDir(folder).filePath(QStringLiteral("latency_probe_capture.wav"));
    std::optional<ProbeResult> answer;
    if (!writeProbeFile(probePath)) {
        demoLog(QStringLiteral("latency probe failed: cannot write ") + probePath);
    } else {
        QPointer<DemoStudioState> state(&s);
        bool done = false;
        if (s.m_nativeEngine && TakeAligner::isAvailable()) {
            QCoro::Task<std::optional<ProbeResult>> measuring = native(s, probePath, capturePath);
            answer = co_await std::move(measuring);
            done = answer.has_value();
        }
        // The state is tested again because it may have gone during the native attempt, and
        // fallback works on a reference to it.
        if (!done && state) {
            QCoro::Task<std::optional<ProbeResult>> measuring = fallback(s, probePath, capturePath);
            answer = co_await std::move(measuring);
        }
    }
    // Both ways lead here, so the temp files are removed after success and failure alike. Removing
    // a file that was never made merely returns false.
    QFile::remove(probePath);
    QFile::remove(capturePath);
    co_return answer;
}

// Returning nullopt is the cue for run to try the fallback, whether the engine didn't start, the
// lag was not certain enough or an exception came.
QCoro::Task<std::optional<ProbeResult>> StudioLatencyProbe::native(DemoStudioState& s, QString probePath, QString capturePath)
{
    QPointer<DemoStudioState> state(&s);
    try {
        // The stored input device name, or an empty one if none was chosen.
        const QString input = s.scope().preferences().getString(QStringLiteral("audio.inputDeviceName")).value_or(QString());
        if (!s.m_nativeEngine->start(0, probePath, input, capturePath))
            co_return std::nullopt;
        QCoro::Task<> listening = studioPause(s.clock(), kListenMs);
        co_await std::move(listening);
        // The engine may be dropped during the pause even if the state lives on, so both are
        // tested before it is touched.
        if (!state || !s.m_nativeEngine)
            co_return std::nullopt;
        // The capture is analysed only after the engine has stopped recording to it.
        s.m_nativeEngine->stopMs();
        QCoro::Task<TakeAnalysis> analyzing = TakeAligner::analyze(probePath, capturePath, 0, StudioSync::kRouteMaxLagMs, 0);
        const TakeAnalysis r = co_await std::move(analyzing);
        if (r.ok) {
            // Rounded to whole milliseconds and kept within 0 and the route's maximum: a lag of
            // -3.4 rounds to -3 and is reported as 0.
            const int latency = int(std::clamp<qint64>(std::llround(r.lagMs), 0, StudioSync::kRouteMaxLagMs));
            demoLog(QStringLiteral("latency probe (native) → %1ms (conf %2)").arg(latency).arg(r.confidence, 0, 'f', 1));
            // Only the latency is measured here; the other two values are constants.
            co_return ProbeResult{latency, 6, 0.0};
        }
        demoLog(QStringLiteral("latency probe (native): no confident lag (conf %1) — trying fallback").arg(r.confidence, 0, 'f', 1));
    } catch (const std::exception& error) {
        demoLog(QStringLiteral("latency probe (native) failed: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// Player and recorder run on separate clocks, so the capture alone can't tell when the probe
// began. The loop therefore notes pairs of recorded samples and playback position, and their
// median tells estimateLatency where playback started within the capture.
QCoro::Task<std::optional<ProbeResult>> StudioLatencyProbe::fallback(DemoStudioState& s, QString probePath, QString capturePath)
{
    QPointer<DemoStudioState> state(&s);
    // The service can disappear during any wait, so it is held by a QPointer and tested again
    // after pauses.
    QPointer<AudioRecorderService> recorder = s.m_recorder.get();
    if (!recorder)
        co_return std::nullopt;
    // Remembered so that the clean-up ends monitoring only if it was started here.
    const bool wasMonitoring = recorder->isMonitoring();
    std::unique_ptr<MediaPlayer> player = s.platform().makeMediaPlayer();
    Clock& clock = s.clock();
    bool heard = false;
    std::optional<ProbeResult> answer;
    try {
        // Recording is started before playback, so the sample count is already running and the
        // start of the probe is not cut off.
        QCoro::Task<> monitoring = recorder->startMonitor();
        co_await std::move(monitoring);
        QCoro::Task<> recording = recorder->start(capturePath);
        co_await std::move(recording);
        QCoro::Task<> loading = player->setSource(probePath);
        co_await std::move(loading);
        QCoro::Task<> playing = player->play(0);
        co_await std::move(playing);
        QList<double> anchors;
        std::optional<double> lastPosition;
        qint64 waitedMs = 0;
        // Ends with 8 anchors or after 60 counted rounds. Rounds before playback starts are free
        // until kPlaybackStartMs has been waited, so a slow start doesn't use them up, yet the
        // loop still ends if playback never begins.
        for (int round = 0; round < 60 && anchors.size() < 8;) {
            if (!recorder)
                throw std::runtime_error("the recorder went away");
            const std::optional<qint64> position = player->position();
            // The rounds count from the first position: a cold engine opens its stream only now.
            if ((position && *position >= 1) || waitedMs >= kPlaybackStartMs)
                ++round;
            const qint64 samples = recorder->deliveredSamples();
            if (samples >= 1)
                heard = true;
            if (position && *position >= 1 && samples >= 1) {
                const double p = double(*position);
                // Only an advancing position is used. If it stood at 120 ms while the count rose
                // from 22050 to 23814 samples, the anchor would slip from 380 to 420 ms.
                if (!lastPosition || p > *lastPosition) {
                    // Samples at 44.1 per millisecond give the capture time; subtracting the
                    // position gives the moment playback began on that clock. 22050 samples are
                    // 500 ms, so at position 120 the anchor is 380 ms.
                    anchors << double(samples) / 44.1 - p;
                    lastPosition = p;
                }
            }
            // Polls quickly until the first anchor, then leaves more time between readings for the
            // position to move.
            const qint64 pause = anchors.isEmpty() ? 8 : 40;
            // Adds up the requested pauses, not the time that really passed.
            waitedMs += pause;
            QCoro::Task<> waiting = studioPause(clock, pause);
            co_await std::move(waiting);
        }
        QCoro::Task<> listening = studioPause(clock, kListenMs);
        co_await std::move(listening);
        if (!recorder)
            throw std::runtime_error("the recorder went away");
        player->stop();
        // Checked once more, as the first samples may have arrived only after the loop.
        if (recorder->deliveredSamples() >= 1)
            heard = true;
        QCoro::Task<> stopping = recorder->stop();
        co_await std::move(stopping);
        if (!heard) {
            if (state)
                s.m_probeFailure = ProbeFailure::silentCapture;
            demoLog(QStringLiteral("latency probe (fallback): capture clock never advanced — the mic stream delivered nothing"));
        } else if (anchors.size() < 3) {
            // Under three anchors no estimate is tried, and the reason stays noPings because sound
            // did arrive.
            demoLog(QStringLiteral("latency probe (fallback): only %1 playback anchors").arg(anchors.size()));
        } else {
            // The median keeps one stray reading from shifting the result: 380, 381 and 430 give
            // 381.
            const double anchor = StudioRecordingPass::median(anchors);
            QFile file(capturePath);
            QByteArray bytes;
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
            const auto wav = parseWav(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
            // Only mono fits, since the samples below are read as one continuous run; two channels
            // would be mixed into each other.
            if (!wav || wav->channels != 1) {
                demoLog(QStringLiteral("latency probe (fallback): unreadable capture"));
            } else {
                // Two bytes make one sample, so 88200 bytes give 44100.
                std::vector<std::int16_t> samples(wav->pcm.size() / 2);
                for (std::size_t i = 0; i < samples.size(); ++i)
                    samples[i] = wavSampleAt(wav->pcm, i);
                answer = estimateLatency(samples, StudioSync::kRouteMaxLagMs, wav->sampleRate, anchor);
                demoLog(QStringLiteral("latency probe (fallback) → %1 (route=%2, max=%3ms)")
                            .arg(answer ? QString::number(answer->compMs) : QStringLiteral("no pings"))
                            .arg(state ? s.m_route : QString())
                            .arg(StudioSync::kRouteMaxLagMs));
            }
        }
    } catch (const std::exception& error) {
        // A failure before any sample arrived counts as a silent capture; one after that keeps the
        // earlier reason.
        if (!heard && state)
            s.m_probeFailure = ProbeFailure::silentCapture;
        demoLog(QStringLiteral("latency probe (fallback) failed: ") + QString::fromUtf8(error.what()));
        answer.reset();
    }
    if (recorder) {
        // Each stop has its own try, so an error from stopping the monitor can't keep the
        // recording from being stopped. Errors are swallowed, as the answer is already settled.
        try {
            if (!wasMonitoring) {
                QCoro::Task<> unmonitoring = recorder->stopMonitor();
                co_await std::move(unmonitoring);
            }
        } catch (const std::exception&) {
        }
        try {
            // Tested again because the service may have gone while monitoring was being stopped.
            if (recorder) {
                QCoro::Task<> stopping = recorder->stop();
                co_await std::move(stopping);
            }
        } catch (const std::exception&) {
        }
    }
    player->dispose();
    co_return answer;
}
