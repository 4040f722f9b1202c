/*
 * Copies stored track effects field by field into the DSP chain's settings, turning the two
 * QString choices into std::string and leaving numbers unscaled.
 */
#include "features/practice/jobs/effect_settings_of.h"

EffectSettings effectSettingsOf(const TrackEffects& e)
{
    return {
        .cleanup = e.cleanup,
        .reverb = e.reverb,
        .reverbSize = e.reverbSize,
        .tone = e.tone.toStdString(),
        .compress = e.compress,
        .modType = e.modType.toStdString(),
        .modAmount = e.modAmount,
        .delayMs = e.delayMs,
        .delayFeedback = e.delayFeedback,
        .delayMix = e.delayMix,
    };
}
