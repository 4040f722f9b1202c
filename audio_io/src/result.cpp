/*
 * Folds the backends' Result values into the small set of negative codes that callers outside this
 * layer receive, with 0 for success. The tuner and metronome columns share one table and part ways
 * on a single entry, while the take device functions keep far fewer distinctions. The folding
 * loses detail, so a code cannot be turned back into the Result it came from.
 */
#include "audio_io/result.h"

namespace audio_io {

namespace {

// Codes the native families answer (shared result-code table).
constexpr int kNoSuchDevice = -11;
constexpr int kUnavailable = -12;
constexpr int kAccessDenied = -13;
constexpr int kFormat = -14;
constexpr int kOther = -15;

// The part both columns share; `invalidData` is where they differ.
int mapped(int r, int invalidData)
{
    // The switch runs on a plain int, so Result::Error and numbers that match no Result both end
    // in the default, -15.
    switch (r) {
    case toInt(Result::Success):
        return 0;
    case toInt(Result::NoDevice):
    case toInt(Result::DeviceTypeNotSupported):
        return kNoSuchDevice;
    case toInt(Result::Unavailable):
    case toInt(Result::Busy):
    case toInt(Result::NotInitialized):
    case toInt(Result::NotStarted):
        return kUnavailable;
    case toInt(Result::AccessDenied):
        return kAccessDenied;
    case toInt(Result::FormatNotSupported):
        return kFormat;
    case toInt(Result::InvalidData):
        return invalidData;
    default:
        return kOther;
    }
}

} // namespace

// InvalidData becomes -14 here, the same as an unsupported format; metronomeCode answers -15 for
// it.
int tunerCode(int backendResult) { return mapped(backendResult, kFormat); }

int metronomeCode(int backendResult) { return mapped(backendResult, kOther); }

// Only a refused permission stays distinct: NoDevice gives -15 here but -11 from tunerCode.
int takeDeviceOpenCode(int backendResult)
{
    if (backendResult == toInt(Result::Success))
        return 0;
    return backendResult == toInt(Result::AccessDenied) ? kAccessDenied : kOther;
}

int takeDeviceStartCode(int backendResult)
{
    return backendResult == toInt(Result::Success) ? 0 : kOther;
}

const char* resultName(Result r)
{
    switch (r) {
    case Result::Success: return "success";
    case Result::Error: return "error";
    case Result::AccessDenied: return "access denied";
    case Result::Busy: return "busy";
    case Result::Unavailable: return "unavailable";
    case Result::InvalidData: return "invalid data";
    case Result::FormatNotSupported: return "format not supported";
    case Result::DeviceTypeNotSupported: return "device type not supported";
    case Result::NoDevice: return "no device";
    case Result::NotInitialized: return "not initialised";
    case Result::NotStarted: return "not started";
    }
    // Reached only by a value outside the enumerators above, such as an int cast to Result.
    return "unknown";
}

} // namespace audio_io
