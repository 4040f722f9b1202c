#pragma once
// A record that one writer publishes to readers without a lock between them (a sequence lock).
// The record is copied as relaxed atomic 64-bit words between release/acquire fences, so that a
// copy racing with a write is well defined; the counter tells the reader whether its copy is
// whole. A reader never waits for the writer: it gives up after kReadAttempts torn copies.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pitchwell {

template <typename Record>
class SeqPublished {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(sizeof(Record) % sizeof(std::uint64_t) == 0);
    static constexpr std::size_t kWords = sizeof(Record) / sizeof(std::uint64_t);

public:
    static constexpr int kReadAttempts = 8;

    // The single writer. The counter is odd while the words change.
    void publish(const Record& record)
    {
        std::array<std::uint64_t, kWords> words;
        std::memcpy(words.data(), &record, sizeof(Record));
        m_counter.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i)
            m_words[i].store(words[i], std::memory_order_relaxed);
        m_counter.fetch_add(1, std::memory_order_release);
    }

    // Forgets every publication: readers answer false until the next one. Only while the writer
    // is known not to publish.
    void clear() { m_counter.store(0, std::memory_order_release); }

    // True with a consistent copy in `out`; false when nothing was published since the last
    // clear() or every attempt met a write in progress. `out` is untouched on false.
    bool read(Record& out) const
    {
        std::array<std::uint64_t, kWords> words;
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            const std::uint64_t before = m_counter.load(std::memory_order_acquire);
            if (before == 0)
                return false;
            if (before & 1)
                continue;
            for (std::size_t i = 0; i < kWords; ++i)
                words[i] = m_words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_counter.load(std::memory_order_relaxed) == before) {
                std::memcpy(&out, words.data(), sizeof(Record));
                return true;
            }
        }
        return false;
    }

    std::uint64_t counter() const { return m_counter.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> m_counter{0};
    std::array<std::atomic<std::uint64_t>, kWords> m_words{};
};

} // namespace pitchwell
