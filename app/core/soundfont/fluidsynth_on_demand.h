#pragma once

// What the SoundFont worker asks of FluidSynth beyond its own API (fluidsynth_on_demand.cpp).

// FluidSynth's OpenMP sections started from the calling thread run on that thread alone. Loading a
// bank is one: it hands each sample's small loop check to a team of threads as large as the machine,
// and starting that team and letting it spin cost more than the work. The work and its results do
// not change. Nothing to do before FluidSynth is open, or when it was built without OpenMP.
void runFluidSynthParallelWorkOnThisThread();
