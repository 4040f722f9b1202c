// ensurePlaybackEngine over audio_io's scripted test backend: the stream it opens, the device thread
// it hands the mixer to (run by the test), and the failures that reach the caller.

#include "platform/playback/audio_mixer.h"
#include "platform/playback/ensure_playback_engine.h"
#include "platform/playback/fake_playback_engine.h"

#include "audio_io/context.h"
#include "core/screen_wake.h"
#include "platform/plugin_registry.h"
#include "audio_io/test_backend.h"
#include "pcm_fixtures.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using audio_io::Backend;
using audio_io::testing::TestBackend;

namespace {

// TestBackend is one instance for the whole process, as is the backend order override, so both the
// constructor and the destructor reset them; otherwise a test would inherit streams, devices or
// pending failures from the one before. The override has to be in place before
// ensurePlaybackEngine runs, since it decides which backend the mixer opens.
class EngineStartTest : public ::testing::Test
{
protected:
    EngineStartTest()
    {
        TestBackend::instance().reset();
        TestBackend::instance().setDevices(audio_io::Direction::Playback, {{"Speakers", 2, 44'100, true}});
        audio_io::setDefaultBackendOrderOverride({Backend::Custom});
    }
    ~EngineStartTest() override
    {
        mixer.reset(); // closes its stream before the backend forgets it
        audio_io::setDefaultBackendOrderOverride({});
        TestBackend::instance().reset();
    }

    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
};

TEST_F(EngineStartTest, TheEngineStartsOnceOnTheDefaultOutputAndPlaysThroughIt)
{
    // The first call opens the stream and the second finds the engine running, so one stream must
    // be left in the backend's list.
    await(ensurePlaybackEngine(*mixer));
    await(ensurePlaybackEngine(*mixer));
    ASSERT_EQ(TestBackend::instance().streams().size(), 1u) << "a running engine is left alone";
    auto device = TestBackend::instance().lastStream();
    EXPECT_EQ(device.config().kind, audio_io::StreamKind::Playback);
    EXPECT_FALSE(device.config().playbackId) << "not the default output";
    EXPECT_EQ(device.config().sampleRate, 44'100);
    EXPECT_EQ(device.config().periodFrames, 1'024);
    EXPECT_EQ(device.config().playbackChannels, 2);
    EXPECT_TRUE(device.isRunning());
    EXPECT_TRUE(mixer->isRunning());

    // The expected sample is 16'384 / 32'768 = 0.5 times the volume 0.5, which gives 0.25. The
    // source is stereo, so the centre attenuation of mono sounds does not enter. The 2'048 frames
    // are two periods, or 4'096 interleaved floats, and the last index checks the right channel at
    // the end of the second period.
    mixer->play(mixer->loadWav("dc.wav", pcm::constant(16'384, 44'100, 2)), 0.5f);
    std::vector<float> out;
    ASSERT_EQ(device.run(2'048, {}, &out), 2'048u);
    ASSERT_EQ(out.size(), 4'096u);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[4'095], 0.25f);
}

TEST_F(EngineStartTest, TheVoiceLimitIs32)
{
    await(ensurePlaybackEngine(*mixer));
    // The sample value is small so that even all 40 voices together stay far below full scale and
    // clipping cannot hide a wrong count. The 10'000 frames outlast the 16 that are run, so no
    // voice ends early.
    const SourceId sound = mixer->loadWav("dc.wav", pcm::constant(64, 10'000, 1));
    for (int i = 0; i < 40; ++i)
        mixer->play(sound, 1.0f, -1.0f);
    std::vector<float> out;
    TestBackend::instance().lastStream().run(16, {}, &out);
    // Each voice adds 64 / 32'768 on the hard left, so 32 voices give 0.0625, while 40 would give
    // 0.078125.
    EXPECT_FLOAT_EQ(out[0], 32 * 64 / 32'768.0f);
}

TEST_F(EngineStartTest, AFailedStartReachesTheCallerAndALaterCallTriesAgain)
{
    // Each injected failure hits one step of the next attempt: first the open, then, with the open
    // working again, the start. The third call has no failure pending and must succeed on the same
    // mixer, so a failed attempt may not leave it half started.
    TestBackend::instance().failNextOpen(audio_io::Result::Busy);
    EXPECT_THROW(await(ensurePlaybackEngine(*mixer)), PlaybackError);
    EXPECT_FALSE(mixer->isRunning());
    TestBackend::instance().failNextStart(audio_io::Result::AccessDenied);
    EXPECT_THROW(await(ensurePlaybackEngine(*mixer)), PlaybackError);
    EXPECT_FALSE(mixer->isRunning());
    await(ensurePlaybackEngine(*mixer));
    EXPECT_TRUE(mixer->isRunning());
}

TEST_F(EngineStartTest, AnOutputThatDiesIsOpenedAgainByTheNextStart)
{
    await(ensurePlaybackEngine(*mixer));
    // The notification stands for a device that goes away by itself. The mixer must drop its
    // running state on it, because ensurePlaybackEngine leaves a running engine alone and would
    // otherwise never reopen the output.
    TestBackend::instance().lastStream().inject(audio_io::Notification::Stopped);
    EXPECT_FALSE(mixer->isRunning());
    EXPECT_EQ(mixer->outputLatencyMs(), 0.0);
    await(ensurePlaybackEngine(*mixer));
    EXPECT_TRUE(mixer->isRunning());
    EXPECT_EQ(TestBackend::instance().streams().size(), 2u);
    // The backend still lists the dead stream at index 0, which lets the test see that the mixer
    // closed it when it opened the second.
    EXPECT_TRUE(TestBackend::instance().streams()[0].isClosed());
}

TEST_F(EngineStartTest, WithoutAnyOutputTheEngineRunsSilentlyOnTheNullDevice)
{
    audio_io::setDefaultBackendOrderOverride({Backend::Null});
    await(ensurePlaybackEngine(*mixer));
    EXPECT_TRUE(mixer->isRunning());
    // 441'000 frames last ten seconds at 44.1 kHz, so the voice cannot have played out before the
    // check, even if the device is already consuming it.
    const VoiceHandle voice = mixer->play(mixer->loadWav("dc.wav", pcm::constant(1'000, 441'000, 1)));
    EXPECT_TRUE(mixer->isValid(voice));
}

TEST(EnsurePlaybackEngine, AFailingVoiceLimitIsIgnored)
{
    FakePlaybackEngine engine;
    engine.failMaxVoices("not supported");
    await(ensurePlaybackEngine(engine));
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.startCalls(), 1);
    // The failure is armed only after the engine runs, so the second call passes only if it does
    // not try to start again.
    engine.failStart("no device");
    await(ensurePlaybackEngine(engine));
    EXPECT_EQ(engine.startCalls(), 1) << "a running engine is not started again";
}

} // namespace

namespace {

TEST(AudioPlaybackFacility, TheSharedEngineIsRegisteredUnderItsName)
{
    PluginRegistry registry;
    registerPlugins(registry);
    const auto engine = registry.get<PlaybackEngine>(QStringLiteral("audio playback"));
    // Comparing the pointers proves that both routes lead to the same object, not merely to two
    // engines of one type.
    EXPECT_EQ(engine.get(), sharedAudioMixer().get()) << "not the engine that ensurePlaybackEngine() starts";
    ScreenWake::resetForTest(); // registration also installed the keep-awake switch
}

} // namespace

namespace {

TEST(PluginRegistry, ALazyFacilityIsMadeOnceAtItsFirstGetWhicheverThreadAsks)
{
    std::atomic<int> made{0};
    PluginRegistry registry;
    registry.addLazy<int>(QStringLiteral("counted"), [&made] {
        ++made;
        return std::make_shared<int>(7);
    });
    EXPECT_EQ(made.load(), 0) << "made at registration";
    // The type is checked before the factory runs, so a mistaken get neither builds the facility
    // nor uses up its single construction.
    EXPECT_THROW(registry.get<double>(QStringLiteral("counted")), std::runtime_error);
    EXPECT_EQ(made.load(), 0) << "made for a get of the wrong type";

    std::vector<std::shared_ptr<int>> got(8);
    std::vector<std::thread> askers;
    // Each thread writes only its own slot of a vector that is already at full size, so the
    // results need no lock; they are read after the joins. A factory that ran twice would show in
    // the counter or as differing pointers.
    for (std::size_t i = 0; i < got.size(); ++i)
        askers.emplace_back([&registry, &got, i] { got[i] = registry.get<int>(QStringLiteral("counted")); });
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(made.load(), 1);
    for (const std::shared_ptr<int>& facility : got) {
        ASSERT_TRUE(facility);
        EXPECT_EQ(facility.get(), got.front().get());
    }
}

} // namespace
