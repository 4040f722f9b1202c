/*
 * Brings a metronome configuration into its valid ranges without ever rejecting it.
 * checkedMnConfig copies the input and overwrites the fields one by one. Counts and tempos are
 * clamped to the nearest limit, while sounds, ramp modes and beat levels outside their range fall
 * back to a fixed choice.
 */
#include "mn_config.h"

#include <algorithm>
#include <cmath>

namespace pitchwell {

namespace {

std::int32_t clampedAtLeastOne(std::int32_t value, std::int32_t max)
{
    return std::clamp<std::int32_t>(value, 1, max);
}

std::int32_t clampedNonNegative(std::int32_t value, std::int32_t max)
{
    return std::clamp<std::int32_t>(value, 0, max);
}

std::int32_t soundOr(std::int32_t sound, std::int32_t fallback)
{
    return sound >= 0 && sound <= 5 ? sound : fallback;
}

} // namespace

std::int64_t clampedTempoMicroBpm(std::int64_t microBpm)
{
    return std::clamp(microBpm, kMinTempoMicroBpm, kMaxTempoMicroBpm);
}

double checkedGain(double gain)
{
    // NaN has to be caught here, since std::min would hand it back unchanged. Positive infinity
    // also gives 0, not 1.
    if (!std::isfinite(gain) || gain < 0)
        return 0;
    return std::min(gain, 1.0);
}

MnConfig checkedMnConfig(const MnConfig& in)
{
    MnConfig c = in;
    c.tempoMicroBpm = clampedTempoMicroBpm(in.tempoMicroBpm);
    c.beatsPerBar = clampedAtLeastOne(in.beatsPerBar, 32);
    c.subdivision = clampedAtLeastOne(in.subdivision, 12);
    c.pulseGroup = clampedAtLeastOne(in.pulseGroup, 8);
    c.intervalMultiplier = clampedAtLeastOne(in.intervalMultiplier, 2);
    // std::clamp passes NaN through, hence the separate test; 0.5 is the lower limit as well as
    // the fallback.
    c.swing = std::isfinite(in.swing) ? std::clamp(in.swing, 0.5, 0.75) : 0.5;
    c.masterGain = checkedGain(in.masterGain);
    c.accentGain = checkedGain(in.accentGain);
    c.beatGain = checkedGain(in.beatGain);
    c.softGain = checkedGain(in.softGain);
    c.soundIndex = soundOr(in.soundIndex, 0);
    c.countInBars = clampedNonNegative(in.countInBars, 8);
    c.gapMuteBars = clampedNonNegative(in.gapMuteBars, 64);
    c.gapPlayBars = clampedNonNegative(in.gapPlayBars, 64);
    // Muted bars need at least one played bar beside them: play 0 with mute 4 becomes play 1 with
    // mute 4. With both 0 nothing changes.
    if (c.gapPlayBars == 0 && c.gapMuteBars > 0)
        c.gapPlayBars = 1;
    c.randomMuteProbability = checkedGain(in.randomMuteProbability);
    c.polyCount = clampedNonNegative(in.polyCount, 32);
    c.polySound = soundOr(in.polySound, 5);
    c.reserved0 = 0;
    c.polyGain = checkedGain(in.polyGain);
    c.rampMode = in.rampMode >= 0 && in.rampMode <= 2 ? in.rampMode : 0;
    c.reserved1 = 0;
    c.rampTargetMicroBpm = clampedTempoMicroBpm(in.rampTargetMicroBpm);
    c.rampStepMicroBpm = std::clamp<std::int64_t>(in.rampStepMicroBpm, 0, 100'000'000);
    c.rampEveryBars = clampedAtLeastOne(in.rampEveryBars, 128);
    // An unknown level becomes 2 and is not clamped to 4, so 7 gives 2.
    for (std::uint8_t& level : c.beatLevels)
        if (level > 4)
            level = 2;
    c.reserved2 = 0;
    return c;
}

} // namespace pitchwell
