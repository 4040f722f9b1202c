#pragma once
// Where the native audio library pitchwell lies, and opening it. The app never asks the loader to
// search for it (a library planted in the working directory or on LD_LIBRARY_PATH would run inside
// the app): it opens exactly libpitchwell.so in the program's own folder. Tests point the path at
// a fake. Shared by the tuner, metronome and take bindings.

#include <QCoreApplication>
#include <QFile>
#include <QString>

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

} // namespace native_library
