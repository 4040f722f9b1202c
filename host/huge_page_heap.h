#pragma once

#include <cstddef>

// Backs the main thread's heap with transparent huge pages where the system offers them on
// request. Most of the kernel's share of start-up and of a page's first opening is first-touch
// page faults on the heap, one per 4 KiB; a huge page takes one per 2 MiB. Call first in main(),
// before anything allocates much. Returns how many bytes were advised (0 where the system has no
// huge pages or refused).
std::size_t backMainHeapWithHugePages();
