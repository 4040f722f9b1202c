/*
 * Checks, against the kernel's own listing in /proc/self/smaps, that the process heap is grown and
 * advised for huge pages, that a 4 MiB block is carved from it, and that prefaulting makes it
 * wholly resident without changing data in use. Both tests first call backMainHeapWithHugePages()
 * and later measure the result through heapRegions(). The heap belongs to the process, so the
 * tests share its state when they run in one process.
 */
#include "host/huge_page_heap.h"

#include "kernel_populates.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

// One mapping, from inclusive to exclusive, so to - from is its length in bytes.
struct Region {
    std::uintptr_t from = 0, to = 0;
    bool hugeAdvised = false;
    std::size_t rssBytes = 0;
};

// The heap's mappings as /proc/self/smaps lists them.
std::vector<Region> heapRegions()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Only a mapping's first line opens with a hex range; the detail lines below it start with a
    // capitalised key and fall through to the other branches.
    static const QRegularExpression header(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) "));
    std::vector<Region> regions;
    // Points into regions and is reset at every header, so details of a mapping other than the
    // heap are dropped and a reallocation by emplace_back leaves no stale pointer in use.
    Region* current = nullptr;
    for (const QString& line : QString::fromLatin1(smaps.readAll()).split(u'\n')) {
        const QRegularExpressionMatch m = header.match(line);
        if (m.hasMatch()) {
            current = nullptr;
            const Region r{m.captured(1).toULongLong(nullptr, 16), m.captured(2).toULongLong(nullptr, 16)};
            // Advising splits the heap; every part keeps the label.
            if (line.endsWith(QLatin1String("[heap]")))
                current = &regions.emplace_back(r);
        } else if (current && line.startsWith(QLatin1String("Rss:"))) {
            // "Rss:      132 kB" becomes 132 * 1024 = 135168 bytes.
            current->rssBytes = line.mid(4).remove(QLatin1String("kB")).trimmed().toULongLong() * 1024;
        } else if (current && line.startsWith(QLatin1String("VmFlags:"))) {
            current->hugeAdvised = line.contains(QLatin1String(" hg"));
        }
    }
    return regions;
}

bool kernelHasHugePages() { return QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")); }

} // namespace

TEST(HugePageHeap, AdvisesTheHeapItGrewAndLargeBlocksComeFromIt)
{
    const std::size_t advised = backMainHeapWithHugePages();
    if (!kernelHasHugePages())
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    ASSERT_GE(advised, std::size_t(32) << 20);

    std::size_t hugeBytes = 0;
    // Starts as an inverted range: the first region sets both ends, and with no region found no
    // block can lie inside it.
    std::uintptr_t heapFrom = UINTPTR_MAX, heapTo = 0;
    for (const Region& r : heapRegions()) {
        heapFrom = std::min(heapFrom, r.from);
        heapTo = std::max(heapTo, r.to);
        if (r.hugeAdvised) {
            hugeBytes += r.to - r.from;
            EXPECT_EQ(r.from % (2u << 20), 0u) << "an advised range starts off a huge page";
        }
    }
    EXPECT_GE(hugeBytes, advised);

    // A block of a few MiB, which glibc would map on its own at first, is carved from that heap.
    void* block = std::malloc(4u << 20);
    ASSERT_NE(block, nullptr);
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_TRUE(at >= heapFrom && at < heapTo);
    std::free(block);
}

TEST(HugePageHeap, PrefaultingFillsTheAdvisedHeapAndLeavesItsBlocksAsTheyWere)
{
    // Advises once per process; a second call finds the heap grown already and advises nothing.
    backMainHeapWithHugePages();
    if (!kernelHasHugePages() || !kernelPopulates())
        GTEST_SKIP() << "this kernel cannot advise or populate";

    // Blocks in use in the advised heap, written before the pages around them are faulted in.
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3; ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(std::size_t(3) << 20));
        ASSERT_NE(block, nullptr);
        // Each block gets its own byte, 0xA0 to 0xA2. At 3 MiB a block cannot both start and end
        // on a 2 MiB boundary, so it shares a huge page with its surroundings.
        std::memset(block, 0xA0 + i, std::size_t(3) << 20);
        blocks.push_back(block);
    }

    // The cap turns a prefault that never reports its end into a failure instead of a hang.
    int turns = 0;
    while (prefaultNextHugePage() && turns < 1000)
        ++turns;
    EXPECT_LT(turns, 1000) << "prefaulting never ends";
    EXPECT_FALSE(prefaultNextHugePage());

    std::size_t advisedBytes = 0;
    for (const Region& r : heapRegions())
        if (r.hugeAdvised) {
            advisedBytes += r.to - r.from;
            EXPECT_EQ(r.rssBytes, r.to - r.from) << "part of the advised heap is still to fault in";
        }
    // Without any advised region the loop above would pass having compared nothing.
    EXPECT_GT(advisedBytes, 0u);

    for (int i = 0; i < 3; ++i) {
        const unsigned char* block = blocks[std::size_t(i)];
        bool kept = true;
        for (std::size_t at = 0; at < (std::size_t(3) << 20) && kept; ++at)
            kept = block[at] == 0xA0 + i;
        EXPECT_TRUE(kept) << "block " << i << " changed";
        std::free(blocks[std::size_t(i)]);
    }
}
