#pragma once
// libzip, bound on first use instead of when the program starts: it and the crypto library under
// it take milliseconds to load, and the first window should not wait for a backup made later.

#include <zip.h>

#include <stdexcept>

#define MELVARRA_LIBZIP_FUNCTIONS(X)                                                                          \
    X(close) X(discard) X(error_clear) X(error_fini) X(error_init_with_code) X(error_strerror) X(fclose)     \
    X(file_add) X(file_get_error) X(file_get_external_attributes) X(file_set_external_attributes)           \
    X(file_set_mtime) X(fopen_index) X(fread) X(get_error) X(get_num_entries) X(open) X(set_file_compression) \
    X(source_file) X(source_free) X(stat_index) X(stat_init)

// The functions the backups use, each named as in libzip without its "zip_" prefix.
struct LibZip {
#define MELVARRA_LIBZIP_FIELD(name) decltype(&::zip_##name) name = nullptr;
    MELVARRA_LIBZIP_FUNCTIONS(MELVARRA_LIBZIP_FIELD)
#undef MELVARRA_LIBZIP_FIELD
};

struct LibZipUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Loads the library file `name` (a library name the system resolves, or an absolute path) and binds
// every function; throws LibZipUnavailable, naming the loader's reason, when one is missing.
LibZip loadLibZip(const char* name);

// The system's libzip, loaded once; a failed load is tried again on the next call.
const LibZip& libzip();
