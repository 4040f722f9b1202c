#include "host/app_library.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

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

struct LoadedObject {
    ElfW(Addr) base;
    const char* name;
};

// The library's read-only segments (its code, constants and unwind tables) entered in the page
// tables in one call each. The first screen runs code from all over them, and each page's first
// touch would otherwise fault on the UI thread; here the pages are mapped while the QApplication
// connects. On a kernel without it nothing is done, as before.
void populateReadOnlySegments(void* handle)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    LoadedObject object{map->l_addr, map->l_name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            const auto* wanted = static_cast<const LoadedObject*>(data);
            if (info->dlpi_addr != wanted->base || !info->dlpi_name || std::strcmp(info->dlpi_name, wanted->name) != 0)
                return 0;
            const auto page = ElfW(Addr)(sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W))
                    continue;
                const ElfW(Addr) from = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
                const ElfW(Addr) to = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
                madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
            }
            return 1;
        },
        &object);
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
        else
            populateReadOnlySegments(m_handle);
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
