#pragma once
// The records that cross a tuner engine's interface: its configuration, readings, status events,
// failures, capture devices and capabilities, and the three enumerations with the native
// library's codes that select them.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <string>

struct TunerEngineConfig {
    double a4Hz = 440.0;
    double minHz = 55.0;
    double maxHz = 1200.0;
    double inTuneCents = 5.0;
    int lockedMidi = -1; // -1: chromatic (the nearest note)

    bool operator==(const TunerEngineConfig&) const = default;
};

enum class TunerSignalState { silent, detecting, tracking, inTune };
enum class TunerEngineLifecycle { idle, running, deviceLost, error };
enum class TunerEngineError { none, backendInit, noDevice, deviceUnavailable, accessDenied, format, deviceStart, unknown };

// Library codes: a reading's signal state (any code not listed is silent), a status lifecycle (any
// code not listed is idle) and a result code (any code not listed is unknown).
TunerSignalState tunerSignalStateFromCode(int code);
TunerEngineLifecycle tunerEngineLifecycleFromCode(int code);
TunerEngineError tunerEngineErrorFromCode(int code);

// "TunerSignalState.inTune", "TunerEngineLifecycle.deviceLost", "TunerEngineError.accessDenied".
QString toString(TunerSignalState value);
QString toString(TunerEngineLifecycle value);
QString toString(TunerEngineError value);

struct TunerReadingData {
    qint64 timestampUs = 0;
    qint64 sequence = 0;
    double frequencyHz = 0.0;
    double referenceHz = 0.0;
    double cents = 0.0;
    double clarity = 0.0;
    double level = 0.0;
    double levelDb = -120.0;
    double strobePhase = 0.0;
    int midiNote = -1;
    int octave = 0;
    TunerSignalState signalState = TunerSignalState::silent;
    bool clipped = false;

    // "—" without a note, else its sharp name ("C", "C#", … "B").
    QString noteName() const;

    bool operator==(const TunerReadingData&) const = default;
};

struct TunerEngineStatus {
    TunerEngineLifecycle lifecycle = TunerEngineLifecycle::idle;
    TunerEngineError error = TunerEngineError::none;
    int deviceValue = 0;
    bool usingDefaultDevice = false;

    bool operator==(const TunerEngineStatus&) const = default;
};

class TunerEngineException : public std::exception
{
public:
    TunerEngineException(TunerEngineError error, int osCode);

    TunerEngineError error() const { return m_error; }
    int osCode() const { return m_osCode; }
    // "TunerEngineException(TunerEngineError.noDevice, os=0)"
    QString toString() const;
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    TunerEngineError m_error;
    int m_osCode;
    std::string m_text;
};

struct AudioInputDevice {
    QString stableId; // selects the device again with start or selectInputDevice
    QString name;
    bool isDefault = false;

    bool operator==(const AudioInputDevice&) const = default;
};

// Nothing reads these flags; the native engine answers all true, the fallback all false.
struct TunerCapabilities {
    bool lowLatencyCapture = false;
    bool recoversLostDevices = false;
    bool strobeFromEngine = false;

    bool operator==(const TunerCapabilities&) const = default;
};
