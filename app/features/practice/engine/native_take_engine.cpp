/*
 * Calls the take device's C exports through pointers found by name and turns their status codes
 * into Qt and optional values. tryLoad checks the library's version, has the device created and
 * takes a handle; the later calls find their export on first use or on each call. A missing export
 * throws inside the lookup, and the calls that use it catch that and answer false, −1 or nothing,
 * so callers see no exceptions from it. Engine state is one C record that the library refills on
 * each query and dispose frees.
 */
#include "features/practice/engine/native_take_engine.h"

#include "features/practice/engine/take_log_sink.h"
#include "platform/native_library.h"

#include "audio_io/types.h"

#include <QByteArray>
#include <QDebug>

#include <array>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <dlfcn.h>

namespace {

constexpr std::int32_t kAbiVersion = 1;
constexpr std::int32_t kInputIdBufferBytes = 300;
const QString kTag = QStringLiteral("demo");

// Studios of the process holding the device; all calls come from the UI thread.
std::atomic<int> g_handles{0};

void debugLine(const QString& text) { qDebug().noquote() << text; }

// The first dlerror clears any older error, so the text read after a failed dlsym belongs to this
// lookup.
void* symbolOf(void* library, const char* name)
{
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) {
        const char* reason = dlerror();
        throw std::runtime_error(reason ? reason : (std::string("missing export ") + name));
    }
    return symbol;
}

// NUL-terminated UTF-8 of a text; null for an empty one.
const char* orNull(const QByteArray& bytes) { return bytes.isEmpty() ? nullptr : bytes.constData(); }

} // namespace

