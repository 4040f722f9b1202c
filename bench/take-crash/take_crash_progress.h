#pragma once
// What the take-crash recorder tells the benchmark while it runs, in a small file both map: the
// frames captured since its take began and whether the take has begun. A SIGKILL leaves the last
// values standing for the benchmark to read.

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

struct TakeCrashProgress {
    std::int64_t frames = 0;
    std::int64_t ready = 0;

    static_assert(std::atomic_ref<std::int64_t>::is_always_lock_free, "shared between processes");

    // The file at `path` (made 4096 bytes long when shorter) mapped shared; null when it cannot be.
    static TakeCrashProgress* map(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        void* at = ::ftruncate(fd, 4096) == 0 ? ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        ::close(fd);
        return at == MAP_FAILED ? nullptr : static_cast<TakeCrashProgress*>(at);
    }

    void reset()
    {
        std::atomic_ref<std::int64_t>(ready).store(0, std::memory_order_release);
        std::atomic_ref<std::int64_t>(frames).store(0, std::memory_order_release);
    }
    void addFrames(std::int64_t n) { std::atomic_ref<std::int64_t>(frames).fetch_add(n, std::memory_order_acq_rel); }
    void setFrames(std::int64_t n) { std::atomic_ref<std::int64_t>(frames).store(n, std::memory_order_release); }
    void markReady() { std::atomic_ref<std::int64_t>(ready).store(1, std::memory_order_release); }

    std::int64_t framesNow() { return std::atomic_ref<std::int64_t>(frames).load(std::memory_order_acquire); }
    bool isReady() { return std::atomic_ref<std::int64_t>(ready).load(std::memory_order_acquire) != 0; }
};
