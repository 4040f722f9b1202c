#pragma once

// Everything the studio reaches outside the process, in one record (as the demo mixer's platform
// is), so that tests hand in the fake take library, a mixer on its test platform, a scripted
// capture and the manual clock.

#include "features/practice/dsp/demo_mix_engine.h"

#include <QFuture>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AudioRecorderService;
class BinaryMessenger;
class Clock;
class DemoMixer;
class FileSelection;
class MediaPlayer;
class NativeTakeEngine;
class Preferences;

struct StudioPlatform {
    std::function<std::unique_ptr<AudioRecorderService>(Preferences&)> makeRecorder;
    // A new mixer, ended by its dispose().
    std::function<DemoMixer*()> makeMixer;
    // The native take engine, or null when the take device is not available.
    std::function<std::unique_ptr<NativeTakeEngine>()> loadNativeEngine;
    // The media player of the latency probe's fallback.
    std::function<std::unique_ptr<MediaPlayer>()> makeMediaPlayer;
    // The export's offline mixdown on a worker: the written path.
    std::function<QFuture<QString>(MixJob)> mixdown;
    // The channel of the M4A encoder.
    std::shared_ptr<BinaryMessenger> encoder;
    std::shared_ptr<FileSelection> files;
    // The private temporary folder; throws when it is refused.
    std::function<QString()> tempFolder;
    // The name of the current audio route ("default", "bluetooth", …).
    std::function<QCoro::Task<QString>()> currentRoute;
    Clock* clock = nullptr;

    // The shared capture device, the process-wide mixer platform, the library beside the program,
    // the host's encoder channel, the desktop's file dialogs, appTempFolder() and the app's clock.
    static StudioPlatform processWide();
};
