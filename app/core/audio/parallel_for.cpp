#include "core/audio/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// 0: the cores.
std::atomic<std::size_t> threadsSet{0};

// Set on the threads of a parallel for while they run its items: a parallel for inside one of them
// runs on that thread alone, so nesting never puts more threads to work than the outer one sized.
thread_local bool insideParallelFor = false;

} // namespace

std::size_t renderThreads()
{
    const std::size_t set = threadsSet.load(std::memory_order_relaxed);
    return set > 0 ? set : std::max(1u, std::thread::hardware_concurrency());
}

ScopedRenderThreads::ScopedRenderThreads(std::size_t threads)
    : m_previous(threadsSet.exchange(std::max<std::size_t>(threads, 1)))
{
}

ScopedRenderThreads::~ScopedRenderThreads() { threadsSet.store(m_previous); }

void detail::runParallelFor(std::size_t count, std::size_t maxThreads, void (*call)(void*, std::size_t), void* work)
{
    const std::size_t threads = std::min({count, std::max<std::size_t>(maxThreads, 1), renderThreads()});
    if (threads <= 1 || insideParallelFor) {
        for (std::size_t i = 0; i < count; ++i)
            call(work, i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;
    const auto drain = [&] {
        const bool outer = insideParallelFor;
        insideParallelFor = true;
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                break;
            try {
                call(work, i);
            } catch (...) {
                const std::lock_guard lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
        insideParallelFor = outer;
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(threads - 1);
        try {
            for (std::size_t t = 1; t < threads; ++t)
                pool.emplace_back(drain);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: the ones started and this one share the items.
        }
        drain();
    }
    if (error)
        std::rethrow_exception(error);
}
