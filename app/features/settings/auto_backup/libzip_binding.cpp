/*
 * Binds the ZIP library at run time into a table of function pointers and keeps one such table for
 * the process once a load has succeeded.
 */
#include "features/settings/auto_backup/libzip_binding.h"

#include <mutex>
#include <optional>
#include <string>

#include <dlfcn.h>

namespace {

std::string loaderReason()
{
    // dlerror reports an error once and may reuse its buffer, so the text is copied straight away;
    // null means none was pending.
    const char* error = dlerror();
    return error ? std::string(error) : std::string("unknown error");
}

} // namespace

LibZip loadLibZip(const char* name)
{
    // Never closed: the functions stay in use for the life of the process.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw LibZipUnavailable("the ZIP library could not be loaded: " + loaderReason());
    LibZip library;
// For open this looks up zip_open and stores it in library.open; a null symbol throws, so a partly
// filled table is never returned.
#define MELVARRA_LIBZIP_BIND(fn)                                                                     \
    library.fn = reinterpret_cast<decltype(library.fn)>(dlsym(handle, "zip_" #fn));                 \
    if (!library.fn)                                                                                 \
        throw LibZipUnavailable("the ZIP library could not be loaded: it has no zip_" #fn);
    MELVARRA_LIBZIP_FUNCTIONS(MELVARRA_LIBZIP_BIND)
#undef MELVARRA_LIBZIP_BIND
    return library;
}

const LibZip& libzip()
{
    static std::mutex mutex;
    static std::optional<LibZip> loaded;
    std::lock_guard lock(mutex);
    // When loading throws, loaded stays empty. Once filled it is not replaced, so the returned
    // reference stays valid after the lock is released.
    if (!loaded)
        loaded = loadLibZip(MELVARRA_LIBZIP_SONAME);
    return *loaded;
}
