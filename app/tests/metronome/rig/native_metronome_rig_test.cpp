// The native metronome binding over the real libpitchwell.so on the audio rig (tools/audio-rig):
// the null sink as the binding lists it, and the snapshot stream while clicking and after a stop.
// Real devices, real timing: waits have generous limits and counts wide margins.

#include "features/metronome/native_metronome_engine.h"

#include "platform/native_library.h"
#include "support/audio_rig.h"
#include "support/await.h"

#include "build_tree.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

namespace {

class NativeMetronomeRigTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        native_library::setPathOverride(test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH));
        m_engine = NativeMetronomeEngine::tryLoad();
        ASSERT_TRUE(m_engine) << "the real library did not load";
        m_clock.start();
        QObject::connect(m_engine.get(), &MetronomeAudioEngine::snapshots, [this](const MetronomeSnapshotData& s) {
            m_snapshots.push_back({m_clock.elapsed(), s});
        });
    }

    void TearDown() override
    {
        if (m_engine)
            await(m_engine->dispose());
        m_engine.reset();
        native_library::setPathOverride(QString());
    }

    // Runs the event loop for `ms` in short slices.
    static void runFor(int ms)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms) {
            QEventLoop slice;
            QTimer::singleShot(20, &slice, &QEventLoop::quit);
            slice.exec();
        }
    }

    static inline std::string s_rigError;
    std::unique_ptr<NativeMetronomeEngine> m_engine;
    QElapsedTimer m_clock;
    std::vector<std::pair<qint64, MetronomeSnapshotData>> m_snapshots;
};

} // namespace

TEST_F(NativeMetronomeRigTest, RunsAt120BpmAndKeepsReportingAfterAStop)
{
    const QList<AudioOutputDevice> devices = await(m_engine->listOutputDevices());
    const auto sink = std::find_if(devices.begin(), devices.end(),
                                   [](const AudioOutputDevice& d) { return d.name == QLatin1String("Null Output"); });
    ASSERT_NE(sink, devices.end()) << "devices: " << devices.size();
    EXPECT_TRUE(sink->isDefault);

    MetronomeEngineConfig config;
    config.bpm = 120;
    await(m_engine->start(config, sink->id));
    // The device may take a moment before its audio flows; time the beats from the first change.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000
           && std::none_of(m_snapshots.begin(), m_snapshots.end(), [](const auto& p) { return p.second.beat > 0; }))
        runFor(20);
    const std::size_t from = m_snapshots.size();
    const qint64 firstChange = m_clock.elapsed();
    runFor(3000);
    std::set<std::pair<int, int>> beats;
    for (std::size_t i = from; i < m_snapshots.size(); ++i) {
        if (m_snapshots[i].second.signal == MetronomeSignal::running)
            beats.insert({m_snapshots[i].second.bar, m_snapshots[i].second.beat});
    }
    // About two beats a second over three seconds.
    EXPECT_GE(beats.size(), 5u);
    EXPECT_LE(beats.size(), 8u);
    ASSERT_FALSE(m_snapshots.empty());
    EXPECT_EQ(m_snapshots.back().second.bpm, 120.0);
    std::cout << "first beat change " << firstChange << " ms after the test began\n";

    await(m_engine->stop());
    runFor(300); // the stop reaches the device
    const std::size_t before = m_snapshots.size();
    runFor(1000);
    std::size_t stopped = 0;
    for (std::size_t i = before; i < m_snapshots.size(); ++i)
        stopped += m_snapshots[i].second.signal == MetronomeSignal::stopped ? 1 : 0;
    // A 33 ms poll gives about 30 a second; the device keeps publishing while it stays open.
    EXPECT_GE(stopped, 15u);
    EXPECT_EQ(stopped, m_snapshots.size() - before);
    std::cout << beats.size() << " beats in 3 s while running; " << stopped << " stopped snapshots in 1 s after the stop\n";
}
