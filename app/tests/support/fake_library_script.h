#pragma once

#include "build_tree.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The script a fake native library exports (a function named exportName answering its address),
// as the copy of the library at libraryPath (relative to the build tree's root) sees it.
template<class Script>
Script& fakeLibraryScript(const char* libraryPath, const char* exportName)
{
    void* library = dlopen(test_build_tree::path(libraryPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<void* (*)()>(dlsym(library, exportName));
    return *static_cast<Script*>(get());
}
