// The SoundFont engine against the fluidsynth command line on the same notes, in the same run:
// 60 s of drums, bass and pad (the three song builders over 30 bars at 120 BPM, programs 9: 0,
// 1: 33, 2: 4). Each side runs as a fresh process that loads the bank, renders and writes a WAV:
// ours is this program with --render, the reference is
//   fluidsynth -ni -R 0 -C 0 -r 44100 -g 1.0 -F ref.wav TimGM6mb.sf2 same.mid
// where same.mid holds the notes with 441 ticks per quarter at 10,000 µs per quarter (one tick is
// one sample). Best of three wall times each; the last line is "soundfont: ratio R (goal 0.6)".

#include "core/audio/wav_format.h"
#include "features/practice/dsp/loop_sf.h"
#include "core/soundfont/soundfont_engine.h"
#include "peak_memory.h"
#include "sf_midi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kBpm = 120;

SfRenderJob benchJob()
{
    const std::vector<SfSection> song{{.chords = {"Am", "F", "C", "G", "Em", "D"}, .repeats = 5}};
    const std::vector<DrumBar> drums{drumBarPreset("Backbeat")->bar, drumBarPreset("Pop lift")->bar};
    SfRenderJob job;
    job.notes = sfSongDrumNotes(kBpm, song, drums, 0.0);
    for (auto& part : {sfSongBassNotes(kBpm, std::nullopt, song, BassStyle::groove), sfSongPadNotes(kBpm, song)})
        job.notes.insert(job.notes.end(), part.begin(), part.end());
    job.programs = {{1, 33}, {2, 4}, {9, 0}};
    job.frames = barSamplesFor(kBpm) * 30;
    job.tail = kSfTail;
    return job;
}

// The child: one fresh process that starts the engine, renders and writes the WAV.
int renderOnce(const QString& bank, const QString& out)
{
    QElapsedTimer clock;
    clock.start();
    SoundFontEngine engine(bank);
    const QFuture<bool> started = engine.ensureStarted();
    // The notes need no bank: they are made and queued while it loads.
    QFuture<std::optional<SoundFontEngine::Samples>> rendering = engine.render(benchJob());
    if (!started.result()) {
        std::fprintf(stderr, "soundfont: the engine did not start\n");
        return 1;
    }
    const qint64 startMs = clock.elapsed();
    const std::optional<SoundFontEngine::Samples> samples = rendering.takeResult();
    if (!samples) {
        std::fprintf(stderr, "soundfont: the render answered none\n");
        return 1;
    }
    std::ofstream f(out.toStdString(), std::ios::binary | std::ios::trunc);
    if constexpr (std::endian::native == std::endian::little) {
        // The samples are the file's data chunk as they lie in memory: no copy of them is made.
        std::array<std::uint8_t, kWavHeaderBytes> header{};
        writeWavHeader(header, 44'100, 1, samples->size() * 2);
        f.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
        f.write(reinterpret_cast<const char*>(samples->data()), static_cast<std::streamsize>(samples->size() * 2));
    } else {
        const std::vector<std::uint8_t> wav = buildWav(44'100, 1, std::span<const std::int16_t>(*samples));
        f.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    f.close();
    if (!f) {
        std::fprintf(stderr, "soundfont: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%lld %lld %zu %.0f\n", static_cast<long long>(startMs), static_cast<long long>(clock.elapsed() - startMs),
                samples->size(), peakMemoryMb());
    return 0;
}

// RMS level in dBFS of all samples of a 16-bit WAV file (any channel count); -inf when unreadable.
double rmsDb(const QString& path)
{
    std::ifstream f(path.toStdString(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto wav = parseWav(bytes);
    if (!wav || wav->pcm.size() < 2)
        return -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    const std::size_t n = wav->pcm.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = wavSampleAt(wav->pcm, i) / 32'768.0;
        sum += v * v;
    }
    return 10.0 * std::log10(sum / static_cast<double>(n));
}

struct Timed {
    qint64 wallMs = -1;
    QString output;
};

Timed timeProcess(const QString& program, const QStringList& args)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "soundfont: %s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return {clock.elapsed(), QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString bank = QStringLiteral(MELVARRA_SOUNDFONT_FILE);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("--render"))
        return renderOnce(bank, args[2]);

    const QString cli = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
    if (cli.isEmpty()) {
        std::fprintf(stderr, "soundfont: the fluidsynth command line is missing (tools/setup installs it)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString mid = dir.filePath(QStringLiteral("same.mid"));
    {
        const std::string bytes = midiOf(benchJob());
        std::ofstream f(mid.toStdString(), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const QString ours = dir.filePath(QStringLiteral("ours.wav"));
    const QString ref = dir.filePath(QStringLiteral("ref.wav"));

    qint64 bestOurs = -1, bestRef = -1, startMs = 0, renderMs = 0;
    QString samples;
    QString oursPeakMb;
    double refPeakMb = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        // The reference runs first: until ours has run, the largest child is fluidsynth.
        const Timed r = timeProcess(cli, {QStringLiteral("-ni"), QStringLiteral("-R"), QStringLiteral("0"),
                                          QStringLiteral("-C"), QStringLiteral("0"), QStringLiteral("-r"),
                                          QStringLiteral("44100"), QStringLiteral("-g"), QStringLiteral("1.0"),
                                          QStringLiteral("-F"), ref, bank, mid});
        if (run == 0)
            refPeakMb = peakMemoryMb(RUSAGE_CHILDREN);
        const Timed o = timeProcess(app.applicationFilePath(), {QStringLiteral("--render"), ours});
        if (o.wallMs < 0 || r.wallMs < 0)
            return 1;
        if (bestOurs < 0 || o.wallMs < bestOurs) {
            bestOurs = o.wallMs;
            const QStringList parts = o.output.split(u' ');
            startMs = parts.value(0).toLongLong();
            renderMs = parts.value(1).toLongLong();
            samples = parts.value(2).trimmed();
            oursPeakMb = parts.value(3).trimmed();
        }
        if (bestRef < 0 || r.wallMs < bestRef)
            bestRef = r.wallMs;
    }
    const double ratio = bestRef > 0 ? static_cast<double>(bestOurs) / static_cast<double>(bestRef) : 0.0;
    std::printf("soundfont: ours %lld ms (start %lld ms, render %lld ms, %s samples), fluidsynth %lld ms\n",
                static_cast<long long>(bestOurs), static_cast<long long>(startMs), static_cast<long long>(renderMs),
                qPrintable(samples), static_cast<long long>(bestRef));
    // Both sides really played the notes: their levels agree (mono average against stereo).
    std::printf("soundfont: level ours %.1f dBFS, fluidsynth %.1f dBFS\n", rmsDb(ours), rmsDb(ref));
    std::printf("peak memory: ours %s MB, fluidsynth %.0f MB\n", qPrintable(oursPeakMb), refPeakMb);
    std::printf("soundfont: ratio %.2f (goal 0.6)\n", ratio);
    return 0;
}
