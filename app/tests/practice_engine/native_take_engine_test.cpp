// The take device binding against a fake library whose sd_ answers each test scripts: loading and
// its debug lines, the shared handle count, starting with its refusal lines, and the getters.

#include "features/practice/engine/native_take_engine.h"

#include "take_binding_test_support.h"

#include "build_tree.h"

#include <gtest/gtest.h>

using namespace take_binding_test;

namespace {

// Each test loads an engine over a fake library, scripts the answers, and then checks three
// things: what the engine returns, which exports it called, and which debug lines it wrote. The
// handle count is static and shared by all engines of the process, so a handle left over from one
// test would falsify the counts of the next. TearDown therefore demands zero. Engines held in a
// test's local variables are already destroyed by then, so dropping one must give its handle back
// just as dispose() does.
class NativeTakeEngineTest : public FakeTakeLibraryTest
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(NativeTakeEngine::handleCountForTest(), 0) << "every engine gave its handle back";
        FakeTakeLibraryTest::TearDown();
    }

    // Empties the call list and the lines after loading, so a test sees just what its own steps
    // cause. A test that wants to check the loading itself calls tryLoad() directly.
    std::unique_ptr<NativeTakeEngine> load()
    {
        auto engine = NativeTakeEngine::tryLoad();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(engine);
        m_script->calls.clear();
        m_lines.clear();
        return engine;
    }
};

