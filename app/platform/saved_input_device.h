#pragma once

class MicrophoneRecording;
class Preferences;

// The capture device to open: the id of the first device named exactly like the preference
// "audio.inputDeviceName"; MicrophoneRecording::kDefaultDevice (-1) when the preference is absent
// or empty, no device matches or the list cannot be read. Never throws.
int resolveSavedInputDevice(MicrophoneRecording& capture, const Preferences& preferences);
