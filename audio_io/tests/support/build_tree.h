#pragma once

// Files of the build tree that tests run or read (programs, libraries, folders), named relative to
// the tree's root so that no absolute folder reaches a compile command: the same commit built in
// another folder then compiles to the same objects and the compiler cache serves it. The root is
// the nearest folder above the running program that holds CMakeCache.txt.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace test_build_tree {

inline const std::filesystem::path& root()
{
    static const std::filesystem::path found = [] {
        std::error_code error;
        std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        while (!dir.empty() && !std::filesystem::exists(dir / "CMakeCache.txt")) {
            if (dir == dir.root_path())
                throw std::runtime_error("this program lies in no build tree (no CMakeCache.txt above it)");
            dir = dir.parent_path();
        }
        return dir;
    }();
    return found;
}

// The absolute path of <relative> (as the build writes it, e.g. "tests/demo_tool").
inline std::string path(std::string_view relative) { return (root() / relative).string(); }

#ifdef QT_CORE_LIB
inline QString qtPath(std::string_view relative) { return QString::fromStdString(path(relative)); }
#endif

} // namespace test_build_tree
