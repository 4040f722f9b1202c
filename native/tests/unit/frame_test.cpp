// The tuner family's C frame on the scripted test backend: engine existence, argument checks,
// versions, device lists and id texts.

#include "support/tuner_test_support.h"

#include "audio_io/device_id.h"
#include "build_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <set>
#include <sstream>

using namespace native_test;
using audio_io::Direction;

namespace {

// No engine is made here, unlike in the engine tests, because these tests are about the time
// before creation and after destruction as well. Each test creates its own when it needs one.
class FrameTest : public TunerOnTestBackend {};

// The check for an engine comes before the check of the arguments. That is why the null calls
// answer -2 here, while the same calls answer -3 once an engine exists.
TEST_F(FrameTest, EveryStatefulExportAnswersNoEngineBeforeCreate)
{
    TnConfig config{};
    TnReading reading{};
    TnStatus status{};
    TnDevice device{};
    // The lambdas differ in type because some capture a record and some do not; std::function lets
    // one table hold them all.
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"destroy", [] { return tn_engine_destroy(); }},
        {"configure", [&] { return tn_engine_configure(&config); }},
        {"configure null", [] { return tn_engine_configure(nullptr); }},
        {"start", [] { return tn_engine_start(nullptr); }},
        {"stop", [] { return tn_engine_stop(); }},
        {"get_reading", [&] { return tn_engine_get_reading(&reading); }},
        {"get_reading null", [] { return tn_engine_get_reading(nullptr); }},
        {"get_status", [&] { return tn_engine_get_status(&status); }},
        {"get_status null", [] { return tn_engine_get_status(nullptr); }},
        {"refresh_devices", [] { return tn_engine_refresh_devices(); }},
        {"get_device", [&] { return tn_engine_get_device(0, &device); }},
        {"get_device null", [] { return tn_engine_get_device(0, nullptr); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), -2) << name;
    // Even the start call must be refused before it reaches the backend.
    EXPECT_EQ(testBackend().streams().size(), 0u);
}

TEST_F(FrameTest, VersionsAndCapabilitiesNeedNoEngine)
{
    // The same answers are expected in both passes, so a caller may check the versions before it
    // creates anything.
    for (int withEngine = 0; withEngine < 2; ++withEngine) {
        SCOPED_TRACE(withEngine ? "with an engine" : "without an engine");
        if (withEngine) {
            ASSERT_EQ(tn_engine_create(nullptr), 0);
        }
        EXPECT_EQ(tn_abi_version(), 1);
        EXPECT_EQ(mn_abi_version(), 1);
        EXPECT_EQ(sd_abi_version(), 1);
        EXPECT_EQ(ta_abi_version(), 1);
        EXPECT_EQ(tn_capabilities(), 31);
    }
}

TEST_F(FrameTest, CreateAndDestroyOnlyOnce)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    const TnStatus running = tunerStatus();
    EXPECT_EQ(running.changeSeq, 2);

    // Every field differs from the defaults, so this record would be a real change if the refused
    // call applied it.
    TnConfig other{450, 100, 1000, 10, 60, 1};
    EXPECT_EQ(tn_engine_create(&other), -1);
    const TnStatus after = tunerStatus();
    // The whole status is compared, including the change count, so a refused create may not even
    // publish a status.
    EXPECT_EQ(std::memcmp(&running, &after, sizeof running), 0) << "the running engine was touched";
    EXPECT_TRUE(testBackend().lastStream().isRunning());

    EXPECT_EQ(tn_engine_destroy(), 0);
    // Destroying closes a running device by itself; no stop is needed first.
    EXPECT_TRUE(testBackend().lastStream().isClosed());
    EXPECT_EQ(tn_engine_destroy(), -2);
    EXPECT_EQ(tn_engine_get_status(nullptr), -2);

    ASSERT_EQ(tn_engine_create(nullptr), 0) << "a destroyed engine can be made again";
    // The new engine counts from 1 again, so a change count is only comparable within the life of
    // one engine.
    EXPECT_EQ(tunerStatus().changeSeq, 1);
    EXPECT_EQ(tunerStatus().lifecycle, 0);
}

