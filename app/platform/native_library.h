#pragma once
// Where the native audio library pitchwell lies, and opening it. The app never asks the loader to
// search for it (a library planted in the working directory or on LD_LIBRARY_PATH would run inside
// the app): it opens exactly libpitchwell.so in the program's own folder. Tests point the path at
// a fake. Shared by the tuner, metronome and take bindings, with the loading and record helpers
// the engine bindings have in common.

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include <dlfcn.h>

namespace native_library {

namespace detail {
inline QString& pathOverride()
{
    static QString path;
    return path;
}
} // namespace detail

// The absolute path of the library: the override when one is set, else beside the program.
inline QString path()
{
    if (!detail::pathOverride().isEmpty())
        return detail::pathOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libpitchwell.so");
}

// Tests: an absolute path to load instead; an empty text restores the real one.
inline void setPathOverride(const QString& absolutePath) { detail::pathOverride() = absolutePath; }

// Opens the library at path() with every symbol bound now, so that a library that cannot bind
// fails here. Answers the handle, or null with the loader's reason in `error`. dlopen rather than
// QLibrary, which would also try other names and folders. The handle is never closed: the library
// stays for the life of the process, like the engines it keeps.
inline void* open(QString* error)
{
    const QString file = path();
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* reason = dlerror();
        *error = reason ? QString::fromLocal8Bit(reason) : file + QStringLiteral(": cannot be opened");
    }
    return handle;
}

// Binds exports in order and stops at the first that does not resolve; `missing` then holds the
// loader's reason. Every binding looks up all its symbols before it trusts any of them.
class SymbolBinder
{
public:
    explicit SymbolBinder(void* library) : m_library(library) {}

    template<class Fn>
    void bind(Fn& slot, const char* name)
    {
        if (!m_missing.isEmpty())
            return;
        dlerror();
        void* symbol = dlsym(m_library, name);
        if (!symbol) {
            const char* reason = dlerror();
            m_missing = reason ? QString::fromLocal8Bit(reason)
                               : QStringLiteral("missing export %1").arg(QLatin1String(name));
            return;
        }
        slot = reinterpret_cast<Fn>(symbol);
    }

    const QString& missing() const { return m_missing; }

private:
    void* m_library;
    QString m_missing;
};

// One line of a binding's log.
inline void logLine(const QString& text) { qDebug().noquote() << text; }

// Opens the library and binds an engine's exports: `bindAll(binder, bindings)` names them all, and
// then the bound `abiVersion` must answer `expectedAbi`. Every outcome is logged under `tag`, as in
// "[tuner] native engine loaded (ABI 1)". Answers the bindings, or none when the engine is unavailable.
template<class Bindings, class BindAll>
std::optional<Bindings> loadBindings(const QString& tag, std::int32_t expectedAbi, BindAll&& bindAll)
{
    const QString prefix = QLatin1Char('[') + tag + QStringLiteral("] ");
    QString error;
    void* library = open(&error);
    if (!library) {
        logLine(prefix + QStringLiteral("native engine unavailable: ") + error);
        return std::nullopt;
    }

    Bindings bindings;
    SymbolBinder binder(library);
    bindAll(binder, bindings);
    if (!binder.missing().isEmpty()) {
        logLine(prefix + QStringLiteral("native engine unavailable: ") + binder.missing());
        return std::nullopt;
    }

    const std::int32_t version = bindings.abiVersion();
    if (version != expectedAbi) {
        logLine(prefix + QStringLiteral("native ABI %1 != %2 — fallback").arg(version).arg(expectedAbi));
        return std::nullopt;
    }
    logLine(prefix + QStringLiteral("native engine loaded (ABI %1)").arg(version));
    return bindings;
}

// A zeroed record on the C heap, as the library's records are handed over; freed with std::free.
template<typename T>
T* allocateZeroed()
{
    void* p = std::calloc(1, sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

// A fixed character array of a record as text: its bytes up to the first zero byte (or its end),
// decoded as UTF-8; malformed or cut sequences become U+FFFD.
inline QString arrayToString(const char* bytes, std::size_t capacity)
{
    return QString::fromUtf8(bytes, static_cast<qsizetype>(strnlen(bytes, capacity)));
}

} // namespace native_library
