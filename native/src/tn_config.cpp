/*
 * Replaces unusable tuner settings one field at a time, so that a single bad value does not cost
 * the caller the others. The rule that ties the two pitch limits together runs last, on values
 * that already passed their own ranges.
 */
#include "tn_config.h"

#include <cmath>

namespace pitchwell {

namespace {

double inRange(double value, double low, double high, double fallback)
{
    return std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

} // namespace

TnConfig defaultTnConfig()
{
    return TnConfig{440.0, 55.0, 1200.0, 5.0, -1, 0};
}

TnConfig checkedTnConfig(const TnConfig* config)
{
    const TnConfig defaults = defaultTnConfig();
    if (!config)
        return defaults;
    TnConfig c;
    c.a4Hz = inRange(config->a4Hz, 400, 480, defaults.a4Hz);
    c.minHz = inRange(config->minHz, 20, 200, defaults.minHz);
    c.maxHz = inRange(config->maxHz, 200, 5000, defaults.maxHz);
    c.inTuneCents = inRange(config->inTuneCents, 0.5, 25, defaults.inTuneCents);
    c.targetMidiNote = config->targetMidiNote >= 0 && config->targetMidiNote <= 127 ? config->targetMidiNote
                                                                                    : defaults.targetMidiNote;
    c.smoothingMode = config->smoothingMode == 1 ? 1 : defaults.smoothingMode;
    // Each limit can pass alone and still fail as a pair: minHz 150 and maxHz 210 are in range,
    // but 210 is not above 225, so both are reset.
    if (!(c.maxHz > 1.5 * c.minHz)) {
        c.minHz = defaults.minHz;
        c.maxHz = defaults.maxHz;
    }
    return c;
}

} // namespace pitchwell
