#pragma once

// The 3-minute, 8-layer demo that the mixdown and export benchmarks share: mono layers made by sox,
// each through cleanup, warm tone and compression plus chorus, echo or reverb on some, panned into a
// stereo mix; and sox's equivalent of the chains, the mix and the level polish.

#include "features/practice/dsp/demo_mix_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace mixdowndemo {

constexpr int kLayers = 8;

struct Layer {
    const char* source; // sox synth arguments for 180 s of material
    const char* extra;  // the sox effect matching the layer's modulation, echo or reverb ("" for none)
    EffectSettings fx;
    double pan;
};

// Every layer: cleanup, warm tone, compression 0.5; then chorus, echo or reverb on some.
inline EffectSettings fx(const char* modType = "none", double delayMs = 0.0, double reverb = 0.0)
{
    return {.cleanup = true, .reverb = reverb, .tone = "warm", .compress = 0.5, .modType = modType, .delayMs = delayMs};
}

inline const std::vector<Layer>& layers()
{
    static const std::vector<Layer> all{
        {"synth 180 sine 110 sine 220 remix - tremolo 2 40", "", fx(), -0.6},
        {"synth 180 pinknoise tremolo 4 90", "chorus 0.7 0.9 22 0.4 0.6 2 -s", fx("chorus"), 0.4},
        {"synth 180 square 82.4 tremolo 1 70", "echo 0.8 0.7 350 0.35", fx("none", 350), 0.0},
        {"synth 180 sine 330 sine 440 sine 554 remix - tremolo 3 60", "reverb 30", fx("none", 0, 0.3), 0.25},
        {"synth 180 brownnoise tremolo 6 80", "", fx(), -0.25},
        {"synth 180 sawtooth 196 tremolo 2.5 50", "chorus 0.7 0.9 22 0.4 0.6 2 -s", fx("chorus"), 0.7},
        {"synth 180 triangle 261.6 tremolo 5 40", "echo 0.8 0.7 350 0.35", fx("none", 350), -0.7},
        {"synth 180 whitenoise lowpass 2000 tremolo 8 90", "reverb 30", fx("none", 0, 0.3), 0.1},
    };
    return all;
}

inline void sh(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Writes the layers as l1.wav … l8.wav through at(name) and answers the mix job over them.
template<class At>
MixJob makeLayers(const At& at, const std::string& outName)
{
    MixJob job{.outPath = at(outName)};
    for (int i = 0; i < kLayers; ++i) {
        const Layer& l = layers()[static_cast<std::size_t>(i)];
        const std::string wav = at("l" + std::to_string(i + 1) + ".wav");
        sh("sox -n -r 44100 -b 16 -c 1 " + wav + " " + l.source + " gain -n -12");
        job.paths.push_back(wav);
        job.offsets.push_back(0);
        job.volumes.push_back(0.8);
        job.pans.push_back(l.pan);
        job.effects.push_back(l.fx);
    }
    return job;
}

// sox's side: every layer's chain one after another, the mix, and normalising into master.
template<class At>
void soxMixdown(const At& at, const std::string& master)
{
    std::string mix = "sox -m";
    for (int i = 0; i < kLayers; ++i) {
        const std::string n = std::to_string(i + 1);
        sh("sox " + at("l" + n + ".wav") + " " + at("fx" + n + ".wav")
           + " highpass 80 bass +3 200 treble -2.5 6000 compand 0.005,0.15 6:-24,-24,0,-12 3 "
           + layers()[static_cast<std::size_t>(i)].extra);
        mix += " " + at("fx" + n + ".wav");
    }
    sh(mix + " " + at("mix.wav"));
    sh("sox " + at("mix.wav") + " " + master + " gain -n -1");
}

template<class F>
double secondsOf(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace mixdowndemo
