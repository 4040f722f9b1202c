// The native tuner binding against a fake library whose answers each test scripts: loading and
// its debug lines, the records it writes and reads, the polls on a manual clock, and dispose.

#include "features/tuner/native_tuner_engine.h"

#include "fake_pitchwell.h"
#include "platform/native_library.h"
#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_library_script.h"

#include "core/clock.h"

#include "build_tree.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

// Readable failure messages for texts and lists of texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
void PrintTo(const QStringList& texts, std::ostream* os) { *os << "[\"" << texts.join("\", \"").toStdString() << "\"]"; }

namespace {

// The engine and the test must load the same file, because the script is a static inside it: only
// then does what is set here reach the engine's calls.
FakePitchwellScript& scriptOf(const char* libraryPath)
{
    return fakeLibraryScript<FakePitchwellScript>(libraryPath, kFakePitchwellScriptExport);
}

// strncpy fills the rest of the field with zeros, but writes no terminator when the text takes up
// the whole field.
void copyText(char* field, std::size_t capacity, const char* text) { std::strncpy(field, text, capacity); }

TnDevice device(const char* id, const char* name, bool isDefault)
{
    TnDevice d{};
    copyText(d.idHex, sizeof d.idHex, id);
    copyText(d.name, sizeof d.name, name);
    d.isDefault = isDefault ? 1 : 0;
    return d;
}

// Each test scripts the library's answers, calls the engine and compares two records: the calls
// the library saw and the events the listeners received. Time stands still until a test moves the
// clock, and events stay queued until they are delivered, so the polls and their effects can be
// checked separately.
class NativeTunerEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setInstance(&m_clock);
        native_library::setPathOverride(test_build_tree::qtPath(FAKE_PITCHWELL_PATH));
        // The script outlives the engines of earlier tests, so it is reset here to keep their
        // answers and calls out of this one.
        m_script = &scriptOf(FAKE_PITCHWELL_PATH);
        *m_script = FakePitchwellScript{};
        // The first number is the change sequence, the second the lifecycle (1 is running), then
        // the library's error and the system's error. The last one flags the default device.
        m_script->status = TnStatus{2, 1, 0, 0, 48000, 2, 0};
    }

    void TearDown() override
    {
        // The engine goes first, while the clock it polls on is still installed; its destructor
        // may also still call the library.
        m_engine.reset();
        native_library::setPathOverride(QString());
        Clock::setInstance(nullptr);
    }

    // Loads the fake and records every event the engine delivers.
    NativeTunerEngine& load()
    {
        m_engine = NativeTunerEngine::tryLoad();
        EXPECT_TRUE(m_engine);
        // Readings, statuses and closings all go into one list of texts, so a test can check their
        // order across the signals.
        QObject::connect(m_engine.get(), &TunerAudioEngine::readings, [this](const TunerReadingData& r) {
            m_readings.push_back(r);
            m_events.append(QStringLiteral("reading %1").arg(r.sequence));
        });
        QObject::connect(m_engine.get(), &TunerAudioEngine::statusEvents, [this](const TunerEngineStatus& s) {
            m_statuses.push_back(s);
            m_events.append(QStringLiteral("status %1 %2").arg(toString(s.lifecycle), toString(s.error)));
        });
        QObject::connect(m_engine.get(), &TunerAudioEngine::readingsClosed,
                         [this]() { m_events.append(QStringLiteral("readings closed")); });
        QObject::connect(m_engine.get(), &TunerAudioEngine::statusEventsClosed,
                         [this]() { m_events.append(QStringLiteral("status closed")); });
        // Drops the version query of loading, and any call made by the engine just replaced, so
        // tests see only their own calls.
        m_script->calls.clear();
        return *m_engine;
    }

    static void deliver() { QCoreApplication::sendPostedEvents(); }

    // Advances the manual clock and delivers what the polls emitted.
    void advance(qint64 ms)
    {
        // Moving the clock runs the polls, which only queue their events; deliver then hands them
        // to the listeners.
        m_clock.advance(ms);
        deliver();
    }

    long calls(const std::string& name) const { return std::count(m_script->calls.begin(), m_script->calls.end(), name); }

    ManualClock m_clock;
    FakePitchwellScript* m_script = nullptr;
    std::unique_ptr<NativeTunerEngine> m_engine;
    std::vector<TunerReadingData> m_readings;
    std::vector<TunerEngineStatus> m_statuses;
    QStringList m_events;
};

} // namespace

