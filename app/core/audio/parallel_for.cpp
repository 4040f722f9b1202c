#include "core/audio/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

std::size_t renderThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void detail::runParallelFor(std::size_t count, std::size_t maxThreads, void (*call)(void*, std::size_t), void* work)
{
    const std::size_t threads = std::min({count, std::max<std::size_t>(maxThreads, 1), renderThreads()});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            call(work, i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;
    const auto drain = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            try {
                call(work, i);
            } catch (...) {
                const std::lock_guard lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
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
