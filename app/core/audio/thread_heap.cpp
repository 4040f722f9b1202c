#include "core/audio/thread_heap.h"

#include <cstdlib>
#include <vector>

void pregrowThreadHeap(std::size_t bytes)
{
#if defined(__GLIBC__)
    // Below the smallest size malloc maps pages of its own for, so every step comes from the heap.
    constexpr std::size_t kStep = std::size_t{96} << 10;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kStep + 1);
    for (std::size_t grown = 0; grown < bytes; grown += kStep) {
        void* block = std::malloc(kStep);
        if (!block)
            break;
        blocks.push_back(block);
    }
    // In order, so they merge into one free stretch and the heap is trimmed once, at the last.
    for (void* block : blocks)
        std::free(block);
#else
    (void)bytes;
#endif
}
