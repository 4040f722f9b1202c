/*
 * Supplies the tuner's fixed table of instruments and the arithmetic that places a frequency among
 * notes and strings. The table is built on the first call of instruments() and shared by reference
 * after that. Both helpers work on the logarithm of a frequency ratio, so equal musical distances
 * count the same at the low and the high end.
 */
#include "features/tuner/pitch/instruments.h"

#include <cassert>
#include <cmath>

namespace {

// The local string lists are copied into the rows, so one list can serve several instruments: gdae
// fills both violin and mandolin.
std::vector<tuner::Instrument> buildInstruments()
{
    using S = std::vector<tuner::GuitarString>;
    // Standard and Drop D differ only in their lowest string, so both append this list after their
    // own two strings.
    const S standardGuitarTop = {{"D3", 146.83}, {"G3", 196.0}, {"B3", 246.94}, {"E4", 329.63}};
    S standard = {{"E2", 82.41}, {"A2", 110.0}};
    standard.insert(standard.end(), standardGuitarTop.begin(), standardGuitarTop.end());
    S dropD = {{"D2", 73.42}, {"A2", 110.0}};
    dropD.insert(dropD.end(), standardGuitarTop.begin(), standardGuitarTop.end());
    const S gdae = {{"G3", 196.0}, {"D4", 293.66}, {"A4", 440.0}, {"E5", 659.26}};
    const S cgda = {{"C3", 130.81}, {"G3", 196.0}, {"D4", 293.66}, {"A4", 440.0}};

    // Each row gives the name, the tunings, then minHz and maxHz. Strings need not rise in pitch:
    // the ukulele's G4 comes before its lower C4.
    return {
        {"Guitar",
         {
             {"Standard", standard},
             {"Drop D", dropD},
             {"Half step down",
              {{"Eb2", 77.78}, {"Ab2", 103.83}, {"Db3", 138.59}, {"Gb3", 185.0}, {"Bb3", 233.08}, {"Eb4", 311.13}}},
             {"Open D", {{"D2", 73.42}, {"A2", 110.0}, {"D3", 146.83}, {"F#3", 185.0}, {"A3", 220.0}, {"D4", 293.66}}},
             {"Open G", {{"D2", 73.42}, {"G2", 98.0}, {"D3", 146.83}, {"G3", 196.0}, {"B3", 246.94}, {"D4", 293.66}}},
             {"DADGAD", {{"D2", 73.42}, {"A2", 110.0}, {"D3", 146.83}, {"G3", 196.0}, {"A3", 220.0}, {"D4", 293.66}}},
             {"Full step down",
              {{"D2", 73.42}, {"G2", 98.0}, {"C3", 130.81}, {"F3", 174.61}, {"A3", 220.0}, {"D4", 293.66}}},
             {"Open E", {{"E2", 82.41}, {"B2", 123.47}, {"E3", 164.81}, {"G#3", 207.65}, {"B3", 246.94}, {"E4", 329.63}}},
             {"Open C", {{"C2", 65.41}, {"G2", 98.0}, {"C3", 130.81}, {"G3", 196.0}, {"C4", 261.63}, {"E4", 329.63}}},
         },
         55,
         1200},
        {"Bass",
         {
             {"Standard (4-string)", {{"E1", 41.2}, {"A1", 55.0}, {"D2", 73.42}, {"G2", 98.0}}},
             {"5-string (low B)", {{"B0", 30.87}, {"E1", 41.2}, {"A1", 55.0}, {"D2", 73.42}, {"G2", 98.0}}},
             {"Drop D", {{"D1", 36.71}, {"A1", 55.0}, {"D2", 73.42}, {"G2", 98.0}}},
         },
         26,
         500},
        {"Ukulele",
         {
             {"Standard (gCEA)", {{"G4", 392.0}, {"C4", 261.63}, {"E4", 329.63}, {"A4", 440.0}}},
             {"Baritone (DGBE)", {{"D3", 146.83}, {"G3", 196.0}, {"B3", 246.94}, {"E4", 329.63}}},
         },
         120,
         1400},
        {"Violin", {{"Standard (GDAE)", gdae}}, 150, 2000},
        {"Viola", {{"Standard (CGDA)", cgda}}, 100, 1600},
        {"Cello", {{"Standard (CGDA)", {{"C2", 65.41}, {"G2", 98.0}, {"D3", 146.83}, {"A3", 220.0}}}}, 50, 900},
        {"Mandolin", {{"Standard (GDAE)", gdae}}, 150, 2000},
        {"Banjo",
         {
             {"Open G (gDGBD)", {{"G4", 392.0}, {"D3", 146.83}, {"G3", 196.0}, {"B3", 246.94}, {"D4", 293.66}}},
             {"Double C (gCGCD)", {{"G4", 392.0}, {"C3", 130.81}, {"G3", 196.0}, {"C4", 261.63}, {"D4", 293.66}}},
         },
         100,
         1400},
        {"Chromatic", {{"Any note", {}}}, 55, 1200},
    };
}

} // namespace

const std::vector<tuner::Instrument>& instruments()
{
    // A function-local static is initialised once, even when threads race for the first call, and
    // the returned reference stays valid until the program's static objects are destroyed.
    static const std::vector<tuner::Instrument> table = buildInstruments();
    return table;
}

// Counts semitones from the reference, which is note 69: 82.41 Hz against 440 Hz lies 29 semitones
// below and gives 40.
int midiOfFrequency(double f, double referenceA)
{
    // std::lround rounds halves away from zero.
    return static_cast<int>(std::lround(12.0 * std::log2(f / referenceA) + 69.0));
}

// The result refers to an element of the caller's span and is valid only as long as that storage.
// The chromatic tuning has no strings and must not be passed.
const tuner::GuitarString& nearestStringIn(std::span<const tuner::GuitarString> strings, double f)
{
    assert(!strings.empty());
    const tuner::GuitarString* best = &strings.front();
    double bestCents = std::abs(1200.0 * std::log2(f / best->hz));
    for (const tuner::GuitarString& s : strings.subspan(1)) {
        // For 100 Hz, E2 is about 335 cents away and A2 165, so A2 wins.
        const double cents = std::abs(1200.0 * std::log2(f / s.hz));
        if (cents < bestCents) {
            best = &s;
            bestCents = cents;
        }
    }
    return *best;
}
