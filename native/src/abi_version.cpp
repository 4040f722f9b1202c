// One version body for the four families.

#include "pitchwell.h"

extern "C" {

PW_EXPORT int32_t tn_abi_version(void) { return 1; }

PW_EXPORT int32_t mn_abi_version(void) __attribute__((alias("tn_abi_version")));
PW_EXPORT int32_t sd_abi_version(void) __attribute__((alias("tn_abi_version")));
PW_EXPORT int32_t ta_abi_version(void) __attribute__((alias("tn_abi_version")));

} // extern "C"
