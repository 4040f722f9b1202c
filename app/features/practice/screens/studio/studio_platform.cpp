/*
 * Wires the studio's platform record to the real application services. The factories are lambdas,
 * so a recorder, mixer, engine or media player is made when the studio asks for it, while the
 * encoder channel and the file dialogs are fetched as the record is built.
 */
#include "features/practice/screens/studio/studio_platform.h"

#include "core/app_folders.h"
#include "core/audio_route.h"
#include "core/clock.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/mixer/demo_mixer.h"
#include "platform/linux_file_selection.h"
#include "platform/linux_microphone_recording.h"
#include "platform/playback/media_player.h"
#include "services/audio_recorder_service.h"
#include "services/host_messenger.h"

StudioPlatform StudioPlatform::processWide()
{
    StudioPlatform p;
    // The preferences come in with the call, so the record holds no reference to them.
    p.makeRecorder = [](Preferences& preferences) {
        return std::make_unique<AudioRecorderService>(std::make_shared<LinuxMicrophoneRecording>(), preferences);
    };
    p.makeMixer = [] { return new DemoMixer(DemoMixerPlatform::processWide()); };
    p.loadNativeEngine = [] { return NativeTakeEngine::tryLoad(); };
    p.makeMediaPlayer = [] { return std::make_unique<MediaPlayer>(); };
    p.mixdown = [](MixJob job) { return mixTracksToWavAsync(std::move(job)); };
    p.encoder = hostMessenger();
    p.files = std::make_shared<LinuxFileSelection>();
    p.tempFolder = [] { return appTempFolder(); };
    p.currentRoute = [] { return AudioRoute::current(); };
    // A borrowed pointer to the shared clock; the record does not own it.
    p.clock = &Clock::instance();
    return p;
}
