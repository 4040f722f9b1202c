// The backup archive writer against the zip command line on the same generated data folder: our
// zipLibrary(folder, out.zip) versus `zip -r -q -n .wav:.m4a:.jpg:.png ref.zip melvarra` run in
// the folder's parent (both Deflate at level 6, both storing the media), each the median of five
// alternating runs after one warm-up.

#include "song_generator.h"

#include "features/settings/auto_backup/zip_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Generates one data folder, then archives it repeatedly with both tools. generate fills the
// folder from one seeded random stream, and folderBytes reports its size. In each round main times
// zipLibrary, then a zip child process on the same files, and keeps the times from round 0 on. The
// archives left by the last round are the ones that unzip tests and whose sizes are compared. The
// exit status depends on that test and the size ratio, while the time ratio is only printed.
constexpr int kRuns = 5;
constexpr int kSampleRate = 44100;

// Takes a copy, so the caller's order of runs survives the sort. The list must not be empty. Five
// times give index 2, the true middle; an even count would give the upper of the two middle
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Creates the parent folders first, so callers can name files in subfolders that do not exist yet.
// A short write counts as failure, just like a failed open.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Appends the low bytes of v, least significant first, as WAV headers and samples need: 44100 is
// 0xAC44, so four bytes come out as 44 AC 00 00.
void putLe(QByteArray& out, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Five seconds of 16-bit mono: a seeded tone with a little noise, like a quiet take.
QByteArray wavTake(QRandomGenerator& rng)
{
    const int samples = 5 * kSampleRate;
    QByteArray out;
    out.reserve(44 + samples * 2);
    out.append("RIFF");
    // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the samples.
    // Here that is 36 + 441,000 = 441,036, for a file of 441,044 bytes.
    putLe(out, 36 + samples * 2, 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 1, 2);
    putLe(out, kSampleRate, 4);
    putLe(out, kSampleRate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, samples * 2, 4);
    // bounded(660) yields 0 to 659, so the tone lies between 110 and 769 Hz.
    const double freq = 110.0 + rng.bounded(660);
    for (int i = 0; i < samples; ++i) {
        const double tone = 0.4 * std::sin(2 * M_PI * freq * i / kSampleRate);
        const double noise = (rng.generateDouble() - 0.5) * 0.1;
        // Tone and noise together stay within 0.45 of full scale, about 14,745, so the cast to 16
        // bits cannot overflow.
        const auto s = static_cast<qint16>(std::lround((tone + noise) * 32767));
        putLe(out, static_cast<quint16>(s), 2);
    }
    return out;
}

// Random pixels leave a compressor almost nothing to remove, so the saved pictures stay large. The
// top byte is forced to 0xFF because Format_RGB32 expects it.
QImage noiseImage(QRandomGenerator& rng)
{
    QImage image(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    return image;
}

// Every take and picture draws from the one generator, so adding, dropping or reordering a draw
// changes all the random content after it. Once a write tracked by ok fails, the later loops that
// test ok are skipped and the result is false.
bool generate(const QString& data)
{
    QRandomGenerator rng(20260305);
    QDir().mkpath(data);
    benchsongs::writeNotesFile(data + QStringLiteral("/notes.json"), 2000);
    QByteArray songs = "[";
    // The separator goes before each song except the first, so the array has no trailing comma.
    // Each arg call fills the lowest marker left: the separator takes %1, then the number takes
    // both places of %2.
    for (int i = 0; i < 40; ++i)
        songs += QStringLiteral("%1{\"id\":\"song-%2\",\"title\":\"Song %2\",\"lyrics\":\"line one\\nline two\"}")
                     .arg(i ? QStringLiteral(",") : QString())
                     .arg(i)
                     .toUtf8();
    songs += "]";
    bool ok = writeBytes(data + QStringLiteral("/songs.json"), songs) &&
              writeBytes(data + QStringLiteral("/setlists.json"), "[{\"id\":\"set-1\",\"name\":\"Friday\",\"items\":[]}]") &&
              writeBytes(data + QStringLiteral("/performances.json"), "[{\"id\":\"demo-1\",\"title\":\"Demo\",\"tracks\":[]}]");
    for (int i = 0; i < 200 && ok; ++i)
        ok = writeBytes(data + QStringLiteral("/recordings/take_%1.wav").arg(i, 3, 10, QLatin1Char('0')), wavTake(rng));
    // QImage::save does not create folders, unlike writeBytes, so this one has to exist before the
    // loop.
    QDir().mkpath(data + QStringLiteral("/images"));
    for (int i = 0; i < 60 && ok; ++i) {
        ok = noiseImage(rng).save(data + QStringLiteral("/images/png_%1.png").arg(i), "PNG") &&
             noiseImage(rng).save(data + QStringLiteral("/images/jpg_%1.jpg").arg(i), "JPEG", 90);
    }
    for (int i = 0; i < 50 && ok; ++i)
        ok = writeBytes(data + QStringLiteral("/trash/entry-%1.json").arg(i),
                        QStringLiteral("{\"entityId\":\"n-%1\",\"type\":\"note\",\"title\":\"Old idea %1\",\"data\":{}}")
                            .arg(i)
                            .toUtf8());
    // The loop overshoots 256 KiB by part of a line and left() trims the excess, so the log is
    // exactly 262,144 bytes and may end in the middle of a line.
    QByteArray log;
    for (int i = 0; log.size() < 256 * 1024; ++i)
        log += QStringLiteral("2026-03-05T09:07:%1.000000 [app] line %2 of the session\n")
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(i)
                   .toUtf8();
    return ok && writeBytes(data + QStringLiteral("/logs/melvarra.log"), log.left(256 * 1024));
}

// Adds up file lengths recursively, not the disk blocks used. Symbolic links are skipped, so a
// link cannot lead the recursion out of the folder or round in a circle. An empty folder gives 0.
qint64 folderBytes(const QString& dir)
{
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries)
        total += entry.isDir() ? folderBytes(entry.absoluteFilePath()) : entry.size();
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("MELVARRA_BENCH_BUILD");
    // The folder and all in it are removed when root goes out of scope, on the early returns as
    // well.
    QTemporaryDir root(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/backup-zip-XXXXXX")
                                      : base + QStringLiteral("/backup-zip-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "backup-zip: cannot make a working folder\n");
        return 1;
    }
    // The last path part must stay the same as the folder name passed to zip below, which runs
    // from root.
    const QString data = root.path() + QStringLiteral("/melvarra");
    if (!generate(data)) {
        std::fprintf(stderr, "backup-zip: generating the data folder failed\n");
        return 1;
    }
    std::printf("data folder: %.1f MB\n", folderBytes(data) / 1048576.0);

    const QString ours = root.path() + QStringLiteral("/out.zip");
    const QString theirs = root.path() + QStringLiteral("/ref.zip");
    std::vector<double> ourMs, zipMs;
    for (int run = -1; run < kRuns; ++run) { // run -1 warms both up
        QFile::remove(ours);
        QElapsedTimer timer;
        timer.start();
        try {
            zipLibrary(data, ours);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "backup-zip: our archive failed: %s\n", e.what());
            return 1;
        }
        const double oursElapsed = timer.nsecsElapsed() / 1e6;

        // zip updates an archive that already exists instead of starting afresh, so a leftover
        // ref.zip would change the work being timed.
        QFile::remove(theirs);
        QProcess zip;
        zip.setWorkingDirectory(root.path());
        // The clock starts before the process does, so zip's time includes its launch.
        timer.restart();
        zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-n"),
                                          QStringLiteral(".wav:.m4a:.jpg:.png"), QStringLiteral("ref.zip"),
                                          QStringLiteral("melvarra")});
        // -1 waits without a time limit. The wait also returns false when the program could not be
        // started, which is why the message asks whether it is installed.
        if (!zip.waitForFinished(-1) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
            std::fprintf(stderr, "backup-zip: zip failed (is it installed? run tools/setup)\n");
            return 1;
        }
        const double zipElapsed = timer.nsecsElapsed() / 1e6;
        if (run >= 0) {
            ourMs.push_back(oursElapsed);
            zipMs.push_back(zipElapsed);
        }
    }

    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), ours});
    unzip.waitForFinished(-1);
    // Both signs are required. If unzip never starts there is no output, so the text test fails
    // whatever the exit code says.
    const bool verdict = unzip.exitCode() == 0 && unzip.readAllStandardOutput().contains("No errors detected");

    const qint64 ourSize = QFileInfo(ours).size();
    const qint64 zipSize = QFileInfo(theirs).size();
    const double ourMedian = median(ourMs);
    const double zipMedian = median(zipMs);
    std::printf("ours: median %.1f ms, %lld bytes\n", ourMedian, static_cast<long long>(ourSize));
    std::printf("zip:  median %.1f ms, %lld bytes\n", zipMedian, static_cast<long long>(zipSize));
    std::printf("unzip -t on ours: %s\n", verdict ? "No errors detected" : "FAILED");
    const double sizeRatio = double(ourSize) / double(zipSize);
    std::printf("size: ours / zip = %.4f (at most 1.01)\n", sizeRatio);
    // Below 1 means our writer was faster: 900 ms against 1,000 ms prints 0.90.
    const double ratio = ourMedian / zipMedian;
    std::printf("backup-zip: ratio %.2f (goal 1.2)\n", ratio);
    return (verdict && sizeRatio <= 1.01) ? 0 : 1;
}
