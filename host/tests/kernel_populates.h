#pragma once

#include <cstddef>
#include <sys/mman.h>

// Whether this kernel can populate a range in one call (MADV_POPULATE_WRITE, Linux 5.14).
inline bool kernelPopulates()
{
    const std::size_t size = 4096;
    void* probe = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool ok = madvise(probe, size, 23 /* MADV_POPULATE_WRITE */) == 0;
    munmap(probe, size);
    return ok;
}
