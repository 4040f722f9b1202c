#pragma once

// Peak resident memory for the benchmarks' "peak memory" lines, in MB: this process's own, and the
// largest of the child processes it has waited for (the reference tools).

#include <sys/resource.h>

inline double peakMemoryMb(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KB on Linux
}
