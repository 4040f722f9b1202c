#pragma once

#include "features/practice/dsp/effect_settings.h"
#include "models/track_effects.h"

// The stored effect settings as the Qt-free chain reads them.
EffectSettings effectSettingsOf(const TrackEffects& effects);
