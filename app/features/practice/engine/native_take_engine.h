#pragma once
// The studio's binding of the native take device (the sd_ exports): one duplex pass at a time that
// plays a backing and records a take on the same clock. The library keeps one device per process;
// the engines of several studios share it through a process-wide handle count, and the device is
// destroyed when the last of them is disposed. Every call comes from the UI thread.

#include "pitchwell.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct TakeEngineState {
    bool backingDone = false;
    qint64 captureMs = 0;
    double peak = 0.0;
    qint64 playMs = 0;
    bool recording = false;

    bool operator==(const TakeEngineState&) const = default;
};

class NativeTakeEngine
{
public:
    // The engine, or null (with a "[demo] " debug line, except for a version other than 1) when
    // the library is missing, lacks an export or its device cannot be made.
    static std::unique_ptr<NativeTakeEngine> tryLoad();

    // Disposes when dispose() was not called.
    ~NativeTakeEngine();
    NativeTakeEngine(const NativeTakeEngine&) = delete;
    NativeTakeEngine& operator=(const NativeTakeEngine&) = delete;

    // Starts a pass; false (with a "demo" log line) when the device refused or the call failed.
    // An empty backing path records only; an input name no capture device has, or whose id does
    // not fit, records from the default input.
    bool start(int offsetMs, const QString& backingPath, const QString& inputDeviceName, const QString& takePath);
    // The take's length in ms, a negative code when nothing ran, −1 when the call failed.
    qint64 stopMs();
    std::optional<TakeEngineState> state();
    std::optional<double> outputLatencyMs();
    std::optional<QString> backendName();
    // Gives the handle back (the last one destroys the device) and frees the state record.
    void dispose();

    // The refusal text of an sd_start code.
    static QString refusalText(std::int32_t code);
    // The name of an sd_backend number.
    static QString backendNameOf(std::int32_t number);

    // Tests: the process-wide handle count.
    static int handleCountForTest();

private:
    explicit NativeTakeEngine(void* library);

    template<typename Fn>
    Fn bound(Fn& slot, const char* name);
    template<typename Fn>
    Fn lookUp(const char* name);

    void* m_library;
    SdState* m_state = nullptr; // allocated zero-filled with the engine, freed by dispose
    bool m_counted = false; // holds one of the process-wide handles
    bool m_disposed = false;

    std::int32_t (*m_create)() = nullptr;
    std::int32_t (*m_destroy)() = nullptr;
    std::int32_t (*m_start)(const char*, const char*, const char*, std::int32_t) = nullptr;
    std::int64_t (*m_stop)() = nullptr;
    std::int32_t (*m_getState)(SdState*) = nullptr;
    std::int32_t (*m_findInput)(const char*, char*, std::int32_t) = nullptr;
};
