// Memory made present ahead of use, and a thread heap grown ahead, change only where the pages come
// from: every value written before or after stays as it was.

#include "core/audio/large_buffer.h"
#include "core/audio/thread_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::uint8_t patternAt(std::size_t i) { return static_cast<std::uint8_t>(i * 131 + (i >> 12)); }

TEST(LargeMemory, PrefaultingKeepsEveryByteInsideAndAround)
{
    struct Case {
        const char* name;
        std::size_t offset;
        std::size_t bytes;
    };
    const std::vector<Case> cases{
        {"nothing", 3, 0},
        {"less than a page, off a page boundary", 100, 1'000},
        {"across huge-page boundaries, ragged at both ends", 4'097, (std::size_t{5} << 20) + 123},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(std::size_t{8} << 20);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = patternAt(i);
        prefaultLargeBuffer(buffer.data() + c.offset, c.bytes);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < buffer.size(); ++i)
            changed += buffer[i] != patternAt(i);
        EXPECT_EQ(changed, 0U) << c.name;
    }
}

// Blocks taken before the reserve, while it lives and after it went all keep their contents.
TEST(LargeMemory, AThreadHeapReserveLeavesEveryAllocationIntact)
{
    std::size_t changed = 0;
    std::thread worker([&changed] {
        std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
        std::vector<std::size_t> sizes;
        const auto take = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const std::size_t size = 16 + static_cast<std::size_t>(i % 97) * 40;
                auto block = std::make_unique<std::uint8_t[]>(size);
                for (std::size_t j = 0; j < size; ++j)
                    block[j] = patternAt(blocks.size() + j);
                blocks.push_back(std::move(block));
                sizes.push_back(size);
            }
        };
        take(500);
        {
            const ThreadHeapReserve reserve(std::size_t{4} << 20);
            take(5'000);
        }
        take(500);
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (std::size_t j = 0; j < sizes[b]; ++j)
                changed += blocks[b][j] != patternAt(b + j);
    });
    worker.join();
    EXPECT_EQ(changed, 0U);
}

} // namespace
