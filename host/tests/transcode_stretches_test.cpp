// A long WAV is encoded in stretches on several threads. What must hold: the file's bytes do not
// depend on the number of threads, and the seams between stretches cannot be heard: around each
// seam the decoded audio is as close to the source as one encoder running through gets it.

#include "host/transcode_wav_to_m4a.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kStretch = 1024 * 1024; // the transcoder's stretch, in frames
constexpr int64_t kFrames = 2 * kStretch + 12345;

// Chords, a little noise, and sharp attacks every 0.37 s and right around each seam, where the
// encoder switches to short blocks.
std::vector<int16_t> music()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<int64_t> attacks;
    for (int64_t at = 1000; at < kFrames; at += kRate * 37 / 100)
        attacks.push_back(at);
    for (int64_t seam = kStretch; seam < kFrames; seam += kStretch)
        for (const int64_t offset : {-1500, -600, -40, 0, 200, 900})
            attacks.push_back(seam + offset);
    std::sort(attacks.begin(), attacks.end());
    std::vector<int16_t> out(size_t(2 * kFrames));
    size_t next = 0;
    int64_t lastAttack = -kRate;
    for (int64_t f = 0; f < kFrames; ++f) {
        while (next < attacks.size() && attacks[next] <= f)
            lastAttack = attacks[next++];
        const double t = double(f) / kRate;
        const double burst = 0.5 * std::exp(-double(f - lastAttack) / (0.004 * kRate)) * noise(rng);
        const double chord = 0.12 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277.2 * t) + std::sin(2 * M_PI * 329.6 * t));
        const double left = chord + burst + 0.02 * noise(rng);
        const double right = 0.8 * chord - burst + 0.02 * noise(rng);
        out[size_t(2 * f)] = int16_t(std::lround(std::clamp(left, -1.0, 1.0) * 32767));
        out[size_t(2 * f + 1)] = int16_t(std::lround(std::clamp(right, -1.0, 1.0) * 32767));
    }
    return out;
}

// A 16-bit stereo WAV whose samples do not start right after the format: an INFO list of the kind
// other programs write lies in between.
void writeWav(const QString& path, const std::vector<int16_t>& samples)
{
    const auto le32 = [](QByteArray& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i))); };
    const auto le16 = [](QByteArray& b, uint16_t v) { b.append(char(v)); b.append(char(v >> 8)); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    const QByteArray software("Melvarra test\0", 14);
    QByteArray info("INFOISFT");
    le32(info, uint32_t(software.size()));
    info.append(software);
    QByteArray header("RIFF");
    le32(header, uint32_t(4 + 24 + 8 + info.size() + 8) + bytes);
    header.append("WAVEfmt ");
    le32(header, 16);
    le16(header, 1);
    le16(header, 2);
    le32(header, kRate);
    le32(header, kRate * 4);
    le16(header, 4);
    le16(header, 16);
    header.append("LIST");
    le32(header, uint32_t(info.size()));
    header.append(info);
    header.append("data");
    le32(header, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    file.write(reinterpret_cast<const char*>(samples.data()), qint64(bytes));
}

QByteArray ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin"} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ADD_FAILURE() << "ffmpeg " << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The file decoded to interleaved stereo floats, the encoder's priming already cut by the reader.
std::vector<float> decode(const QString& path)
{
    const QByteArray raw = ffmpeg({"-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-"});
    std::vector<float> out(size_t(raw.size()) / sizeof(float));
    std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The coding error's energy in each 1,024-frame block.
std::vector<double> blockErrors(const std::vector<float>& decoded, const std::vector<int16_t>& source)
{
    std::vector<double> out;
    for (int64_t from = 0; from + 1024 <= kFrames; from += 1024) {
        double sum = 0;
        for (int64_t i = 2 * from; i < 2 * (from + 1024); ++i) {
            const double d = double(decoded[size_t(i)]) - source[size_t(i)] / 32768.0;
            sum += d * d;
        }
        out.push_back(sum);
    }
    return out;
}

TEST(TranscodeInStretches, SameBytesOnOneThreadAndManyAndNoSeamIsHeard)
{
    QTemporaryDir dir;
    const std::vector<int16_t> source = music();
    const QString wav = dir.filePath(QStringLiteral("long.wav"));
    writeWav(wav, source);

    const QString one = dir.filePath(QStringLiteral("one.m4a"));
    const QString many = dir.filePath(QStringLiteral("many.m4a"));
    QString error;
    ASSERT_TRUE(TranscodeWavToM4a(wav, one, 128, &error, 1)) << error.toStdString();
    ASSERT_TRUE(TranscodeWavToM4a(wav, many, 128, &error, 5)) << error.toStdString();
    const QByteArray oneBytes = bytesOf(one);
    ASSERT_GT(oneBytes.size(), 100'000);
    EXPECT_TRUE(oneBytes == bytesOf(many)) << "one thread and five wrote different files";

    // One encoder running through the same audio, for the error it makes at each point.
    const QString through = dir.filePath(QStringLiteral("through.m4a"));
    ffmpeg({"-i", wav, "-c:a", "aac", "-b:a", "128k", through});
    const std::vector<float> ours = decode(many);
    const std::vector<float> reference = decode(through);
    // The reader keeps the last frame's padding, as it does for one encoder running through.
    ASSERT_EQ(ours.size(), reference.size());
    ASSERT_GE(ours.size(), source.size());
    const std::vector<double> ourErrors = blockErrors(ours, source);
    const std::vector<double> referenceErrors = blockErrors(reference, source);

    // Two encoders that reached a point in different states differ block by block by up to about
    // 1.6 times in this music; a seam that broke the blocks' overlap, or a packet lost or repeated,
    // leaves an error as loud as the music.
    for (int64_t seam = kStretch; seam < kFrames; seam += kStretch) {
        for (int64_t b = seam / 1024 - 3; b <= seam / 1024 + 2; ++b) {
            EXPECT_LE(ourErrors[size_t(b)], 2 * referenceErrors[size_t(b)] + 0.01)
                << "seam at frame " << seam << ", block " << b - seam / 1024;
        }
    }
    double ourTotal = 0, referenceTotal = 0;
    for (size_t b = 0; b < ourErrors.size(); ++b) {
        ourTotal += ourErrors[b];
        referenceTotal += referenceErrors[b];
    }
    EXPECT_LE(ourTotal, 1.05 * referenceTotal) << "the stretches' encoders had not settled when their audio began";
}

} // namespace