TEST_F(FrameTest, ContextFailureMakesNoEngine)
{
    testBackend().setCreateResult(audio_io::Result::Unavailable);
    EXPECT_EQ(tn_engine_create(nullptr), -10);
    // The answer -2 shows that nothing half made was left behind. The create below would otherwise
    // answer -1, as it does for an existing engine.
    EXPECT_EQ(tn_engine_stop(), -2);
    testBackend().setCreateResult(audio_io::Result::Success);
    EXPECT_EQ(tn_engine_create(nullptr), 0);
}

TEST_F(FrameTest, NullRecordsAreBadArguments)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    EXPECT_EQ(tn_engine_configure(nullptr), -3);
    EXPECT_EQ(tn_engine_get_reading(nullptr), -3);
    EXPECT_EQ(tn_engine_get_status(nullptr), -3);
    // The refresh answers the number of devices and also makes index 0 valid, so the null record
    // is the only reason left for the -3 in the next call.
    EXPECT_EQ(tn_engine_refresh_devices(), 2);
    EXPECT_EQ(tn_engine_get_device(0, nullptr), -3);
}

// The list is a snapshot that changes only when it is refreshed. An index outside it is answered
// with 0 and is not an error, so a caller can simply walk upwards until it gets 0.
TEST_F(FrameTest, DeviceListIsEmptyUntilTheFirstRefreshThenHoldsTheRecords)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    TnDevice device{};
    EXPECT_EQ(tn_engine_get_device(0, &device), 0);

    ASSERT_EQ(tn_engine_refresh_devices(), 2);
    struct Expected {
        const char* idHex;
        const char* name;
        int isDefault;
    };
    // The id text is the device name's bytes in hexadecimal: "U" is 55, "S" is 53, "B" is 42.
    const Expected expected[] = {{"555342204d6963", "USB Mic", 0}, {"4c696e6520496e", "Line In", 1}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Filling the record with 0xAB first makes any byte the library fails to write show up, in
        // the padding as well as behind the text.
        std::memset(&device, 0xAB, sizeof device);
        ASSERT_EQ(tn_engine_get_device(i, &device), 1);
        EXPECT_STREQ(device.idHex, expected[i].idHex);
        EXPECT_STREQ(device.name, expected[i].name);
        EXPECT_EQ(device.isDefault, expected[i].isDefault);
        EXPECT_EQ(device.padding, 0);
        // Zero-filled behind the texts, so no stale bytes leave the library.
        const std::size_t idLen = std::strlen(device.idHex);
        for (std::size_t b = idLen; b < sizeof device.idHex; ++b)
            ASSERT_EQ(device.idHex[b], 0) << "idHex byte " << b;
    }
    // Index 2 is one past the end, and -1 would pass a check that looks only at the upper bound.
    for (const int index : {2, -1, 1 << 30})
        EXPECT_EQ(tn_engine_get_device(index, &device), 0) << index;

    // A failed enumeration answers the mapped code and keeps the list.
    testBackend().setEnumerationResult(audio_io::Result::Busy);
    EXPECT_EQ(tn_engine_refresh_devices(), -12);
    EXPECT_EQ(tn_engine_get_device(1, &device), 1);
    EXPECT_STREQ(device.name, "Line In");

    testBackend().setEnumerationResult(audio_io::Result::Success);
    // An enumeration that succeeds with no devices does replace the list. An answer of 0 therefore
    // means "none", while a failure is negative and leaves the old entries readable.
    testBackend().setDevices(Direction::Capture, {});
    EXPECT_EQ(tn_engine_refresh_devices(), 0);
    EXPECT_EQ(tn_engine_get_device(0, &device), 0);
}

