#pragma once

#include <span>
#include <string>
#include <vector>

// The tuner's own instrument table; its types live in their namespace because the chord tools
// have an Instrument of their own.
namespace tuner {

// An open string: its note name with octave, as the tuning table writes it ("E2", "Eb2", "F#3"),
// and its equal-tempered frequency for A4 = 440 Hz.
struct GuitarString {
    std::string name;
    double hz = 0.0;

    bool operator==(const GuitarString&) const = default;
};

// Strings in the order the tuning's name spells them; empty for the chromatic tuning.
struct Tuning {
    std::string name;
    std::vector<GuitarString> strings;
};

// The first tuning is the instrument's default; minHz..maxHz is the range its engine listens to.
struct Instrument {
    std::string name;
    std::vector<Tuning> tunings;
    double minHz = 0.0;
    double maxHz = 0.0;
};

} // namespace tuner

// The nine instruments the tuner offers, in the order it offers them. The table does not follow
// the tuner's A4 setting.
const std::vector<tuner::Instrument>& instruments();

// The nearest MIDI note to f (> 0) for the reference A4, halves rounded away from zero.
int midiOfFrequency(double f, double referenceA = 440.0);

// The string nearest to f in cents; the earlier string wins a tie. strings must not be empty.
const tuner::GuitarString& nearestStringIn(std::span<const tuner::GuitarString> strings, double f);
