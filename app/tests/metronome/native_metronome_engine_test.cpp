// The native metronome binding against a fake library whose answers each test scripts: loading and
// its debug lines, the record it writes, the 33 ms poll on a manual clock, and dispose.

#include "features/metronome/native_metronome_engine.h"

#include "fake_metronome_library.h"
#include "platform/native_library.h"
#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_library_script.h"

#include "core/clock.h"

#include "build_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// The reference points at the script the fake library exports, so a value written through it
// becomes the library's next answer, and the calls recorded there can be read back.
FakeMetronomeScript& scriptOf(const char* libraryPath)
{
    return fakeLibraryScript<FakeMetronomeScript>(libraryPath, kFakeMetronomeScriptExport);
}

// The message of the error `task` ends with, or "" when it completes.
template<typename Task>
std::string failureOf(Task&& task)
{
    try {
        await(std::forward<Task>(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Each test scripts the library's answers through m_script, drives time by advancing m_clock, and
// reads back either the recorded calls or the snapshots that arrived.
class NativeMetronomeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manual clock and the path override must both be in place before load() creates an
        // engine: time then moves only when a test advances it, and the loader finds the fake.
        Clock::setInstance(&m_clock);
        native_library::setPathOverride(test_build_tree::qtPath(FAKE_METRONOME_PATH));
        m_script = &scriptOf(FAKE_METRONOME_PATH);
        *m_script = FakeMetronomeScript{};
    }

    void TearDown() override
    {
        // The engine goes first, while the manual clock and the override it was created under are
        // still installed. This also ends the connections whose lambdas hold `this`.
        m_engine.reset();
        native_library::setPathOverride(QString());
        Clock::setInstance(nullptr);
    }

    // Loads the engine without creating or starting the metronome. It hooks up both signals before
    // a test can trigger them, then clears the call list so that assertions see only what the test
    // itself causes.
    NativeMetronomeEngine& load()
    {
        m_engine = NativeMetronomeEngine::tryLoad();
        EXPECT_TRUE(m_engine);
        QObject::connect(m_engine.get(), &MetronomeAudioEngine::snapshots,
                         [this](const MetronomeSnapshotData& s) { m_snapshots.push_back(s); });
        QObject::connect(m_engine.get(), &MetronomeAudioEngine::snapshotsClosed, [this]() { m_closed = true; });
        m_script->calls.clear();
        return *m_engine;
    }

    // Sets the record that the library hands out at every poll until it is replaced. Whether it
    // reaches listeners depends on `sequence`: reusing the last delivered number makes the poll
    // skip it. The fixed fields hold distinct non-zero values, so a mixed-up or forgotten field
    // shows in the comparison.
    void publish(std::int64_t sequence, std::int32_t signal, std::int64_t bar = 0)
    {
        m_script->snapshotResult = 1;
        m_script->snapshot = MnSnapshot{};
        m_script->snapshot.sequence = sequence;
        m_script->snapshot.signal = signal;
        m_script->snapshot.bar = bar;
        m_script->snapshot.beatInBar = 2;
        m_script->snapshot.phase = 0.25;
        m_script->snapshot.tempoMicroBpm = 97'500'000;
        m_script->snapshot.muted = 1;
    }

    ManualClock m_clock;
    FakeMetronomeScript* m_script = nullptr;
    std::unique_ptr<NativeMetronomeEngine> m_engine;
    std::vector<MetronomeSnapshotData> m_snapshots;
    bool m_closed = false;
};

TEST_F(NativeMetronomeEngineTest, LoadingWritesOneDebugLine)
{
    struct Case {
        const char* path;
        int version;
        bool loads;
        QString line;
        // True where the line ends in a reason whose wording is not pinned down; the test then
        // requires only that some text follows the prefix.
        bool prefixOnly;
    };
    const Case cases[] = {
        {FAKE_METRONOME_PATH, 1, true, QStringLiteral("[metronome] native engine loaded (ABI 1)"), false},
        {FAKE_METRONOME_PATH, 2, false, QStringLiteral("[metronome] native ABI 2 != 1 — fallback"), false},
        {FAKE_METRONOME_NO_SELECT_PATH, 1, false, QStringLiteral("[metronome] native engine unavailable: "), true},
        {FAKE_METRONOME_PATH ".absent", 1, false, QStringLiteral("[metronome] native engine unavailable: "), true},
    };
    for (const Case& c : cases) {
        m_script->version = c.version;
        native_library::setPathOverride(test_build_tree::qtPath(c.path));
        // A fresh capture for each case, opened just before loading, so the count of one line
        // covers this attempt alone.
        ConsoleCapture console;
        const auto engine = NativeMetronomeEngine::tryLoad();
        EXPECT_EQ(engine != nullptr, c.loads) << c.path;
        const QStringList lines = console.taken();
        // Must be an ASSERT, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1) << c.path;
        if (c.prefixOnly) {
            EXPECT_TRUE(lines[0].startsWith(c.line)) << lines[0].toStdString();
            EXPECT_GT(lines[0].size(), c.line.size()) << "the reason follows";
        } else {
            EXPECT_EQ(lines[0], c.line);
        }
    }
}

TEST_F(NativeMetronomeEngineTest, CreateAndStartFailuresCarryTheLibraryAnswer)
{
    NativeMetronomeEngine& engine = load();
    m_script->createResult = -10;
    EXPECT_EQ(failureOf(engine.start(MetronomeEngineConfig{})), "metronome native create failed (-10)");
    // A failed create ends the attempt: "start" is not called.
    EXPECT_EQ(m_script->calls, (std::vector<std::string>{"create"}));

    // The earlier failure was not remembered, so this start tries to create again. The answer -1
    // counts as success, and the error now comes from the start step.
    m_script->createResult = -1; // the process's metronome exists: shared
    m_script->startResult = -15;
    EXPECT_EQ(failureOf(engine.start(MetronomeEngineConfig{})), "metronome start failed (-15)");
    // 100 ms spans three 33 ms periods, so a poll timer left running would have had time to fire
    // and would still be pending.
    m_clock.advance(100);
    EXPECT_EQ(m_clock.pendingTimers(), 0) << "no polling after a failed start";

    m_script->startResult = 0;
    m_script->calls.clear();
    EXPECT_EQ(failureOf(engine.start(MetronomeEngineConfig{}, QStringLiteral("0a1b"))), "");
    EXPECT_EQ(m_script->calls, (std::vector<std::string>{"start"})) << "created once";
    EXPECT_EQ(m_script->lastId, std::optional<std::string>("0a1b"));
    await(engine.start(MetronomeEngineConfig{}, QString()));
    EXPECT_EQ(m_script->lastId, std::nullopt) << "an empty id is sent as null";
}

TEST_F(NativeMetronomeEngineTest, TheConfigurationRecordFollowsTheBindingsRules)
{
    NativeMetronomeEngine& engine = load();
    MetronomeEngineConfig config;
    // In micro-BPM this is 120,000,000.4, which rounds down to 120,000,000.
    config.bpm = 120.0000004;
    config.beatsPerBar = 4;
    config.subdivision = 3;
    config.pulseGroup = 3;
    config.intervalMultiplier = 2;
    config.swing = 0.6;
    config.masterGain = 0.1;
    config.soundIndex = 4;
    config.countInBars = 2;
    config.gapPlayBars = 3;
    config.gapMuteBars = 1;
    config.randomMuteProbability = 0.25;
    config.randomSeed = 99;
    config.polyCount = 3;
    config.polySound = 1;
    config.polyGain = 0.1;
    config.ramp = MetronomeRamp::ladder;
    config.rampTargetBpm = 140.5;
    config.rampStepBpm = 2.5;
    config.rampEveryBars = 8;
    config.beatLevels = {1, 3};
    await(engine.start(config));
    const MnConfig& c = m_script->lastConfig;
    EXPECT_EQ(c.tempoMicroBpm, 120'000'000);
    EXPECT_EQ(c.beatsPerBar, 4);
    EXPECT_EQ(c.subdivision, 3);
    EXPECT_EQ(c.pulseGroup, 3);
    // The configuration asks for 2, yet the record carries 1. masterGain, randomSeed, polySound
    // and polyGain below likewise hold fixed values instead of the configured 0.1, 99, 1 and 0.1.
    // The test gives them unusual inputs so that passing one through would be noticed.
    EXPECT_EQ(c.intervalMultiplier, 1);
    EXPECT_EQ(c.swing, 0.6);
    EXPECT_EQ(c.masterGain, 0.9);
    EXPECT_EQ(c.accentGain, 0.9);
    EXPECT_EQ(c.beatGain, 0.8);
    EXPECT_EQ(c.softGain, 0.55);
    EXPECT_EQ(c.soundIndex, 4);
    EXPECT_EQ(c.countInBars, 2);
    EXPECT_EQ(c.gapPlayBars, 3);
    EXPECT_EQ(c.gapMuteBars, 1);
    EXPECT_EQ(c.randomMuteProbability, 0.25);
    EXPECT_EQ(c.randomSeed, 0u);
    EXPECT_EQ(c.polyCount, 3);
    EXPECT_EQ(c.polySound, 5);
    EXPECT_EQ(c.polyGain, 0.8);
    EXPECT_EQ(c.rampMode, 1);
    EXPECT_EQ(c.rampTargetMicroBpm, 140'500'000);
    EXPECT_EQ(c.rampStepMicroBpm, 2'500'000);
    EXPECT_EQ(c.rampEveryBars, 8);
    // The two configured levels come first, and the other 30 of the 32 slots are filled with 2.
    const std::uint8_t expectedLevels[] = {1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                           2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    EXPECT_EQ(std::memcmp(c.beatLevels, expectedLevels, 32), 0);

    // With no levels configured, the first beat gets 4 and the rest get 2. This differs from the
    // padding above, where a configured first beat keeps its own level.
    config.beatLevels = {};
    config.ramp = MetronomeRamp::off;
    await(engine.updateConfig(config));
    EXPECT_EQ(m_script->calls.back(), "configure");
    EXPECT_EQ(m_script->lastConfig.beatLevels[0], 4);
    EXPECT_EQ(m_script->lastConfig.beatLevels[1], 2);
    EXPECT_EQ(m_script->lastConfig.rampMode, 0);

    // Levels are clamped to 0..4, so 9 becomes 4 and -3 becomes 0.
    config.beatLevels = {9, -3};
    await(engine.updateConfig(config));
    EXPECT_EQ(m_script->lastConfig.beatLevels[0], 4);
    EXPECT_EQ(m_script->lastConfig.beatLevels[1], 0);
}

TEST_F(NativeMetronomeEngineTest, MicroBpmRoundsHalfAwayFromZero)
{
    // The halves are the telling cases: 120.0000005 is 120,000,000.5 micro-BPM and goes up to
    // 120,000,001, while -0.0000005 is -0.5 and goes to -1. Truncating would give 120,000,000 and
    // 0.
    const std::pair<double, std::int64_t> cases[] = {
        {120.0000004, 120'000'000}, {120.0000005, 120'000'001}, {97.3, 97'300'000}, {-0.0000005, -1}, {0, 0}};
    for (const auto& [bpm, micro] : cases)
        EXPECT_EQ(NativeMetronomeEngine::microBpm(bpm), micro) << bpm;
}

TEST_F(NativeMetronomeEngineTest, PollsEvery33MsAndSkipsRepeatedSequences)
{
    NativeMetronomeEngine& engine = load();
    await(engine.start(MetronomeEngineConfig{}));
    publish(1, 2, 3);
    // One millisecond short of the period: neither the start itself nor an early tick may deliver
    // a snapshot.
    m_clock.advance(32);
    EXPECT_TRUE(m_snapshots.empty());
    m_clock.advance(1);
    ASSERT_EQ(m_snapshots.size(), 1u);
    // The record is converted on the way out: 97,500,000 micro-BPM becomes 97.5, signal 2 becomes
    // running, and muted 1 becomes true.
    EXPECT_EQ(m_snapshots[0], (MetronomeSnapshotData{3, 2, 0.25, 97.5, MetronomeSignal::running, true}));
    m_clock.advance(33);
    EXPECT_EQ(m_snapshots.size(), 1u) << "same sequence";

    // A late listener sees only later snapshots; stopped snapshots keep coming while polling.
    std::vector<MetronomeSnapshotData> late;
    QObject::connect(&engine, &MetronomeAudioEngine::snapshots,
                     [&late](const MetronomeSnapshotData& s) { late.push_back(s); });
    // Stopping does not end the polling; the loop below relies on that to receive its snapshots.
    await(engine.stop());
    // Codes outside 0..4, here 7 and -1, are reported as stopped.
    const std::pair<std::int32_t, MetronomeSignal> codes[] = {
        {0, MetronomeSignal::stopped}, {1, MetronomeSignal::countIn}, {2, MetronomeSignal::running},
        {3, MetronomeSignal::paused},  {4, MetronomeSignal::error},   {7, MetronomeSignal::stopped},
        {-1, MetronomeSignal::stopped},
    };
    // Sequence 1 was already delivered, so numbering goes on from 2. Each case needs a new number,
    // or its snapshot would be skipped as a repeat.
    std::int64_t sequence = 2;
    for (const auto& [code, signal] : codes) {
        publish(sequence++, code);
        m_clock.advance(33);
        ASSERT_FALSE(late.empty());
        EXPECT_EQ(late.back().signal, signal) << code;
    }
    EXPECT_EQ(late.size(), std::size(codes));

    // A result of 0 means no record was copied out. Sequence 100 is new, so only that result can
    // hold it back during the three polls in 99 ms.
    m_script->snapshotResult = 0;
    m_script->snapshot.sequence = 100;
    m_clock.advance(99);
    EXPECT_EQ(late.size(), std::size(codes)) << "nothing copied out";
}

TEST_F(NativeMetronomeEngineTest, CallsBeforeTheFirstStartDoNothing)
{
    NativeMetronomeEngine& engine = load();
    await(engine.updateConfig(MetronomeEngineConfig{}));
    await(engine.setTempo(90));
    await(engine.stop());
    await(engine.selectOutputDevice(QStringLiteral("0a")));
    EXPECT_TRUE(m_script->calls.empty());

    // Listing devices needs a created metronome but not a started one, so it creates one on
    // demand. From here on the calls that were ignored above reach the library.
    await(engine.listOutputDevices()); // creates
    await(engine.setTempo(90.0000005));
    await(engine.selectOutputDevice(QStringLiteral("0a")));
    await(engine.selectOutputDevice(std::nullopt));
    EXPECT_EQ(m_script->calls,
              (std::vector<std::string>{"create", "refresh_devices", "set_tempo", "select_device", "select_device"}));
    // 90.0000005 BPM is 90,000,000.5 micro-BPM, rounded away from zero.
    EXPECT_EQ(m_script->lastTempo, 90'000'001);
    // The second selection replaced "0a" with a null id.
    EXPECT_EQ(m_script->lastId, std::nullopt);
}

TEST_F(NativeMetronomeEngineTest, ListsOutputDevicesAndNeverThrows)
{
    NativeMetronomeEngine& engine = load();
    m_script->createResult = -10;
    // A failed create yields an empty list here, whereas start() reports the same answer as an
    // error.
    EXPECT_TRUE(await(engine.listOutputDevices()).isEmpty());

    m_script->createResult = 0;
    // A non-negative answer is the number of devices to ask for, one index at a time.
    m_script->refreshResult = 3;
    const auto setDevice = [this](int i, const char* id, const char* name, bool isDefault) {
        MnDevice& d = m_script->devices[static_cast<std::size_t>(i)];
        // strncpy zero-fills the rest of the field, so these short strings end up terminated.
        std::strncpy(d.idHex, id, sizeof d.idHex);
        std::strncpy(d.name, name, sizeof d.name);
        d.isDefault = isDefault ? 1 : 0;
        m_script->deviceResults[static_cast<std::size_t>(i)] = 1;
    };
    setDevice(0, "4e756c6c", "Null Output", true);
    setDevice(1, "55534220", "Ausgang \xc3\xbc", false);
    // \xc3 opens a two-byte UTF-8 sequence that never finishes, as when a name is cut in
    // mid-character. It decodes to U+FFFD.
    setDevice(2, "ff", "cut \xc3", false);
    // Has to follow setDevice, which sets this result to 1.
    m_script->deviceResults[1] = 0; // not copied out: skipped
    const QList<AudioOutputDevice> devices = await(engine.listOutputDevices());
    // Three devices are reported and the middle one is skipped, so devices[1] below is the
    // library's device 2.
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0], (AudioOutputDevice{QStringLiteral("4e756c6c"), QStringLiteral("Null Output"), true}));
    EXPECT_EQ(devices[1].name, QStringLiteral("cut \uFFFD"));
    EXPECT_FALSE(devices[1].isDefault);

    m_script->refreshResult = -10;
    EXPECT_TRUE(await(engine.listOutputDevices()).isEmpty());
}

TEST_F(NativeMetronomeEngineTest, DisposeStopsDestroysAndClosesTheStream)
{
    NativeMetronomeEngine& engine = load();
    await(engine.start(MetronomeEngineConfig{}));
    m_script->calls.clear();
    await(engine.dispose());
    // The metronome is stopped before it is destroyed.
    EXPECT_EQ(m_script->calls, (std::vector<std::string>{"stop", "destroy"}));
    EXPECT_TRUE(m_closed);
    EXPECT_EQ(m_clock.pendingTimers(), 0);

    m_script->calls.clear();
    // After disposal every call completes without an error and without touching the library,
    // including a second dispose and a start that would otherwise create the metronome again.
    await(engine.dispose());
    await(engine.start(MetronomeEngineConfig{}));
    await(engine.setTempo(100));
    EXPECT_TRUE(await(engine.listOutputDevices()).isEmpty());
    EXPECT_TRUE(m_script->calls.empty());
}

TEST(MetronomeEngineTypes, DefaultsAndCapabilities)
{
    const MetronomeEngineConfig c;
    EXPECT_EQ(c.bpm, 100.0);
    EXPECT_EQ(c.beatsPerBar, 4);
    EXPECT_EQ(c.swing, 0.5);
    EXPECT_EQ(c.polySound, 5);
    EXPECT_EQ(c.rampTargetBpm, 160.0);
    EXPECT_EQ(c.rampStepBpm, 4.0);
    EXPECT_EQ(c.rampEveryBars, 4);
    EXPECT_TRUE(c.beatLevels.isEmpty());
    // A default-constructed value claims no capability: all nine flags are false.
    EXPECT_EQ(MetronomeCapabilities{}, (MetronomeCapabilities{false, false, false, false, false, false, false, false, false}));
}

} // namespace