TEST_F(NativeTakeEngineTest, LoadingWritesOneDebugLine)
{
    struct Case {
        const char* name;
        const char* path;
        int version;
        int create;
        bool loads;
        QString line; // empty: nothing is written
        // Set where the text after the colon is not pinned down, so just the start of the line is
        // compared.
        bool prefixOnly;
    };
    // A create answer of -1 still loads and counts one handle, while -10 gives no engine and puts
    // the code in the line. A wrong version is refused without any line.
    const Case cases[] = {
        {"loaded", FAKE_TAKE_PATH, 1, 0, true, QStringLiteral("[demo] native take engine loaded (handles=1)"), false},
        {"device already made", FAKE_TAKE_PATH, 1, -1, true,
         QStringLiteral("[demo] native take engine loaded (handles=1)"), false},
        {"version 2", FAKE_TAKE_PATH, 2, 0, false, QString(), false},
        {"create fails", FAKE_TAKE_PATH, 1, -10, false, QStringLiteral("[demo] native take engine create failed (-10)"),
         false},
        {"missing library", FAKE_TAKE_PATH ".absent", 1, 0, false,
         QStringLiteral("[demo] native take engine unavailable: "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        native_library::setPathOverride(test_build_tree::qtPath(c.path));
        m_script->sdVersion = c.version;
        m_script->createResult = c.create;
        m_script->calls.clear();
        m_lines.clear();
        auto engine = NativeTakeEngine::tryLoad();
        EXPECT_EQ(engine != nullptr, c.loads);
        const QStringList lines = m_lines.taken();
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            if (c.prefixOnly)
                EXPECT_TRUE(lines[0].startsWith(c.line)) << lines[0].toStdString();
            else
                EXPECT_EQ(lines[0], c.line);
        }
        // The version is asked before the device is created, so a refusal must leave one single
        // call on record.
        if (c.version != 1) {
            EXPECT_EQ(m_script->calls, std::vector<std::string>{"abi_version"}) << "no device is made";
        }
        if (c.create != 0 && c.create != -1) {
            EXPECT_EQ(m_script->calls, (std::vector<std::string>{"abi_version", "create"}))
                << "a device that was not made is not destroyed";
        }
        // Gives the handle back before the next case, otherwise its line would say handles=2
        // instead of handles=1.
        if (engine)
            engine->dispose();
        EXPECT_EQ(NativeTakeEngine::handleCountForTest(), 0);
    }
}

TEST_F(NativeTakeEngineTest, DeviceIsDestroyedWithTheLastHandle)
{
    m_script->createResult = 0;
    auto first = load();
    m_script->createResult = -1; // the second studio finds the device made
    // Not load(), which would wipe the line with handles=2 that is checked next.
    auto second = NativeTakeEngine::tryLoad();
    ASSERT_TRUE(second);
    EXPECT_EQ(m_lines.taken().last(), QStringLiteral("[demo] native take engine loaded (handles=2)"));
    EXPECT_EQ(NativeTakeEngine::handleCountForTest(), 2);
    // Drops the calls made by loading, so the list shows what giving the handles back does.
    m_script->calls.clear();

    first->dispose();
    EXPECT_TRUE(m_script->calls.empty()) << "one studio still holds the device";
    // The count goes from 2 to 1 with the first dispose and must stay there. If the second call
    // counted again, the device would be destroyed while the other engine still uses it.
    first->dispose();
    EXPECT_EQ(NativeTakeEngine::handleCountForTest(), 1) << "a second dispose gives nothing back";
    EXPECT_FALSE(first->state().has_value()) << "the state record is gone";
    second.reset(); // dropped without dispose: still gives its handle back
    // An exact match: the last handle destroys the device once, and asking the disposed engine for
    // its state added no get_state call.
    EXPECT_EQ(m_script->calls, std::vector<std::string>{"destroy"});
}

TEST_F(NativeTakeEngineTest, StartPassesTheCopiesAndLogsRefusals)
{
    auto engine = load();
    m_script->inputName = "USB Mic";
    // start() has to look this text up by the input's name and pass it on unchanged.
    m_script->inputId = "5553422d4d6963";

    // The engine takes offset, backing, input, take, while sd_start takes backing, take, input id,
    // offset. Four different values make a mix-up visible.
    ASSERT_TRUE(engine->start(1500, QStringLiteral("/tmp/mix.wav"), QStringLiteral("USB Mic"), QStringLiteral("/tmp/take.wav")));
    EXPECT_EQ(m_script->lastBacking, std::optional<std::string>("/tmp/mix.wav"));
    EXPECT_EQ(m_script->lastTake, "/tmp/take.wav");
    EXPECT_EQ(m_script->lastInputId, std::optional<std::string>("5553422d4d6963"));
    EXPECT_EQ(m_script->lastOffsetMs, 1500);
    EXPECT_TRUE(m_lines.taken().isEmpty());

    // No backing, an unknown input, an id too long for 300 bytes, no input name: default input.
    ASSERT_TRUE(engine->start(0, QString(), QStringLiteral("Other Mic"), QStringLiteral("/tmp/take.wav")));
    // An empty QString must arrive as a null pointer, not as an empty path.
    EXPECT_EQ(m_script->lastBacking, std::nullopt);
    EXPECT_EQ(m_script->lastInputId, std::nullopt);
    m_script->inputId = std::string(300, 'a');
    ASSERT_TRUE(engine->start(0, QString(), QStringLiteral("USB Mic"), QStringLiteral("/tmp/take.wav")));
    EXPECT_EQ(m_script->lastInputId, std::nullopt);
    m_script->calls.clear();
    ASSERT_TRUE(engine->start(0, QString(), QString(), QStringLiteral("/tmp/take.wav")));
    EXPECT_EQ(m_script->calls, std::vector<std::string>{"start"}) << "no lookup without a name";

    // Each known code has its own wording; -7 stands for a code without one and is logged as
    // unknown.
    const std::pair<int, const char*> refusals[] = {
        {-2, "engine not created"},
        {-3, "bad arguments"},
        {-10, "audio backend could not start"},
        {-13, "mic access denied (OS privacy / another app holds the mic)"},
        {-14, "device format unsupported for simultaneous record + play"},
        {-15, "duplex device init/start failed (low-latency record+play unavailable on this device)"},
        {-7, "unknown"},
    };
    for (const auto& [code, text] : refusals) {
        m_script->startResult = code;
        m_lines.clear();
        EXPECT_FALSE(engine->start(0, QString(), QString(), QStringLiteral("/tmp/take.wav")));
        // The whole list is compared, so each refusal must write exactly one line.
        EXPECT_EQ(m_lines.taken(), QStringList{QStringLiteral("[demo] native duplex refused (rc=%1: %2) — falling back "
                                                              "to the classic path")
                                                   .arg(code)
                                                   .arg(QString::fromUtf8(text))});
    }
}

TEST_F(NativeTakeEngineTest, MissingStartExportFallsBackWithItsLine)
{
    native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_NO_START_PATH));
    // This build is a separate library with its own script, so m_script has no effect on it.
    FakeTakeScript& script = scriptOf(FAKE_TAKE_NO_START_PATH);
    // Puts back the default answers, in case an earlier load of this library changed them.
    script = FakeTakeScript{};
    auto engine = NativeTakeEngine::tryLoad();
    ASSERT_TRUE(engine) << "sd_start is looked up only when a pass starts";
    m_lines.clear();
    EXPECT_FALSE(engine->start(0, QString(), QString(), QStringLiteral("/tmp/take.wav")));
    const QStringList lines = m_lines.taken();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[demo] native duplex start threw: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" — using classic path")));
    // The failed start leaves the engine usable: the other exports still answer.
    script.stopResult = 1234;
    EXPECT_EQ(engine->stopMs(), 1234);
}

