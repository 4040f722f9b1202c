#include "core/audio/thread_heap.h"

#include "core/audio/large_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

ThreadHeapReserve::ThreadHeapReserve(std::size_t bytes)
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
    if (blocks.empty())
        return;
    const auto [low, high] = std::minmax_element(blocks.begin(), blocks.end(), [](void* a, void* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    const auto from = reinterpret_cast<std::uintptr_t>(*low);
    const auto to = reinterpret_cast<std::uintptr_t>(*high) + kStep;
    // Present only when the steps lie together, as they do in a heap of its own.
    if (to - from < 2 * bytes)
        prefaultLargeBuffer(*low, to - from);
    // The highest block stays, so the free stretch below it is not part of the heap's end.
    m_fence = *high;
    blocks.erase(high);
    // In order, so they merge into one free stretch.
    for (void* block : blocks)
        std::free(block);
#else
    (void)bytes;
#endif
}

ThreadHeapReserve::~ThreadHeapReserve() { std::free(m_fence); }
