#include "host/huge_page_heap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Room for the heap of start-up and the first pages opened, with its growth since.
constexpr std::size_t kReserve = std::size_t(48) << 20;
// Where glibc's own threshold ends up once a few large blocks were freed; fixing the top pad
// below would otherwise leave it at its 128 KiB start, mapping and unmapping every large block.
constexpr int kMmapThreshold = 32 << 20;

std::uintptr_t alignUp(std::uintptr_t v) { return (v + kHugePage - 1) & ~(kHugePage - 1); }
std::uintptr_t alignDown(std::uintptr_t v) { return v & ~(kHugePage - 1); }

// The advised range's part not yet faulted in by prefaultNextHugePage(); main thread only.
std::uintptr_t g_unfaulted = 0;
std::uintptr_t g_end = 0;

} // namespace

std::size_t backMainHeapWithHugePages()
{
    // The next growth of the heap reaches this far at once, and a trim keeps it: the region can
    // be advised once, here, instead of at every step the heap grows.
    if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 0 || mallopt(M_TOP_PAD, int(kReserve)) == 0)
        return 0;
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Larger than any free block of the heap, smaller than the mmap threshold: it grows the heap,
    // and only its ends are touched.
    void* grow = std::malloc(kMmapThreshold / 2);
    if (grow == nullptr)
        return 0;
    std::free(grow);
    const std::uintptr_t from = alignUp(before);
    const std::uintptr_t to = alignDown(reinterpret_cast<std::uintptr_t>(sbrk(0)));
    if (to <= from)
        return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0)
        return 0;
    g_unfaulted = from;
    g_end = to;
    return to - from;
}

bool prefaultNextHugePage()
{
    if (g_unfaulted >= g_end)
        return false;
    void* page = reinterpret_cast<void*>(g_unfaulted);
    g_unfaulted += kHugePage;
    // Writes nothing to a page already present (where the heap grew into it): blocks in use are safe.
    if (madvise(page, kHugePage, MADV_POPULATE_WRITE) != 0)
        g_unfaulted = g_end; // an older kernel: the pages fault in on first touch, as without this
    return g_unfaulted < g_end;
}
