#pragma once
// The process-wide locks of the three stateful families. They are made on first use and never
// destroyed, so that an export called while the process exits still finds its lock.

#include <mutex>

namespace pitchwell {

std::mutex& tunerFamilyLock();
std::mutex& metronomeFamilyLock();
std::mutex& takeDeviceFamilyLock();

} // namespace pitchwell
