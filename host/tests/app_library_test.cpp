/*
 * Checks that once an opening of the app library has finished, its executable code is fully
 * resident in this process. The test waits for the opening, then adds up the size and resident
 * counts the kernel lists for that file's executable mappings and expects the totals to match.
 */
#include "host/app_library.h"

#include "build_tree.h"
#include "kernel_populates.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

struct Mapped {
    long sizeKb = 0;
    long residentKb = 0;
};

// The executable mappings of file in this process, from /proc/self/smaps.
Mapped codeMappingsOf(const QByteArray& file)
{
    Mapped m;
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return m;
    char line[4096];
    bool inside = false;
    while (std::fgets(line, sizeof line, smaps)) {
        char perms[8] = {};
        char path[4096] = {};
        unsigned long from = 0, to = 0;
        // A mapping header has its first dash inside the address range, before any space.
        // Anonymous mappings have no path, so three fields are enough and path stays empty.
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %4095s", &from, &to, perms, path) >= 3 &&
            std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = file == path && perms[2] == 'x';
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line, "Size: %ld kB", &kb) == 1)
            m.sizeKb += kb;
        else if (inside && std::sscanf(line, "Rss: %ld kB", &kb) == 1)
            m.residentKb += kb;
    }
    std::fclose(smaps);
    return m;
}

} // namespace

TEST(AppLibraryOpening, TheWholeOfTheLibrarysCodeIsMappedInByTheOpening)
{
    if (!kernelPopulates(22 /* MADV_POPULATE_READ */))
        GTEST_SKIP() << "this kernel cannot map a range in one call";
    // smaps lists resolved paths, so a symlink has to be resolved here or the comparison would
    // match no mapping.
    const QString path = QFileInfo(test_build_tree::qtPath(HOST_TEST_REAL_APP)).canonicalFilePath();
    AppLibraryOpening opening(path);
    QString reason;
    ASSERT_NE(opening.wait(&reason), nullptr) << qPrintable(reason);
    const Mapped code = codeMappingsOf(QFile::encodeName(path));
    // Megabytes of code, of which opening the library runs only its initialisers.
    ASSERT_GT(code.sizeKb, 1024);
    EXPECT_EQ(code.residentKb, code.sizeKb);
}
