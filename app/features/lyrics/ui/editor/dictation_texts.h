#pragma once

#include "core/app_info.h"

#include <QString>

// Dictation's texts that name a platform's own speech and microphone facilities, both platforms
// side by side. The rest of dictation's texts are the same everywhere and stay where they are used.
namespace dictationtexts {

// The hint shown while listening.
QString listeningHint(appinfo::Platform platform = appinfo::kHostPlatform);

// The recogniser could not be made ready.
QString notSetUp(appinfo::Platform platform = appinfo::kHostPlatform);

// The recogniser reported that it may not use the microphone.
QString noMicrophoneAccess(appinfo::Platform platform = appinfo::kHostPlatform);

// The language picked with a long press (`language`) cannot be used; the default is back.
QString pinnedLanguageUnavailable(const QString& language, appinfo::Platform platform = appinfo::kHostPlatform);

// The default language cannot be used.
QString defaultLanguageUnavailable(appinfo::Platform platform = appinfo::kHostPlatform);

// Restarts kept failing with `error`.
QString refused(const QString& error, appinfo::Platform platform = appinfo::kHostPlatform);

} // namespace dictationtexts
