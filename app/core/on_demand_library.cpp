/*
 * Opens the library under a lock on the first lookup and keeps the handle, so later lookups go
 * straight to dlsym.
 */
#include "core/on_demand_library.h"

#include <dlfcn.h>

void* OnDemandLibrary::symbol(const char* name, std::string* reason)
{
    void* handle = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_handle) {
            // Clears an older loader error, so the text read below belongs to this attempt.
            dlerror();
            m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
            if (!m_handle) {
                if (reason) {
                    const char* why = dlerror();
                    *reason = why ? why : "unknown error";
                }
                return nullptr;
            }
        }
        handle = m_handle;
    }
    void* found = dlsym(handle, name);
    if (!found && reason)
        *reason = std::string(m_soname) + " has no " + name;
    return found;
}

void* OnDemandLibrary::symbolIfOpen(const char* name)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_handle)
            return nullptr;
    }
    // The lock is released by now, because symbol() takes the same non-recursive mutex.
    return symbol(name, nullptr);
}
