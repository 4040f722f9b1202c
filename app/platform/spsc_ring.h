#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

// A single-producer single-consumer ring of samples. The producer (a device callback) never
// locks or allocates; the storage is allocated once, up front. Capacity is a power of two.
template<class T>
class SpscRing
{
public:
    explicit SpscRing(std::size_t minCapacity)
    {
        std::size_t capacity = 1;
        while (capacity < minCapacity)
            capacity <<= 1;
        m_data.assign(capacity, T{});
        m_mask = capacity - 1;
    }

    std::size_t capacity() const { return m_data.size(); }

    // Producer: copies as much of items as fits; answers how many went in.
    std::size_t push(std::span<const T> items)
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t tail = m_tail.load(std::memory_order_acquire);
        const std::size_t n = std::min(items.size(), m_data.size() - (head - tail));
        for (std::size_t i = 0; i < n; ++i)
            m_data[(head + i) & m_mask] = items[i];
        m_head.store(head + n, std::memory_order_release);
        return n;
    }

    // Consumer: moves up to out.size() items into out; answers how many.
    std::size_t pop(std::span<T> out)
    {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t head = m_head.load(std::memory_order_acquire);
        const std::size_t n = std::min(out.size(), head - tail);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = m_data[(tail + i) & m_mask];
        m_tail.store(tail + n, std::memory_order_release);
        return n;
    }

    std::size_t available() const
    {
        return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
    }

private:
    std::vector<T> m_data;
    std::size_t m_mask = 0;
    alignas(64) std::atomic<std::size_t> m_head{0}; // written by the producer
    alignas(64) std::atomic<std::size_t> m_tail{0}; // written by the consumer
};
