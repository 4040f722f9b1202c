#pragma once

#include <cstddef>

// Backs the main thread's heap with transparent huge pages where the system offers them on
// request. Most of the kernel's share of start-up and of a page's first opening is first-touch
// page faults on the heap, one per 4 KiB; a huge page takes one per 2 MiB. Call first in main(),
// before anything allocates much. Returns how many bytes were advised (0 where the system has no
// huge pages or refused).
std::size_t backMainHeapWithHugePages();

// Faults in the next huge page of the advised range, lowest first as the heap fills it: a huge
// page's first touch zeroes 2 MiB at once (on a virtual machine it may also wait for the host to
// back it), milliseconds in one turn of whichever page first grew into it. Called a page at a time
// when nothing else waits, the heap's growth later finds its pages there. False once the whole
// range is in (at once where nothing was advised). Main thread.
bool prefaultNextHugePage();
