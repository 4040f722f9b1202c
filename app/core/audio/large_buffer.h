#pragma once

// Buffers that hold a whole file's samples. The offline renders make several per job and touch each
// once from end to end; from fresh memory every 4 KB page of that first touch is a page fault, which
// measured as most of a mixdown's time. Backed by huge pages where the system offers them on request,
// a buffer faults once per 2 MB instead. Only where the memory comes from changes, never a value.

#include <cstddef>
#include <memory>
#include <vector>

// Asks the system for huge pages under [data, data + bytes); a no-op where there are none.
void adviseLargeBuffer(void* data, std::size_t bytes);
// The same advice, then every page of the range made present in one call (zero where it was not
// written yet): for memory that is filled at once anyway, where page faults one by one cost several
// times more. Where the system cannot, the pages fault in on first touch as before.
void prefaultLargeBuffer(void* data, std::size_t bytes);

// Gives v room for count elements, advised as above, keeping its contents.
template<class T>
void reserveLarge(std::vector<T>& v, std::size_t count)
{
    if (count <= v.capacity())
        return;
    std::vector<T> fresh;
    fresh.reserve(count);
    adviseLargeBuffer(fresh.data(), count * sizeof(T));
    fresh.assign(v.begin(), v.end());
    v = std::move(fresh);
}

// count elements left unset, in advised memory: for a buffer that a pass spread over the cores writes
// in full, so its pages are first touched on every core rather than all by one filling thread.
template<class T>
std::unique_ptr<T[]> largeArrayForOverwrite(std::size_t count)
{
    auto array = std::make_unique_for_overwrite<T[]>(count);
    adviseLargeBuffer(array.get(), count * sizeof(T));
    return array;
}

// count elements of fill, in advised memory.
template<class T>
std::vector<T> largeBuffer(std::size_t count, const T& fill = T{})
{
    std::vector<T> v;
    reserveLarge(v, count);
    v.assign(count, fill);
    return v;
}
