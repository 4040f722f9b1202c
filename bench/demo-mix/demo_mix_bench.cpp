// The demo mixer's preparation against sox in the same run. Inputs made here with a fixed seed: 16
// mono 44.1 kHz 16-bit layers of 180 s (tones and noise near -18 dBFS), offsets 0, 250 … 3,750 ms,
// 500-ms head and tail trims on every other layer, 200-ms fades, volumes 0.5-1.0, pans on eight
// layers (so the mixdown is stereo), one layer muted, no effects. Ours: a fresh mixer over an engine
// without a device and an emptied private folder, wall time of the stem prepare (16 stems rendered
// and loaded) plus the mixdown prepare for recording, median of 5. Reference: sox -m of the 16 stems
// our prepare wrote, into the same folder, median of 5. Also timed, outside the ratio: a third
// prepare after changing only volumes and pans, which must render no stem.

#include "core/clock.h"
#include "core/audio/wav_format.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/mixer/demo_mixer.h"
#include "platform/playback/audio_mixer.h"
#include "platform/playback/media_player.h"
#include "../peak_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Writes the seeded layers once, then times the mixer and sox in turn on them. Each round empties
// the work folder, builds a mixer through benchPlatform and prepares it twice, first for stems and
// then for recording. The stem files that leaves are the input for sox, so sox can only run after
// our side. The last round prepares once more with new levels while its stems are still loaded.
// The run overloads let this plain main wait for coroutines, and a counter shared with the
// platform's stem callback shows how many stems were rendered.
constexpr int kLayers = 16;
constexpr int kRate = 44'100;
constexpr int kSeconds = 180;
constexpr int kRuns = 5;

// Sorts its own copy, so the recorded order is kept. It needs at least one value; for five rounds
// it returns index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Blocks until the task finishes, spinning a local event loop so that Qt events are still handled.
// The coroutine starts at once when drive is called and may finish before returning. quit() has no
// effect on a loop not yet running, so exec() is entered only while value is empty; otherwise it
// would never return. The lambda stays a named local because the coroutine reads its captures
// through it after suspending.
template<class T>
T run(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    auto drive = [&]() -> QCoro::Task<> {
        value.emplace(co_await std::move(task));
        loop.quit();
    };
    auto driver = drive();
    if (!value)
        loop.exec();
    return *value;
}

// A task without a result needs its own overload, since std::optional<void> cannot exist. A flag
// takes the place of the value, with the same guard against entering the loop too late.
void run(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto drive = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto driver = drive();
    if (!done)
        loop.exec();
}

void writeLayer(const QString& path, int index, std::mt19937& gen)
{
    const std::size_t n = static_cast<std::size_t>(kSeconds) * kRate;
    std::vector<std::int16_t> samples(n);
    // -18 dBFS RMS: 0.126 of full scale.
    const double rmsTarget = 0.126;
    std::normal_distribution<double> noise(0.0, rmsTarget);
    std::uniform_real_distribution<double> freqs(80.0, 2000.0);
    // Both frequencies are drawn for noise layers too, although only tone layers use them.
    const double f1 = freqs(gen);
    const double f2 = freqs(gen);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        // Layers 3, 7, 11 and 15 are noise, the other twelve are two tones.
        if (index % 4 == 3)
            v = noise(gen);
        else
            v = rmsTarget * (std::sin(2 * std::numbers::pi * f1 * t) + 0.5 * std::sin(2 * std::numbers::pi * f2 * t))
                * std::sqrt(2.0 / 1.25);
        // Gaussian noise has no upper bound, so a rare extreme sample is clamped rather than
        // wrapped to the opposite sign. The tones peak near 0.24 and never get there.
        samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(v * 32767.0), -32768L, 32767L));
    }
    const std::vector<std::uint8_t> wav = buildWav(kRate, 1, std::span<const std::int16_t>(samples));
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    // A failed open also ends up here, because the stream keeps its error state through the write.
    if (!out)
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Removes plain files only and leaves subfolders alone. The names are listed before the first
// removal, so deleting does not disturb the loop.
void emptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

struct Ours {
    double seconds = 0.0;
    QStringList stems;
};

