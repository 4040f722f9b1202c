// The studio's take bindings over the real libpitchwell.so on the audio rig (tools/audio-rig): a
// pass through NativeTakeEngine with the sink's monitor as the input, then TakeAligner finding and
// cleaning the backing that came back in the take. Real devices, real timing: waits have generous
// limits.

#include "features/practice/engine/native_take_engine.h"
#include "features/practice/engine/take_aligner.h"

#include "platform/native_library.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/rig_signal.h"
#include "support/rig_watch.h"

#include "build_tree.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace {

constexpr int kRate = 44100;

// 16-bit stereo seeded noise.
void writeNoise(const QString& path, int seconds)
{
    ASSERT_TRUE(rigtest::writeWav16(path.toStdString(), rigtest::seededNoise(11072, std::size_t(2 * kRate * seconds)), 2));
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

// A loaded machine can make the rig's server drop audio, so that the take is no longer one delayed
// copy of the backing; a pass that fails so on a disturbed rig is repeated.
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
    double coefficient = 0;
    for (rigtest::RigAttempts attempts(kAttempts);;) {
        auto engine = NativeTakeEngine::tryLoad();
        ASSERT_TRUE(engine) << "the real library did not load";
        EXPECT_EQ(engine->backendName(), QStringLiteral("PulseAudio"));
        EXPECT_EQ(engine->outputLatencyMs(), std::nullopt);
        const rigtest::RigWatch watch;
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
        const rigtest::Disturbance disturbance = watch.seen();
        const qint64 ms = engine->stopMs();
        // The writer takes everything captured; the last callbacks may land after the state read.
        EXPECT_GE(ms, captured - 50);
        EXPECT_LE(ms, captured + 200);
        engine->dispose();

        analysis = await(TakeAligner::analyze(backing, take, 0, 2000));
        coefficient = rigtest::coefficientAt<double>(reference, monoSamples(take), analysis.lagFrames);
        std::cout << "[rig] attempt " << attempts.attempt() << ": coefficient " << coefficient << " at the found lag "
                  << analysis.lagFrames << std::endl;
        if (!attempts.again(coefficient >= kFaithful, disturbance, "the take pass")) {
            RIG_SKIP_IF_STARVED(attempts);
            break;
        }
    }
    ASSERT_GE(coefficient, kFaithful) << "the pass gave no faithful take at the found lag";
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
