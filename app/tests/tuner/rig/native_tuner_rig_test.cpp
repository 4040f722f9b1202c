// The native tuner binding over the real libpitchwell.so on the audio rig (tools/audio-rig): the
// rig's capture device as the binding lists it, its status, and a 440 Hz tone played into the null
// sink reaching the binding's readings. Real devices, real timing: waits have generous limits.

#include "features/tuner/native_tuner_engine.h"

#include "platform/native_library.h"
#include "support/audio_rig.h"
#include "support/await.h"
#include "support/monitor_tape.h"
#include "support/rig_tone.h"

#include "audio_io/context.h"

#include "build_tree.h"


#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

constexpr char kMonitorName[] = "Monitor of Null Output";
constexpr char kMonitorId[] = "4d6f6e69746f72206f66204e756c6c204f7574707574";

// Loads a fresh engine for each test and records its readings and statuses in order of arrival, so
// that a test can poll the two lists while the engine runs.
class NativeTunerRigTest : public ::testing::Test
{
protected:
    // The rig is set up once for the suite. The error is kept as text, so that every test's SetUp
    // can fail with the reason.
    static void SetUpTestSuite() { s_rigError = audio_io_test::useAudioRig(); }

    void SetUp() override
    {
        ASSERT_EQ(s_rigError, "");
        // The override has to be in place before tryLoad, which looks for the library.
        native_library::setPathOverride(test_build_tree::qtPath(PITCHWELL_LIBRARY_PATH));
        m_engine = NativeTunerEngine::tryLoad();
        ASSERT_TRUE(m_engine) << "the real library did not load";
        // These lambdas capture the fixture without a context object, so the connections last as
        // long as the engine does.
        QObject::connect(m_engine.get(), &TunerAudioEngine::readings,
                         [this](const TunerReadingData& r) { m_readings.push_back(r); });
        QObject::connect(m_engine.get(), &TunerAudioEngine::statusEvents,
                         [this](const TunerEngineStatus& s) { m_statuses.push_back(s); });
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assert, so the engine may be null
        // here.
        if (m_engine)
            await(m_engine->dispose());
        // Members are destroyed in reverse order, which would take the two lists before the
        // engine. Resetting it here ends the connections while the lists still exist.
        m_engine.reset();
        native_library::setPathOverride(QString());
    }

    static inline std::string s_rigError;
    std::unique_ptr<NativeTunerEngine> m_engine;
    std::vector<TunerReadingData> m_readings;
    std::vector<TunerEngineStatus> m_statuses;
};

} // namespace

TEST_F(NativeTunerRigTest, HearsA440HzToneOnTheNullSinksMonitorAsA4)
{
    const QList<AudioInputDevice> devices = await(m_engine->listInputDevices());
    const auto monitor = std::find_if(devices.begin(), devices.end(),
                                      [](const AudioInputDevice& d) { return d.name == QLatin1String(kMonitorName); });
    ASSERT_NE(monitor, devices.end()) << "devices: " << devices.size();
    EXPECT_EQ(monitor->stableId, QLatin1String(kMonitorId));
    EXPECT_TRUE(monitor->isDefault);

    await(m_engine->start(TunerEngineConfig{}, monitor->stableId));
    ASSERT_TRUE(rigtest::runUntil([&] { return !m_statuses.empty(); }));
    // Device 2 was opened by its own id, hence the false. The next test reaches the same device as
    // the default.
    EXPECT_EQ(m_statuses[0], (TunerEngineStatus{TunerEngineLifecycle::running, TunerEngineError::none, 2, false}));

    // The tone starts only after the engine reports that it is running, and stays in scope to the
    // end of the test.
    const rigtest::RigTone tone(440.0);
    // Every poll searches all readings so far, so early ones with another note do no harm.
    const auto heardA4 = [&] {
        return std::any_of(m_readings.begin(), m_readings.end(), [](const TunerReadingData& r) {
            return r.noteName() == QLatin1String("A") && r.octave == 4;
        });
    };
    ASSERT_TRUE(rigtest::runUntil(heardA4)) << m_readings.size() << " readings, none of A4";
    const auto a4 = std::find_if(m_readings.begin(), m_readings.end(),
                                 [](const TunerReadingData& r) { return r.noteName() == QLatin1String("A"); });
    // A4 is (4 + 1) × 12 + 9 = 69. The 1 Hz allowed below is about 4 cents at this pitch.
    EXPECT_EQ(a4->midiNote, 69);
    EXPECT_NEAR(a4->frequencyHz, 440.0, 1.0);
    EXPECT_NEAR(a4->referenceHz, 440.0, 1e-9);
    std::cout << "binding reading: " << a4->noteName().toStdString() << a4->octave << ", " << a4->frequencyHz
              << " Hz, " << a4->cents << " cents, " << toString(a4->signalState).toStdString() << ", status "
              << toString(m_statuses.back().lifecycle).toStdString() << " on \"" << kMonitorName << "\"\n";
}

TEST_F(NativeTunerRigTest, AnIdOfTheOtherFormOpensTheDefaultDevice)
{
    // The 3 in this id must not be taken for a device number: the engine is expected to report
    // device 2 and say that it is the default.
    await(m_engine->start(TunerEngineConfig{}, QStringLiteral("legacy:3")));
    ASSERT_TRUE(rigtest::runUntil([&] { return !m_statuses.empty(); }));
    EXPECT_EQ(m_statuses[0].lifecycle, TunerEngineLifecycle::running);
    EXPECT_TRUE(m_statuses[0].usingDefaultDevice);
    EXPECT_EQ(m_statuses[0].deviceValue, 2);
}