std::unique_ptr<NativeTakeEngine> NativeTakeEngine::tryLoad()
{
    try {
        QString error;
        void* library = native_library::open(&error);
        if (!library)
            throw std::runtime_error(error.toStdString());
        // Checked before any other export is called, because the pointer types in this class fit
        // only this version.
        auto version = reinterpret_cast<std::int32_t (*)()>(symbolOf(library, "sd_abi_version"));
        if (version() != kAbiVersion)
            return nullptr;
        // Plain new, since make_unique cannot reach the private constructor. Until m_counted is
        // set, dropping the engine only frees its record and leaves the process-wide count alone.
        std::unique_ptr<NativeTakeEngine> engine(new NativeTakeEngine(library));
        const std::int32_t rc = engine->bound(engine->m_create, "sd_create")();
        // Both 0 and −1 go on and take a handle; any other code gives up the engine.
        if (rc != 0 && rc != -1) {
            debugLine(QStringLiteral("[demo] native take engine create failed (%1)").arg(rc));
            return nullptr;
        }
        engine->m_counted = true;
        const int handles = ++g_handles;
        debugLine(QStringLiteral("[demo] native take engine loaded (handles=%1)").arg(handles));
        return engine;
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("[demo] native take engine unavailable: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

// The record comes from calloc and so must go back through std::free, not delete. A throw here
// leaves nothing behind, as the allocation is the only thing made.
NativeTakeEngine::NativeTakeEngine(void* library)
    : m_library(library)
{
    m_state = static_cast<SdState*>(std::calloc(1, sizeof(SdState)));
    if (!m_state)
        throw std::bad_alloc();
}

// An engine that never got a handle skips dispose. After dispose the pointer is null, which free
// accepts.
NativeTakeEngine::~NativeTakeEngine()
{
    if (m_counted)
        dispose();
    std::free(m_state);
}

// Looks the export up once per engine and keeps it in slot. The slot's declared type is the only
// statement of the export's signature, so the two must agree. A failed lookup throws before slot
// is set, and the next call tries again.
template<typename Fn>
Fn NativeTakeEngine::bound(Fn& slot, const char* name)
{
    if (!slot)
        slot = reinterpret_cast<Fn>(symbolOf(m_library, name));
    return slot;
}

// The uncached form, for queries that have no slot; it searches the library on every call.
template<typename Fn>
Fn NativeTakeEngine::lookUp(const char* name)
{
    return reinterpret_cast<Fn>(symbolOf(m_library, name));
}

QString NativeTakeEngine::refusalText(std::int32_t code)
{
    switch (code) {
    case -2: return QStringLiteral("engine not created");
    case -3: return QStringLiteral("bad arguments");
    case -10: return QStringLiteral("audio backend could not start");
    case -13: return QStringLiteral("mic access denied (OS privacy / another app holds the mic)");
    case -14: return QStringLiteral("device format unsupported for simultaneous record + play");
    case -15:
        return QStringLiteral("duplex device init/start failed (low-latency record+play unavailable on this device)");
    default: return QStringLiteral("unknown");
    }
}

QString NativeTakeEngine::backendNameOf(std::int32_t number)
{
    switch (number) {
    case 0: return QStringLiteral("wasapi");
    case 3: return QStringLiteral("coreaudio");
    case 10: return QStringLiteral("aaudio");
    case 11: return QStringLiteral("opensl");
    // The backends of this platform's audio layer, in its own words.
    case int(audio_io::Backend::PulseAudio):
    case int(audio_io::Backend::Alsa):
    case int(audio_io::Backend::Jack):
    case int(audio_io::Backend::Null):
        return QString::fromLatin1(audio_io::backendName(audio_io::Backend(number)));
    default: return QStringLiteral("backend#%1").arg(number);
    }
}

bool NativeTakeEngine::start(int offsetMs, const QString& backingPath, const QString& inputDeviceName,
                             const QString& takePath)
{
    try {
        // Named locals, because the pointers handed to sd_start point into these arrays and must
        // live until it returns.
        const QByteArray backing = backingPath.toUtf8();
        const QByteArray take = takePath.toUtf8();
        std::optional<QByteArray> input;
        if (!inputDeviceName.isEmpty()) {
            std::array<char, kInputIdBufferBytes> buffer{};
            const QByteArray name = inputDeviceName.toUtf8();
            // Only an answer of 1 counts as found; otherwise input stays empty and sd_start gets
            // null. strnlen stops at the buffer's end even when the id has no terminating NUL.
            if (bound(m_findInput, "sd_find_input_by_name")(name.constData(), buffer.data(), kInputIdBufferBytes) == 1)
                input = QByteArray(buffer.data(), static_cast<qsizetype>(strnlen(buffer.data(), buffer.size())));
        }
        const std::int32_t rc =
            bound(m_start, "sd_start")(orNull(backing), take.constData(), input ? input->constData() : nullptr, offsetMs);
        if (rc != 0) {
            TakeLogSink::current().log(kTag, QStringLiteral("native duplex refused (rc=%1: %2) — falling back to the classic path")
                                                 .arg(rc)
                                                 .arg(refusalText(rc)));
        }
        return rc == 0;
    } catch (const std::exception& e) {
        TakeLogSink::current().log(kTag, QStringLiteral("native duplex start threw: ") + QString::fromUtf8(e.what()) +
                                             QStringLiteral(" — using classic path"));
        return false;
    }
}

qint64 NativeTakeEngine::stopMs()
{
    try {
        return bound(m_stop, "sd_stop")();
    } catch (const std::exception&) {
        return -1;
    }
}

std::optional<TakeEngineState> NativeTakeEngine::state()
{
    try {
        // m_state is null once the engine is disposed, so a late query answers nothing and does
        // not reach the library.
        if (!m_state || bound(m_getState, "sd_get_state")(m_state) != 0)
            return std::nullopt;
        const qint64 rate = m_state->sampleRate;
        // Without a rate, frames cannot be turned into time, and the divisions below would be by
        // zero.
        if (rate == 0)
            return std::nullopt;
        TakeEngineState s;
        // Multiplied before dividing, to keep the milliseconds: 22,050 frames at 44,100 Hz give
        // 500, while dividing first would give 0.
        s.playMs = m_state->playedFrames * 1000 / rate;
        s.captureMs = m_state->recordedFrames * 1000 / rate;
        s.peak = m_state->inputPeak;
        s.backingDone = m_state->backingFinished != 0;
        s.recording = m_state->recording != 0;
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> NativeTakeEngine::outputLatencyMs()
{
    try {
        const double ms = lookUp<double (*)()>("sd_output_latency_ms")();
        // Zero, a negative number and NaN all fail the comparison and count as no known latency.
        return ms > 0 ? std::optional<double>(ms) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> NativeTakeEngine::backendName()
{
    try {
        return backendNameOf(lookUp<std::int32_t (*)()>("sd_backend")());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void NativeTakeEngine::dispose()
{
    if (m_disposed)
        return;
    // Set first, so a second call, such as the destructor's after an explicit dispose, returns at
    // once and the handle is given back only once.
    m_disposed = true;
    if (m_counted) {
        m_counted = false;
        // The load and the decrement are separate steps, which is sound only because all calls
        // come from one thread. The test keeps the count from going below zero. With two studios
        // open, the first dispose goes from 2 to 1 and leaves the device, the second reaches 0 and
        // destroys it.
        int handles = g_handles.load();
        if (handles >= 1)
            handles = --g_handles;
        if (handles == 0) {
            // Swallowed because dispose also runs from the destructor, where an escaping exception
            // would end the program.
            try {
                bound(m_destroy, "sd_destroy")();
            } catch (const std::exception&) {
            }
        }
    }
    std::free(std::exchange(m_state, nullptr));
}

int NativeTakeEngine::handleCountForTest() { return g_handles.load(); }