TEST_F(NativeTakeEngineTest, StateAndGetters)
{
    auto engine = load();
    // Frames become milliseconds as frames * 1000 / rate: 22050 at 44100 gives 500, and 132300
    // gives 3000.
    m_script->state = SdState{22050, 44100 * 3, 44100, 1, 0.25, 1, 0};
    EXPECT_EQ(engine->state(), (TakeEngineState{true, 3000, 0.25, 500, true}));
    // 22049 frames are 499.98 ms and become 499; 44 frames are 0.998 ms and become 0. Nothing is
    // rounded up.
    m_script->state = SdState{22049, 44, 44100, 0, 0.0, 0, 0};
    EXPECT_EQ(engine->state(), (TakeEngineState{false, 0, 0.0, 499, false})) << "integer division";
    // A rate of 0 cannot be divided by, so there is no state at all, even though the call itself
    // succeeded.
    m_script->state.sampleRate = 0;
    EXPECT_EQ(engine->state(), std::nullopt);
    m_script->state.sampleRate = 44100;
    m_script->stateResult = -2;
    EXPECT_EQ(engine->state(), std::nullopt);

    m_script->stopResult = 2500;
    EXPECT_EQ(engine->stopMs(), 2500);
    // A negative answer is passed through as it is, not turned into 0.
    m_script->stopResult = -2;
    EXPECT_EQ(engine->stopMs(), -2);

    // Zero counts as no known latency, just like a negative value.
    const std::pair<double, std::optional<double>> latencies[] = {{-1.0, std::nullopt}, {0.0, std::nullopt}, {12.5, 12.5}};
    for (const auto& [value, expected] : latencies) {
        m_script->latencyMs = value;
        EXPECT_EQ(engine->outputLatencyMs(), expected) << value;
    }
    // A number without a name, negative ones included, is shown as backend# and the number.
    const std::pair<int, const char*> backends[] = {{0, "wasapi"}, {3, "coreaudio"}, {10, "aaudio"}, {11, "opensl"},
        {7, "PulseAudio"}, {8, "ALSA"}, {9, "JACK"}, {14, "null"}, {13, "backend#13"}, {-1, "backend#-1"}};
    for (const auto& [number, name] : backends) {
        m_script->backend = number;
        EXPECT_EQ(engine->backendName(), QString::fromUtf8(name)) << number;
    }
    // Both getters have already answered on this engine, so fresh entries in the list prove that
    // they ask the library each time and keep no old value.
    m_script->calls.clear();
    engine->outputLatencyMs();
    engine->backendName();
    EXPECT_EQ(m_script->calls, (std::vector<std::string>{"output_latency_ms", "backend"}));
}

} // namespace