TEST_F(NativeTunerEngineTest, LoadingChecksTheExportsAndTheVersion)
{
    struct Case {
        const char* what;
        const char* path;
        int version;
        bool loads;
        const char* line; // exact, or the beginning when `prefixOnly`
        bool prefixOnly;
    };
    // A version other than 1, a missing export and a missing file each end in a null engine and
    // one line on the console. The version mismatch has its own exact text; the other two share a
    // beginning, followed by a reason that depends on the system.
    const Case cases[] = {
        {"version 1", FAKE_PITCHWELL_PATH, 1, true, "[tuner] native engine loaded (ABI 1)", false},
        {"version 2", FAKE_PITCHWELL_PATH, 2, false, "[tuner] native ABI 2 != 1 — fallback", false},
        {"an export missing", FAKE_PITCHWELL_NO_DEVICE_PATH, 1, false, "[tuner] native engine unavailable: ", true},
        {"no file", FAKE_PITCHWELL_PATH ".absent", 1, false, "[tuner] native engine unavailable: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This sets the version in the complete library only. The one without the device export is
        // a separate file with a script of its own.
        m_script->version = c.version;
        m_script->calls.clear();
        native_library::setPathOverride(test_build_tree::qtPath(c.path));
        ConsoleCapture console;
        const auto engine = NativeTunerEngine::tryLoad();
        EXPECT_EQ(engine != nullptr, c.loads);
        // Filtering by the tag keeps unrelated console output from upsetting the count.
        const QStringList lines = console.taken().filter(QStringLiteral("[tuner]"));
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        if (c.prefixOnly) {
            EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.line))) << lines[0].toStdString();
        } else {
            EXPECT_EQ(lines[0], QString::fromUtf8(c.line));
        }
        if (QByteArray(c.path) == FAKE_PITCHWELL_NO_DEVICE_PATH) {
            // The reason must name the export that could not be found, so that an incomplete
            // library can be told from an absent one.
            EXPECT_TRUE(lines[0].contains(QStringLiteral("tn_engine_get_device"))) << lines[0].toStdString();
        }
        // Loading asks the version and nothing else of the library.
        if (QByteArray(c.path) == FAKE_PITCHWELL_PATH) {
            EXPECT_EQ(m_script->calls, std::vector<std::string>{"abi_version"});
        }
    }
}

