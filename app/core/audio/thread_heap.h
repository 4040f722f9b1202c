#pragma once

// The malloc heap of a thread that is about to build many small objects at once (a synthesiser and
// its bank). glibc grows a thread's own heap by the pages that each allocation past its end needs,
// one mprotect call a step: building the General MIDI bank took some 2,100 of them, and on a
// virtual machine every one is a trip to the hypervisor.

#include <cstddef>

// Grows the calling thread's heap by about bytes in a few large steps and frees it again: later
// growth up to there needs no call, and the freed pages go back to the system as before. Where the
// heap is not glibc's, or an allocation fails, it only does less.
void pregrowThreadHeap(std::size_t bytes);
