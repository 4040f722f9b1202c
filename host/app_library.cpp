#include "host/app_library.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {
// The loader names the file before its reason; the program's line names it once.
QString loaderReason(const QString& file)
{
    const char* error = dlerror();
    QString reason = error ? QString::fromLocal8Bit(error) : QString();
    const QString filePrefix = file + QStringLiteral(": ");
    if (reason.startsWith(filePrefix))
        reason.remove(0, filePrefix.size());
    return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
}
} // namespace

AppLibraryOpening::AppLibraryOpening(const QString& libraryPath)
    : m_absolutePath(QFileInfo(libraryPath).absoluteFilePath())
{
    const QByteArray file = QFile::encodeName(m_absolutePath);
    m_opener = std::thread([this, file]() {
        // dlopen of exactly this file: QLibrary would also try a "haswell/" subfolder and a "lib"
        // prefixed name beside it. RTLD_NOW: a symbol the library cannot bind fails here, not later.
        m_handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        // dlerror() is per thread: the reason is taken on the thread that failed.
        if (!m_handle)
            m_reason = loaderReason(m_absolutePath);
    });
}

AppLibraryOpening::~AppLibraryOpening()
{
    if (m_opener.joinable())
        m_opener.join();
}

void* AppLibraryOpening::wait(QString* reason)
{
    if (m_opener.joinable())
        m_opener.join();
    if (reason)
        *reason = m_reason;
    return m_handle;
}
