#pragma once
// The tuner family's process-wide engine behind the tn_ exports.

#include "tn_engine.h"

namespace pitchwell {

// Tests only: the engine the exports drive, or null. Valid until tn_engine_destroy.
TnEngine* tunerEngineForTesting();

} // namespace pitchwell