TEST_F(NativeTunerEngineTest, StartWritesTheRecordCreatesConfiguresAndStarts)
{
    struct Case {
        const char* what;
        int createResult;
        std::optional<QString> id;
        std::optional<std::string> passed;
    };
    // An answer of -1 to create means the library already has an engine, and start goes on as
    // after 0. An empty id is passed on as a null pointer, just like no id.
    const Case cases[] = {
        {"a made engine and a device id", 0, QStringLiteral("4d6f6e"), std::string("4d6f6e")},
        {"an engine that already exists", -1, std::nullopt, std::nullopt},
        {"an empty id", 0, QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_script->createResult = c.createResult;
        NativeTunerEngine& engine = load();
        await(engine.start(TunerEngineConfig{442.0, 70.0, 900.0, 12.0, 64}, c.id));
        // Configure follows create even though both get the same record, so an engine that already
        // existed also takes the new settings. The status is read last, after the start it reports
        // on.
        EXPECT_EQ(m_script->calls,
                  (std::vector<std::string>{"engine_create", "engine_configure", "engine_start", "engine_get_status"}));
        EXPECT_EQ(m_script->lastStartId, c.passed);
        const TnConfig& written = m_script->lastConfigureConfig;
        EXPECT_EQ(written.a4Hz, 442.0);
        EXPECT_EQ(written.minHz, 70.0);
        EXPECT_EQ(written.maxHz, 900.0);
        EXPECT_EQ(written.inTuneCents, 5.0) << "always 5 cents, whatever the configuration holds";
        EXPECT_EQ(written.targetMidiNote, 64);
        EXPECT_EQ(written.smoothingMode, 0);
        // Create and configure must receive the same record, byte for byte.
        EXPECT_EQ(std::memcmp(&m_script->lastCreateConfig, &written, sizeof written), 0);

        // A second start makes nothing new.
        m_script->calls.clear();
        // The engine remembers that the library's engine exists, so another start skips create but
        // still starts the stream.
        await(engine.start(TunerEngineConfig{}, c.id));
        EXPECT_EQ(calls("engine_create"), 0);
        EXPECT_EQ(calls("engine_start"), 1);
        m_engine.reset();
    }
}

TEST_F(NativeTunerEngineTest, EventsArriveAfterTheCallThatEmittedThem)
{
    NativeTunerEngine& engine = load();
    await(engine.start(TunerEngineConfig{}));
    // The status is queued rather than sent directly, so no listener runs while start is still at
    // work.
    EXPECT_TRUE(m_events.isEmpty()) << "delivered inside start";
    deliver();
    EXPECT_EQ(m_events, QStringList{"status TunerEngineLifecycle.running TunerEngineError.none"});
    EXPECT_EQ(m_statuses.back(), (TunerEngineStatus{TunerEngineLifecycle::running, TunerEngineError::none, 2, false}));
}

TEST_F(NativeTunerEngineTest, AFailedStartEmitsTheStatusBeforeItRaises)
{
    NativeTunerEngine& engine = load();
    m_script->startResult = -13;
    // Lifecycle 3 is error and -13 becomes accessDenied. The system's code, -6, is found only in
    // this record, since the start export answers no more than -13; that is why the status is read
    // before the exception is made.
    m_script->status = TnStatus{3, 3, -13, -6, 0, 0, 1};
    try {
        await(engine.start(TunerEngineConfig{}, QStringLiteral("00ff")));
        ADD_FAILURE() << "start did not raise";
    } catch (const TunerEngineException& e) {
        m_events.append(QStringLiteral("raised ") + e.toString());
    }
    // Nothing is delivered by the test here: the status must already have reached the listeners
    // when the exception comes out of the await. After a successful start it would still be
    // queued.
    EXPECT_EQ(m_events, (QStringList{"status TunerEngineLifecycle.error TunerEngineError.accessDenied",
                                     "raised TunerEngineException(TunerEngineError.accessDenied, os=-6)"}));
    EXPECT_TRUE(m_statuses.back().usingDefaultDevice);
    // No polling follows a failed start.
    m_script->calls.clear();
    // Two seconds would cover 50 reading polls and 5 status polls, had they been running.
    advance(2000);
    EXPECT_TRUE(m_script->calls.empty());

    // The same for a device change.
    m_events.clear();
    m_script->startResult = -12;
    m_script->status = TnStatus{4, 3, -12, -19, 0, 0, 0};
    try {
        await(engine.selectInputDevice(QStringLiteral("00ff")));
        ADD_FAILURE() << "selectInputDevice did not raise";
    } catch (const TunerEngineException& e) {
        m_events.append(QStringLiteral("raised ") + e.toString());
    }
    EXPECT_EQ(m_events, (QStringList{"status TunerEngineLifecycle.error TunerEngineError.deviceUnavailable",
                                     "raised TunerEngineException(TunerEngineError.deviceUnavailable, os=-19)"}));
}

TEST_F(NativeTunerEngineTest, ALibraryEngineThatCannotBeMadeFailsStartAndListsNothing)
{
    NativeTunerEngine& engine = load();
    // Only 0 and -1 count as having an engine; -10 becomes backendInit. No status is read on this
    // path, so the exception carries 0 as the system's code and no event follows.
    m_script->createResult = -10;
    m_script->refreshResult = 2;
    try {
        await(engine.start(TunerEngineConfig{}));
        ADD_FAILURE() << "start did not raise";
    } catch (const TunerEngineException& e) {
        EXPECT_EQ(e.toString(), "TunerEngineException(TunerEngineError.backendInit, os=0)");
    }
    EXPECT_TRUE(await(engine.listInputDevices()).isEmpty());
    deliver();
    EXPECT_TRUE(m_events.isEmpty());
    // The second create comes from listing the devices, which tries again after the failed start.
    // It fails as well, so the refresh that would have announced two devices is not reached.
    EXPECT_EQ(m_script->calls, (std::vector<std::string>{"engine_create", "engine_create"}));
}

TEST_F(NativeTunerEngineTest, ReadingsArePolledEvery40MsAndDeduplicatedBySequence)
{
    NativeTunerEngine& engine = load();
    await(engine.start(TunerEngineConfig{}));
    deliver();
    m_events.clear();

    m_script->readingResult = 1;
    // The second number is the sequence used to tell a new reading from a repeated one. The last
    // two are the signal state, where 3 is in tune, and the clipping flag.
    m_script->reading = TnReading{46439, 5, 440.5, 440.0, 1.9, 0.98, 0.5, -9.0, 0.25, 69, 4, 3, 1};
    // One millisecond before the first poll is due nothing may arrive.
    advance(39);
    EXPECT_TRUE(m_readings.empty());
    advance(1);
    ASSERT_EQ(m_readings.size(), 1u);
    const TunerReadingData expected{46439, 5, 440.5, 440.0, 1.9, 0.98, 0.5, -9.0, 0.25, 69, 4, TunerSignalState::inTune,
                                    true};
    EXPECT_EQ(m_readings[0], expected);
    EXPECT_EQ(m_readings[0].noteName(), "A");

    advance(40);
    EXPECT_EQ(m_readings.size(), 1u) << "the same sequence twice";
    m_script->reading.sequence = 6;
    // 9 is not a known signal state. The reading is still delivered, with silent in its place.
    m_script->reading.signalState = 9;
    advance(40);
    ASSERT_EQ(m_readings.size(), 2u);
    EXPECT_EQ(m_readings[1].signalState, TunerSignalState::silent);
    m_script->readingResult = 0;
    m_script->reading.sequence = 7;
    // Ten polls pass. Each answers 0, meaning nothing was copied out, so the new sequence 7 must
    // not show up.
    advance(400);
    EXPECT_EQ(m_readings.size(), 2u) << "a poll answered 0";

    // Stopped: no polls. Started again: the last sequence counts as new.
    m_script->readingResult = 1;
    // Sequence 6 was the last one delivered, so it would be skipped as a repeat if stopping and
    // starting did not forget it.
    m_script->reading.sequence = 6;
    await(engine.stop());
    m_script->calls.clear();
    advance(1000);
    EXPECT_TRUE(m_script->calls.empty());
    await(engine.start(TunerEngineConfig{}));
    advance(40);
    ASSERT_EQ(m_readings.size(), 3u);
    EXPECT_EQ(m_readings[2].sequence, 6);
    EXPECT_EQ(m_events.filter(QStringLiteral("reading")),
              (QStringList{"reading 5", "reading 6", "reading 6"}));
}

TEST_F(NativeTunerEngineTest, StatusIsPolledEvery350MsAndEmittedOnChangeOrWhenForced)
{
    NativeTunerEngine& engine = load();
    await(engine.start(TunerEngineConfig{}));
    deliver();
    ASSERT_EQ(m_statuses.size(), 1u);

    // Three polls read the status, but its change sequence is still the 2 that start already
    // reported.
    advance(350 * 3);
    EXPECT_EQ(m_statuses.size(), 1u) << "changeSeq unchanged";
    // The change sequence goes from 2 to 4, which is what makes the next poll emit. Lifecycle 2 is
    // a lost device and -12 becomes deviceUnavailable.
    m_script->status = TnStatus{4, 2, -12, -19, 48000, 6, 1};
    // The polls keep their rhythm from the start: the last came at 1050 ms, so the next is due at
    // 1400.
    advance(349);
    EXPECT_EQ(m_statuses.size(), 1u);
    advance(1);
    ASSERT_EQ(m_statuses.size(), 2u);
    EXPECT_EQ(m_statuses[1],
              (TunerEngineStatus{TunerEngineLifecycle::deviceLost, TunerEngineError::deviceUnavailable, 6, true}));
    advance(350);
    EXPECT_EQ(m_statuses.size(), 2u);

    // Every start and device change reports the status once, changed or not.
    await(engine.selectInputDevice(std::nullopt));
    deliver();
    EXPECT_EQ(m_statuses.size(), 3u);
    EXPECT_EQ(m_script->lastStartId, std::nullopt);
    await(engine.start(TunerEngineConfig{}));
    deliver();
    EXPECT_EQ(m_statuses.size(), 4u);
    // A copy-out that fails emits nothing, even when forced.
    m_script->statusResult = -2;
    await(engine.selectInputDevice(QStringLiteral("ab")));
    deliver();
    EXPECT_EQ(m_statuses.size(), 4u);
}

TEST_F(NativeTunerEngineTest, ConfigurationAndDeviceChangesWaitForTheLibraryEngine)
{
    NativeTunerEngine& engine = load();
    await(engine.updateConfiguration(TunerEngineConfig{445.0}));
    await(engine.selectInputDevice(QStringLiteral("00ff")));
    // No engine exists in the library yet, so neither call may reach it, and neither may create
    // one.
    EXPECT_TRUE(m_script->calls.empty());

    // Listing devices makes the library's engine; then both reach it.
    await(engine.listInputDevices());
    m_script->calls.clear();
    await(engine.updateConfiguration(TunerEngineConfig{445.0, 55.0, 1200.0, 3.0, -1}));
    EXPECT_EQ(m_script->calls, std::vector<std::string>{"engine_configure"});
    EXPECT_EQ(m_script->lastConfigureConfig.a4Hz, 445.0);
    // The configuration asked for 3 cents; the record still says 5, as it does through start.
    EXPECT_EQ(m_script->lastConfigureConfig.inTuneCents, 5.0);
    EXPECT_EQ(m_script->lastConfigureConfig.targetMidiNote, -1);
    await(engine.selectInputDevice(QStringLiteral("00ff")));
    // The library is given the device through its start export, so choosing one starts the stream
    // even though start was never called here.
    EXPECT_EQ(m_script->lastStartId, std::string("00ff"));
}

TEST_F(NativeTunerEngineTest, ListsTheDevicesThatCopyOut)
{
    NativeTunerEngine& engine = load();
    // The answer to the refresh is the number of devices, and the engine then asks for each index
    // below it.
    m_script->refreshResult = 3;
    m_script->devices[0] = device("4d6963", "Mic", true);
    m_script->devices[1] = device("aa", "gone", false);
    // The two bytes after "Caf" are a valid é, while 0xff cannot occur in UTF-8 and turns into the
    // replacement character.
    m_script->devices[2] = device("4361", "Caf\xc3\xa9 \xff", false);
    // Index 1 answers 0, as a device that vanished between the refresh and the query would, and is
    // left out of the list.
    m_script->deviceResults = {1, 0, 1, 1};
    // A name that fills its whole array, without a terminating zero.
    std::memset(m_script->devices[3].name, 'x', sizeof m_script->devices[3].name);

    const QList<AudioInputDevice> devices = await(engine.listInputDevices());
    const QList<AudioInputDevice> expected = {{"4d6963", "Mic", true}, {QStringLiteral("4361"), QStringLiteral("Café \uFFFD"), false}};
    EXPECT_EQ(devices, expected);
    // Indices 0 to 2 are asked, including the one that fails. Index 3 would copy out, but lies
    // beyond the announced count.
    EXPECT_EQ(calls("engine_get_device"), 3);

    m_script->refreshResult = 4;
    const QList<AudioInputDevice> withFull = await(engine.listInputDevices());
    ASSERT_EQ(withFull.size(), 3);
    EXPECT_EQ(withFull[2].name, QString(256, QLatin1Char('x')));

    // No devices and a negative error both give an empty list; listing does not throw.
    for (int answer : {0, -12}) {
        m_script->refreshResult = answer;
        EXPECT_TRUE(await(engine.listInputDevices()).isEmpty()) << answer;
    }
    // Four listings have run by now, and the library's engine was created for the first of them
    // alone.
    EXPECT_EQ(calls("engine_create"), 1);
    EXPECT_TRUE(await(engine.ensurePermission()));
    EXPECT_EQ(engine.capabilities(), (TunerCapabilities{true, true, true}));
}

TEST_F(NativeTunerEngineTest, DisposeStopsDestroysAndClosesBothStreamsForGood)
{
    NativeTunerEngine& engine = load();
    await(engine.start(TunerEngineConfig{}));
    m_script->readingResult = 1;
    m_script->reading.sequence = 1;
    // The clock is moved directly instead of through advance, which would deliver the reading too
    // early for this test.
    m_clock.advance(40); // a reading queued, not yet delivered
    m_script->calls.clear();
    await(engine.dispose());
    // The stream is stopped before the engine behind it is destroyed.
    EXPECT_EQ(m_script->calls, (std::vector<std::string>{"engine_stop", "engine_destroy"}));
    // The engine counts as closed right away, while the closing signals are still queued behind
    // the reading.
    EXPECT_TRUE(engine.streamsClosed());
    deliver();
    // The queued reading is not lost: it arrives first, and the two closings end the sequence.
    EXPECT_EQ(m_events, (QStringList{"status TunerEngineLifecycle.running TunerEngineError.none", "reading 1",
                                     "readings closed", "status closed"}));

    // Every later call does nothing.
    m_script->calls.clear();
    // With these answers a listing that still reached the library would return two devices, so the
    // empty list proves that the call stopped earlier.
    m_script->refreshResult = 2;
    m_script->deviceResults = {1, 1, 0, 0};
    await(engine.start(TunerEngineConfig{}));
    await(engine.stop());
    await(engine.updateConfiguration(TunerEngineConfig{}));
    await(engine.selectInputDevice(QStringLiteral("00")));
    EXPECT_TRUE(await(engine.listInputDevices()).isEmpty());
    await(engine.dispose());
    // Over a second both polls would have come due, so this also shows that their timers are gone.
    advance(1000);
    EXPECT_TRUE(m_script->calls.empty());
    EXPECT_EQ(m_events.size(), 4);

    // An engine dropped without dispose still lets go of the library's engine.
    NativeTunerEngine& second = load();
    // Listing creates the library's engine without starting a stream, so the destructor has one to
    // destroy and the expected record holds no stop.
    await(second.listInputDevices());
    m_script->calls.clear();
    m_engine.reset();
    EXPECT_EQ(m_script->calls, std::vector<std::string>{"engine_destroy"});
}
