#pragma once

// The malloc heap of a thread that is about to build many small objects at once (a synthesiser and
// its bank). glibc grows a thread's own heap by the pages that each allocation past its end needs,
// one mprotect call a step, and each new page then faults on its first touch: building the General
// MIDI bank took some 2,100 of each, and on a virtual machine every one is a trip to the hypervisor.

#include <cstddef>

// While it lives, the calling thread's heap holds about bytes more, grown in a few large steps with
// its pages present (huge ones where the system offers them), free for the thread's allocations.
// When it goes, what was not used is trimmed back as before. Where the heap is not glibc's, or an
// allocation fails, it only does less.
class ThreadHeapReserve
{
public:
    explicit ThreadHeapReserve(std::size_t bytes);
    ~ThreadHeapReserve();
    ThreadHeapReserve(const ThreadHeapReserve&) = delete;
    ThreadHeapReserve& operator=(const ThreadHeapReserve&) = delete;

private:
    // The highest block grown, kept until the end so the free stretch below it is not trimmed away.
    void* m_fence = nullptr;
};
