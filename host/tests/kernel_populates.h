#pragma once

#include <cstddef>
#include <sys/mman.h>

// Whether this kernel can populate a range in one call (Linux 5.14): for writing
// (MADV_POPULATE_WRITE) or, given 22, for reading (MADV_POPULATE_READ).
inline bool kernelPopulates(int advice = 23 /* MADV_POPULATE_WRITE */)
{
    const std::size_t size = 4096;
    void* probe = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool ok = madvise(probe, size, advice) == 0;
    munmap(probe, size);
    return ok;
}
