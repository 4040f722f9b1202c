#pragma once
// The tuner configuration check shared by the engine, the offline export and the pitch tracker.

#include "pitchwell.h"

namespace pitchwell {

// 440, 55, 1200, 5, -1, 0.
TnConfig defaultTnConfig();

// Every field outside its inclusive range, or not finite, takes its default; then a maxHz not
// greater than 1.5 x minHz resets both to 55 and 1200. A null record gives the defaults.
TnConfig checkedTnConfig(const TnConfig* config);

} // namespace pitchwell
