#pragma once

// The offline renders' one way onto several cores: a parallel for over independent items, run by a
// set of threads sized to the machine that lives for one call. Plain C++ (no Qt, and never Qt's
// global pool, which the raster painter and the tests share), so the DSP can use it from any worker.

#include <cstddef>
#include <type_traits>
#include <utility>

// Threads a render may keep busy: the machine's cores, at least one (or as set below).
std::size_t renderThreads();

// Sets what renderThreads() answers while it lives, for the whole process, whatever the cores: the
// tests render a job on one thread and on many and compare the bytes. Not for concurrent use.
class ScopedRenderThreads
{
public:
    explicit ScopedRenderThreads(std::size_t threads);
    ~ScopedRenderThreads();
    ScopedRenderThreads(const ScopedRenderThreads&) = delete;
    ScopedRenderThreads& operator=(const ScopedRenderThreads&) = delete;

private:
    std::size_t m_previous;
};

namespace detail {
void runParallelFor(std::size_t count, std::size_t maxThreads, void (*call)(void*, std::size_t), void* work);
}

// Runs work(i) for every i below count on up to maxThreads threads, the caller's among them, and
// returns once all have finished; inside an item of another parallel for, on the calling thread alone. Items are handed out in order; after the first error no further
// item starts, and that error is rethrown here. work must not depend on which thread runs an item.
template<class F>
void parallelFor(std::size_t count, std::size_t maxThreads, F&& work)
{
    using Work = std::remove_reference_t<F>;
    detail::runParallelFor(
        count, maxThreads, [](void* w, std::size_t i) { (*static_cast<Work*>(w))(i); },
        const_cast<void*>(static_cast<const void*>(&work)));
}

// parallelFor over [0, total) cut into chunks of at most chunk items: work(begin, end) per chunk.
template<class F>
void parallelForChunks(std::size_t total, std::size_t chunk, std::size_t maxThreads, F&& work)
{
    if (total == 0)
        return;
    const std::size_t size = chunk < 1 ? 1 : chunk;
    const std::size_t chunks = (total - 1) / size + 1;
    parallelFor(chunks, maxThreads, [&](std::size_t c) {
        const std::size_t begin = c * size;
        work(begin, begin + size < total ? begin + size : total);
    });
}
