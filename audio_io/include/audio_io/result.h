#pragma once
// Result codes of the audio device layer and the engines' mappings of them.

namespace audio_io {

// Values are the audio library numbering that the native engines record as `backendResult`.
enum class Result : int {
    Success = 0,
    Error = -1,
    AccessDenied = -6,
    Busy = -19,
    Unavailable = -22,
    InvalidData = -33,
    FormatNotSupported = -200,
    DeviceTypeNotSupported = -201,
    NoDevice = -204,
    NotInitialized = -300,
    NotStarted = -302,
};

constexpr int toInt(Result r) { return static_cast<int>(r); }

// Tuner and metronome columns of the native result mapping. They take the raw number so that
// values the layer never produces still map (to -15).
int tunerCode(int backendResult);
int metronomeCode(int backendResult);
inline int tunerCode(Result r) { return tunerCode(toInt(r)); }
inline int metronomeCode(Result r) { return metronomeCode(toInt(r)); }

// Take device: a failed open is -13 for denied access and -15 otherwise; a failed start is -15.
int takeDeviceOpenCode(int backendResult);
int takeDeviceStartCode(int backendResult);
inline int takeDeviceOpenCode(Result r) { return takeDeviceOpenCode(toInt(r)); }
inline int takeDeviceStartCode(Result r) { return takeDeviceStartCode(toInt(r)); }

const char* resultName(Result r);

} // namespace audio_io
