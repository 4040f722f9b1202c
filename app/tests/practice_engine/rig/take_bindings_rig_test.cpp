// The studio's take bindings over the real libpitchwell.so on the audio rig (tools/audio-rig): a
// pass through NativeTakeEngine with the sink's monitor as the input, then TakeAligner finding and
// cleaning the backing that came back in the take. Real devices, real timing: waits have generous
// limits.

#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"

#include "platform/native_library.h"
#include "support/audio_rig.h"
#include "support/await.h"

#include "build_tree.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;

// 16-bit stereo seeded noise.
void writeNoise(const QString& path, int seconds)
{
    std::mt19937 rng(11072);
    std::normal_distribution<double> noise(0.0, 0.25);
    const quint32 frames = static_cast<quint32>(kRate * seconds);
    QByteArray bytes;
    auto put = [&](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const quint32 dataBytes = frames * 4;
    bytes.append("RIFF");
    put(36 + dataBytes, 4);
    bytes.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    bytes.append("data");
    put(dataBytes, 4);
    for (quint32 i = 0; i < 2 * frames; ++i)
        put(static_cast<quint16>(static_cast<qint16>(std::lround(std::clamp(noise(rng), -1.0, 1.0) * 32767.0))), 2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void runFor(int ms)
{
    QEventLoop slice;
    QTimer::singleShot(ms, &slice, &QEventLoop::quit);
    slice.exec();
}

class TakeBindingsRigTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        ASSERT_TRUE(m_dir.isValid());
        native_library::setPathOverride(test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH));
        TakeAligner::resetAvailabilityForTest();
    }

    void TearDown() override
    {
        TakeAligner::resetAvailabilityForTest();
        native_library::setPathOverride(QString());
    }

    static inline std::string s_rigError;
    QTemporaryDir m_dir;
};

// Mono samples of a canonical 16-bit WAV file (one or two channels, 44-byte header).
std::vector<double> monoSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return {};
    const int channels = static_cast<unsigned char>(bytes[22]);
    std::vector<double> out;
    for (qsizetype at = 44; at + 2 * channels <= bytes.size(); at += 2 * channels) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            const qsizetype i = at + 2 * c;
            sum += static_cast<qint16>(static_cast<quint16>(static_cast<unsigned char>(bytes[i]) |
                                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        out.push_back(sum / channels / 32768.0);
    }
    return out;
}

// The correlation coefficient of the reference and the take delayed by `lag`: near 1 when the
// take is one faithful delayed copy.
double coefficientAt(const std::vector<double>& reference, const std::vector<double>& take, qint64 lag)
{
    double cross = 0.0, refEnergy = 0.0, takeEnergy = 0.0;
    for (std::size_t n = 0; n < reference.size() && lag >= 0 && n + static_cast<std::size_t>(lag) < take.size(); ++n) {
        const double t = take[n + static_cast<std::size_t>(lag)];
        cross += reference[n] * t;
        refEnergy += reference[n] * reference[n];
        takeEnergy += t * t;
    }
    return refEnergy > 0.0 && takeEnergy > 0.0 ? cross / std::sqrt(refEnergy * takeEnergy) : 0.0;
}

// A loaded machine can make the rig's server drop audio, and another process may play into the
// same sink, so that the take is no longer one delayed copy of the backing; such a pass is repeated.
constexpr int kAttempts = 5;
constexpr double kFaithful = 0.995;

TEST_F(TakeBindingsRigTest, PassThroughTheMonitorIsFoundAndCleaned)
{
    const QString backing = m_dir.filePath(QStringLiteral("backing.wav"));
    const QString take = m_dir.filePath(QStringLiteral("take.wav"));
    writeNoise(backing, 3);
    const std::vector<double> reference = monoSamples(backing);
    ASSERT_TRUE(TakeAligner::isAvailable());

    TakeAnalysis analysis;
    bool faithful = false;
    for (int attempt = 1; attempt <= kAttempts && !faithful; ++attempt) {
        auto engine = NativeTakeEngine::tryLoad();
        ASSERT_TRUE(engine) << "the real library did not load";
        EXPECT_EQ(engine->backendName(), QStringLiteral("backend#7"));
        EXPECT_EQ(engine->outputLatencyMs(), std::nullopt);
        ASSERT_TRUE(engine->start(0, backing, QStringLiteral("Monitor of Null Output"), take));

        QElapsedTimer elapsed;
        elapsed.start();
        qint64 firstPlayMs = -1;
        std::optional<TakeEngineState> state;
        while (elapsed.elapsed() < 30000) {
            state = engine->state();
            ASSERT_TRUE(state.has_value());
            if (firstPlayMs < 0 && state->playMs > 0)
                firstPlayMs = state->playMs;
            if (state->backingDone && state->playMs >= 3500)
                break;
            runFor(20);
        }
        ASSERT_TRUE(state && state->backingDone) << "the backing never finished";
        EXPECT_TRUE(state->recording);
        EXPECT_GT(state->playMs, firstPlayMs) << "playMs advances";
        const qint64 captured = engine->state()->captureMs;
        const qint64 ms = engine->stopMs();
        // The writer takes everything captured; the last callbacks may land after the state read.
        EXPECT_GE(ms, captured - 50);
        EXPECT_LE(ms, captured + 200);
        engine->dispose();

        analysis = await(TakeAligner::analyze(backing, take, 0, 2000));
        const double coefficient = coefficientAt(reference, monoSamples(take), analysis.lagFrames);
        faithful = coefficient >= kFaithful;
        if (!faithful)
            std::cout << "[rig] attempt " << attempt << ": coefficient " << coefficient << " at the found lag "
                      << analysis.lagFrames << "; the pass is repeated" << std::endl;
    }
    ASSERT_TRUE(faithful) << "no pass gave a faithful take at the found lag";
    std::cout << "[rig] binding analysis: lag " << analysis.lagFrames << " frames (" << analysis.lagMs
              << " ms), confidence " << analysis.confidence << std::endl;
    EXPECT_TRUE(analysis.ok);
    EXPECT_EQ(analysis.sampleRate, kRate);
    EXPECT_GT(analysis.lagFrames, 0);

    const TakeCleaning cleaning = await(TakeAligner::clean(backing, take, 0, analysis.lagFrames));
    std::cout << "[rig] binding clean: " << cleaning.erleDb << " dB" << std::endl;
    EXPECT_TRUE(cleaning.ok);
    EXPECT_GT(cleaning.erleDb, 20.0);
    EXPECT_FALSE(QFile::exists(take + QStringLiteral(".bleedbak")));
}

} // namespace