TEST_F(FrameTest, LongNamesAreCutButTheirIdTextsAreWholeAndOpenTheDevice)
{
    // At 300 characters the name is longer than both the 255 characters the record can show and
    // the 256 bytes an id can hold.
    const std::string longName(300, 'x');
    testBackend().setDevices(Direction::Capture, {{"Line In", 2, 44100, true}, {longName, 1, 48000, false}});
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    ASSERT_EQ(tn_engine_refresh_devices(), 2);
    TnDevice device{};
    ASSERT_EQ(tn_engine_get_device(1, &device), 1);
    EXPECT_EQ(std::strlen(device.name), 255u);
    EXPECT_EQ(std::string(device.name), longName.substr(0, 255));
    // The id is filled to its last byte, so its text has the full 512 digits. Were it cut like the
    // name, it could no longer be turned back into the same id.
    EXPECT_EQ(std::strlen(device.idHex), 2 * audio_io::kMaxIdBytes);
    EXPECT_EQ(device.idHex, audio_io::idToText(audio_io::deviceIdForName(longName)));

    ASSERT_EQ(tn_engine_start(device.idHex), 0);
    EXPECT_EQ(tunerStatus().usedDefaultDevice, 0);
    // The default device runs at 44100 Hz, so this rate shows that the long-named one was opened.
    EXPECT_EQ(tunerStatus().sampleRate, 48000);
    EXPECT_EQ(testBackend().lastStream().config().captureId, audio_io::deviceIdForName(longName));
}

// A text that cannot be used is never an error for the caller: the start answers 0 and the engine
// runs on the default device. Only usedDefaultDevice tells that the wish was not met.
TEST_F(FrameTest, IdTextsThatNameNoListedDeviceOpenTheDefault)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    const std::string usbMic = listedId(0); // "555342204d6963"
    std::string upper = usbMic;
    // The cast to unsigned char is what toupper requires, since a negative char would be undefined
    // behaviour.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string zeros(512, '0');
    // The device's id followed by zero digits: more than 512 digits are refused.
    const auto padded = [&](std::size_t digits) { return usbMic + std::string(digits - usbMic.size(), '0'); };

    struct Case {
        const char* what;
        std::string text;
        bool opensUsbMic;
    };
    // Texts are compared as ids, not as strings, so digit case and trailing zero bytes make no
    // difference. The padding rows probe the length limit: 512 digits still name the USB Mic, 513
    // are too long as well as odd, and 514 are even and so fail on length alone.
    const Case cases[] = {
        {"the listed text", usbMic, true},
        {"upper-case digits", upper, true},
        {"trailing zero bytes written out", usbMic + "0000", true},
        {"odd length", usbMic + "0", false},
        {"512 characters", padded(512), true},
        {"513 characters", padded(513), false},
        {"514 characters", padded(514), false},
        {"a non-hex character", usbMic.substr(0, usbMic.size() - 2) + "6g", false},
        {"a device that is not listed", audio_io::idToText(audio_io::deviceIdForName("Unplugged")), false},
        {"all zero bytes", zeros, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The engine is not stopped between rows, so each start also switches away from the device
        // of the row before.
        ASSERT_EQ(tn_engine_start(c.text.c_str()), 0);
        const TnStatus s = tunerStatus();
        EXPECT_EQ(s.lifecycle, 1);
        EXPECT_EQ(s.usedDefaultDevice, c.opensUsbMic ? 0 : 1);
        EXPECT_EQ(s.sampleRate, c.opensUsbMic ? 48000 : 44100);
        EXPECT_EQ(s.deviceValue, c.opensUsbMic ? 1 : 2);
        const auto& id = testBackend().lastStream().config().captureId;
        // On a fallback the backend is given no id at all, instead of one it could not match.
        EXPECT_EQ(id.has_value(), c.opensUsbMic);
    }
    ASSERT_EQ(tn_engine_start(nullptr), 0);
    EXPECT_EQ(tunerStatus().usedDefaultDevice, 1);
}

TEST_F(FrameTest, ADeviceWithAnAllZeroIdHasTheEmptyTextWhichOpensTheDefault)
{
    // An empty name makes an id of 256 zero bytes.
    testBackend().setDevices(Direction::Capture, {{"", 1, 48000, false}, {"Line In", 2, 44100, true}});
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    ASSERT_EQ(tn_engine_refresh_devices(), 2);
    TnDevice device{};
    ASSERT_EQ(tn_engine_get_device(0, &device), 1);
    EXPECT_STREQ(device.idHex, "");
    ASSERT_EQ(tn_engine_start(device.idHex), 0);
    EXPECT_EQ(tunerStatus().usedDefaultDevice, 1);
    // The two devices differ in rate, so 44100 proves that Line In was opened and not the device
    // at index 0.
    EXPECT_EQ(tunerStatus().sampleRate, 44100);
}

