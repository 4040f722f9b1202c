/*
 * Translates integer codes into enumerations, and enumerations, notes and failures into text. The
 * code functions accept every int, since their default branch catches what no case names. The text
 * functions index fixed tables by enumerator value, so a change to an enumeration in the header
 * has to be matched here.
 */
#include "features/tuner/tuner_engine_types.h"

#include <array>

TunerSignalState tunerSignalStateFromCode(int code)
{
    switch (code) {
    case 1:
        return TunerSignalState::detecting;
    case 2:
        return TunerSignalState::tracking;
    case 3:
        return TunerSignalState::inTune;
    default:
        return TunerSignalState::silent;
    }
}

TunerEngineLifecycle tunerEngineLifecycleFromCode(int code)
{
    switch (code) {
    case 1:
        return TunerEngineLifecycle::running;
    case 2:
        return TunerEngineLifecycle::deviceLost;
    case 3:
        return TunerEngineLifecycle::error;
    default:
        return TunerEngineLifecycle::idle;
    }
}

// Zero is the only success; a positive code such as 1 ends as unknown, just like an unlisted
// negative one such as -16.
TunerEngineError tunerEngineErrorFromCode(int code)
{
    switch (code) {
    case 0:
        return TunerEngineError::none;
    case -10:
        return TunerEngineError::backendInit;
    case -11:
        return TunerEngineError::noDevice;
    case -12:
        return TunerEngineError::deviceUnavailable;
    case -13:
        return TunerEngineError::accessDenied;
    case -14:
        return TunerEngineError::format;
    case -15:
        return TunerEngineError::deviceStart;
    default:
        return TunerEngineError::unknown;
    }
}

QString toString(TunerSignalState value)
{
    // Indexed by the enumerator's position with no bounds check: inTune is 3 and picks the fourth
    // name, so keep declaration order.
    static const std::array<const char*, 4> names = {"silent", "detecting", "tracking", "inTune"};
    return QStringLiteral("TunerSignalState.") + QLatin1String(names[static_cast<int>(value)]);
}

QString toString(TunerEngineLifecycle value)
{
    static const std::array<const char*, 4> names = {"idle", "running", "deviceLost", "error"};
    return QStringLiteral("TunerEngineLifecycle.") + QLatin1String(names[static_cast<int>(value)]);
}

QString toString(TunerEngineError value)
{
    static const std::array<const char*, 8> names = {"none",         "backendInit", "noDevice",    "deviceUnavailable",
                                                     "accessDenied", "format",      "deviceStart", "unknown"};
    return QStringLiteral("TunerEngineError.") + QLatin1String(names[static_cast<int>(value)]);
}

QString TunerReadingData::noteName() const
{
    static const std::array<const char*, 12> names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (midiNote < 0)
        return QStringLiteral("—");
    // Note 0 is a C, so the remainder is the step within the octave: 69 % 12 = 9 gives "A", 61 %
    // 12 = 1 gives "C#".
    return QLatin1String(names[midiNote % 12]);
}

// The text is built once here because what() returns a pointer into it. toString() reads the error
// and OS code, so both must stay declared before m_text.
TunerEngineException::TunerEngineException(TunerEngineError error, int osCode)
    : m_error(error)
    , m_osCode(osCode)
    , m_text(toString().toStdString())
{
}

QString TunerEngineException::toString() const
{
    // The leading :: is needed, as the member toString() hides the free overloads.
    return QStringLiteral("TunerEngineException(%1, os=%2)").arg(::toString(m_error)).arg(m_osCode);
}
