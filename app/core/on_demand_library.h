#pragma once

// A system library opened on the first call that needs it rather than with the program: linked the
// usual way, a library and everything it pulls in load before the program's first frame although
// only a few features use them, and those off the UI thread. Plain C++, any thread.

#include <mutex>
#include <stdexcept>
#include <string>

class OnDemandLibrary
{
public:
    // soname: the name the linker would have recorded ("libfoo.so.3"); kept, not copied.
    explicit constexpr OnDemandLibrary(const char* soname) : m_soname(soname) {}
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // The symbol, opening the library now if need be. When either cannot be had: nullptr, with
    // the loader's reason (or "<soname> has no <name>") in *reason. A library that could not be
    // opened is tried again on the next call.
    void* symbol(const char* name, std::string* reason);
    // The symbol only if the library is open already; nullptr otherwise.
    void* symbolIfOpen(const char* name);

    // The symbol as a function of type Fn, or throws Error("<what> cannot be loaded: <reason>").
    template<typename Fn, typename Error = std::runtime_error>
    Fn function(const char* name, const char* what)
    {
        std::string reason;
        if (void* found = symbol(name, &reason))
            return reinterpret_cast<Fn>(found);
        throw Error(std::string(what) + " cannot be loaded: " + reason);
    }

    const char* soname() const { return m_soname; }

private:
    const char* m_soname;
    std::mutex m_mutex;
    void* m_handle = nullptr;
};