// Builds the mixer's set of callbacks. The stem callback writes through renders whenever it is
// called, so that counter must outlive the mixer.
DemoMixerPlatform benchPlatform(const QString& folder, int* renders)
{
    // Being static, the engine is made on the first call and shared by the mixers of all rounds,
    // so its construction falls outside the timed part.
    static const std::shared_ptr<AudioMixer> engine = std::make_shared<AudioMixer>();
    DemoMixerPlatform p;
    p.engine = engine;
    // Completes at once without starting anything, and the players are told that starting the
    // engine is the caller's job.
    p.ensureEngine = []() -> QCoro::Task<> { co_return; };
    p.makePlayer = []() -> std::unique_ptr<MixPlayer> {
        return std::make_unique<MediaMixPlayer>(
            std::make_unique<MediaPlayer>(engine, Clock::instance(), MediaPlayer::EngineStart::ByCaller));
    };
    p.clock = &Clock::instance();
    p.mixdown = [](MixJob job) { return mixTracksToWavAsync(std::move(job)); };
    p.renderStem = [renders](StemJob job) {
        ++*renders;
        return renderStemToWavAsync(std::move(job));
    };
    p.tempFolder = [folder] { return folder; };
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw std::runtime_error("no scratch folder");
        const QString layers = scratch.filePath(QStringLiteral("layers"));
        const QString folder = scratch.filePath(QStringLiteral("tmp"));
        QDir().mkpath(layers);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // One generator feeds the samples, volumes and pans, so the order of the draws in the loop
        // below is part of the fixed input.
        std::mt19937 gen(20'260'314);
        std::uniform_real_distribution<double> volumes(0.5, 1.0);
        std::uniform_real_distribution<double> pans(-0.8, 0.8);
        QList<MixEntry> entries;
        for (int i = 0; i < kLayers; ++i) {
            const QString path = QDir(layers).filePath(QStringLiteral("layer_%1.wav").arg(i));
            writeLayer(path, i, gen);
            MixEntry e;
            e.id = QStringLiteral("layer-%1").arg(i);
            e.path = path;
            e.offsetMs = 250 * i;
            e.volume = volumes(gen);
            // Even layers get a random pan and odd ones stay centred, while the trims below go to
            // the odd layers.
            e.pan = i % 2 == 0 ? pans(gen) : 0.0;
            if (i % 2 == 1) {
                e.trimStartMs = 500;
                e.trimEndMs = 500;
            }
            e.fadeInMs = 200;
            e.fadeOutMs = 200;
            e.muted = i == 5;
            entries.push_back(e);
        }
        std::printf("inputs: %d layers of %d s in %s\n", kLayers, kSeconds, qPrintable(layers));

        std::vector<double> ours;
        std::vector<double> sox;
        double levelsOnly = 0.0;
        int levelRenders = -1;
        for (int run_ = 0; run_ < kRuns; ++run_) {
            // Clears the previous round's stems, mixdown and sox output, so each round starts with
            // no files to reuse.
            emptyFolder(folder);
            int renders = 0;
            auto* mixer = new DemoMixer(benchPlatform(folder, &renders));
            const auto start = std::chrono::steady_clock::now();
            const bool stems = run(mixer->prepare(entries));
            const double stemSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            DemoMixer::PrepareOptions recording;
            recording.forRecording = true;
            // The same mixer and entries go in again, now for recording. The clock is not
            // restarted, so seconds covers both calls and the mixdown share is printed as the
            // difference.
            const bool mixed = run(mixer->prepare(entries, recording));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Exactly 16 renders after both calls means that the muted layer counts as well and
            // that the recording step rendered no stem a second time.
            if (!stems || !mixed || renders != kLayers)
                throw std::runtime_error("prepare failed (stems " + std::to_string(stems) + ", mixdown "
                                         + std::to_string(mixed) + ", renders " + std::to_string(renders) + ")");
            ours.push_back(seconds);

            // The name pattern picks the stems out from other files in the folder, so the mixdown
            // is not fed to sox as an input.
            const QStringList stemFiles = QDir(folder).entryList({QStringLiteral("melvarra_stem_*")}, QDir::Files);
            if (stemFiles.size() != kLayers)
                throw std::runtime_error("expected 16 stem files, found " + std::to_string(stemFiles.size()));
            std::string command = "sox -m";
            for (const QString& name : stemFiles)
                command += " '" + QDir(folder).filePath(name).toStdString() + "'";
            command += " '" + QDir(folder).filePath(QStringLiteral("sox_mix.wav")).toStdString() + "'";
            const auto soxStart = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("failed: " + command);
            sox.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - soxStart).count());

            if (run_ == kRuns - 1) {
                QList<MixEntry> levels = entries;
                // Levels must really change for this check to mean something: a volume of 0.5
                // becomes 0.75 and 1.0 becomes 0.5, and a panned layer moves to the other side.
                for (MixEntry& e : levels) {
                    e.volume = 1.0 - e.volume / 2;
                    e.pan = -e.pan;
                }
                // The platform still points at this counter, so resetting it makes it count the
                // levels-only prepare alone.
                renders = 0;
                const auto levelStart = std::chrono::steady_clock::now();
                const bool again = run(mixer->prepare(levels));
                levelsOnly = std::chrono::duration<double>(std::chrono::steady_clock::now() - levelStart).count();
                // A failed prepare gives -1 rather than 0, so the test after the loop rejects it
                // too.
                levelRenders = again ? renders : -1;
            }
            run(mixer->stop());
            mixer->dispose();
            // main never enters the application's own event loop, so pending deleteLater calls are
            // delivered by hand here, while renders is still in scope and before the next round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            std::printf("run %d: ours %.3f s (stems %.3f s, mixdown %.3f s), sox -m %.3f s\n", run_ + 1, seconds,
                        stemSeconds, seconds - stemSeconds, sox.back());
        }
        std::printf("levels-only prepare: %.3f s, %d stems rendered\n", levelsOnly, levelRenders);
        if (levelRenders != 0) {
            std::fprintf(stderr, "demo-mix: a volume and pan change rendered stems\n");
            return 1;
        }
        // Below 1 means our preparation was faster: 2 s against 4 s gives 0.50. The goal is
        // printed only and does not affect the exit status.
        const double ratio = median(ours) / median(sox);
        std::printf("ours (median of %d): %.3f s\nsox -m (median of %d): %.3f s\n", kRuns, median(ours), kRuns,
                    median(sox));
        // Only ours: sox runs forked from this process once it holds the stems, and a forked child
        // starts out counting its parent's pages.
        std::printf("peak memory: ours %.0f MB\n", peakMemoryMb());
        std::printf("demo-mix: ratio %.2f (goal 0.5)\n", ratio);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo-mix: %s\n", e.what());
        return 1;
    }
}