TEST_F(FrameTest, AnUnpluggedDeviceOpensTheDefault)
{
    ASSERT_EQ(tn_engine_create(nullptr), 0);
    // The id has to be taken while the device is still listed; the next line removes it.
    const std::string usbMic = listedId(0);
    testBackend().setDevices(Direction::Capture, {{"Line In", 2, 44100, true}});
    ASSERT_EQ(tn_engine_start(usbMic.c_str()), 0);
    EXPECT_EQ(tunerStatus().lifecycle, 1);
    EXPECT_EQ(tunerStatus().usedDefaultDevice, 1);
    // The start refreshed the list.
    TnDevice device{};
    // Only one device is left, so index 1 no longer exists, although this test never asked for a
    // refresh.
    EXPECT_EQ(tn_engine_get_device(1, &device), 0);
}

// Asks nm for the dynamic symbols that the library itself defines, and collects the third column
// of its output. Error text is merged into the same stream, so a failing nm leads to an empty or
// odd set and the comparison fails instead of passing unnoticed.
std::set<std::string> definedDynamicSymbols(const std::string& library)
{
    std::set<std::string> names;
    FILE* pipe = popen(("nm -D --defined-only '" + library + "' 2>&1").c_str(), "r");
    if (!pipe)
        return names;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        // A defined symbol has an address, a type and a name; lines with fewer fields are skipped.
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

// The sets must be equal, so the test fails for a missing export and also for a helper that leaks
// out. A new export has to be added to this list together with the code.
TEST(SharedLibrary, ExportsExactlyTheFamilyNames)
{
    const std::set<std::string> expected = {
        "tn_abi_version", "mn_abi_version", "sd_abi_version", "ta_abi_version", "tn_capabilities",
        "tn_engine_create", "tn_engine_destroy", "tn_engine_configure", "tn_engine_start", "tn_engine_stop",
        "tn_engine_get_reading", "tn_engine_get_status", "tn_engine_refresh_devices", "tn_engine_get_device",
        "tn_offline_process",
        "mn_create", "mn_destroy", "mn_configure", "mn_start", "mn_stop", "mn_pause", "mn_resume", "mn_set_tempo",
        "mn_set_master_gain", "mn_select_device", "mn_get_snapshot", "mn_get_status", "mn_refresh_devices",
        "mn_get_device",
        "sd_create", "sd_destroy", "sd_backend", "sd_find_input_by_name", "sd_start", "sd_stop", "sd_get_state",
        "sd_output_latency_ms",
        "ta_analyze", "ta_clean",
    };
    EXPECT_EQ(definedDynamicSymbols(test_build_tree::path(PITCHWELL_SHARED_LIBRARY)), expected);

    // RTLD_NOW resolves every function reference at load time, so a missing dependency fails here
    // and not at some later call. RTLD_LOCAL keeps the library's symbols from serving other
    // lookups.
    void* handle = dlopen(test_build_tree::path(PITCHWELL_SHARED_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : {"tn_abi_version", "mn_abi_version", "sd_abi_version", "ta_abi_version"}) {
        // dlsym returns an untyped address, so nothing checks this signature; it must match the
        // export exactly. Finding the plain name also shows that it is not mangled as C++.
        auto version = reinterpret_cast<int32_t (*)()>(dlsym(handle, name));
        ASSERT_NE(version, nullptr) << name;
        EXPECT_EQ(version(), 1) << name;
    }
    auto stop = reinterpret_cast<int32_t (*)()>(dlsym(handle, "tn_engine_stop"));
    ASSERT_NE(stop, nullptr);
    // Calling a stateful export shows that the loaded library works without setup and reports the
    // missing engine.
    EXPECT_EQ(stop(), -2);
    // The function pointers must not be used after this, so the library is closed last.
    dlclose(handle);
}

} // namespace
