#include "family_locks.h"

namespace pitchwell {

// Deliberately leaked: a static mutex would be destroyed during exit while other threads may
// still call in.
std::mutex& tunerFamilyLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::mutex& metronomeFamilyLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::mutex& takeDeviceFamilyLock()
{
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

} // namespace pitchwell
