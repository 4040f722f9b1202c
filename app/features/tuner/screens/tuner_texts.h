#pragma once

#include "core/app_info.h"

#include <QString>

// The tuner's texts that name a platform's own facilities, both platforms side by side.
namespace tunertexts {

// The message when the system keeps the microphone from the tuner.
QString accessBlocked(appinfo::Platform platform = appinfo::kHostPlatform);

// The button under it, shown where the platform has a page to go to.
QString openSettingsLabel();

// The Windows page with the microphone privacy switches.
inline constexpr char kWindowsMicrophoneSettings[] = "ms-settings:privacy-microphone";

} // namespace tunertexts
