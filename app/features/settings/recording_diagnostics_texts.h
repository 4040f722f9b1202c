#pragma once

#include "core/app_info.h"

#include <QString>

// The setup check's "Common fixes" that name a platform's own settings, both platforms side by side.
namespace diagnosticstexts {

// "No sound from the mic?": where the input is switched on.
QString silentFix(appinfo::Platform platform = appinfo::kHostPlatform);

// "Voice thin or dropping in and out when you record?": where the mic processing is switched off.
QString thinFix(appinfo::Platform platform = appinfo::kHostPlatform);

} // namespace diagnosticstexts
