/*
 * Matches the saved device name against the current list on every call, so the id returned belongs
 * to the devices present now.
 */
#include "platform/saved_input_device.h"

#include "core/preferences.h"
#include "platform/microphone_recording.h"

int resolveSavedInputDevice(MicrophoneRecording& capture, const Preferences& preferences)
{
    const QString name = preferences.getString(QStringLiteral("audio.inputDeviceName")).value_or(QString());
    if (name.isEmpty())
        return MicrophoneRecording::kDefaultDevice;
    // A failure while listing ends in the default device below.
    try {
        for (const CaptureDevice& device : capture.captureDevices())
            if (device.name == name)
                return device.id;
    } catch (...) {
    }
    return MicrophoneRecording::kDefaultDevice;
}
