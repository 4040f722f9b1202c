#pragma once

#include "core/app_info.h"

#include <QString>

// How a newer build is put in place, in each platform's own steps, side by side.
namespace updatetexts {

// The update card's advice after "Melvarra <v> is out (you have <mine>). ".
QString cardAdvice(appinfo::Platform platform = appinfo::kHostPlatform);

// The message of the update dialog of Settings' version tile.
QString dialogAdvice(appinfo::Platform platform = appinfo::kHostPlatform);

// The second line of the shared download link.
QString downloadSteps(appinfo::Platform platform = appinfo::kHostPlatform);

} // namespace updatetexts
