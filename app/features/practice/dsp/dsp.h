#pragma once

// The per-layer effect chain of the offline renders: cleanup, tone, compressor, chorus or flanger,
// echo and reverb, in that fixed order, over one whole mono 44.1 kHz layer.

#include "features/practice/dsp/effect_settings.h"

#include <cstdint>
#include <vector>

// The layer through the chain: the input itself (moved through, not copied) when the settings are
// inactive or the layer is empty; otherwise a new list, longer by whatever effect tail is still
// audible (above 0.0003 of full scale). Reads at 1/32,768 and writes at 32,767 after a soft clip,
// so no output sample reaches −32,768.
std::vector<std::int16_t> applyTrackEffects(std::vector<std::int16_t> samples, const EffectSettings& effects);
