#pragma once
// The inputs, the aubio runner and the scoring shared by the pitch benchmarks (bench/pitch for the
// native tracker, bench/pitch-fallback for the app's own pipeline), so both judge on the same notes.
//
// Inputs, generated as 44.1 kHz mono 16-bit WAVs in the build tree: sines, band-limited sawtooths,
// FluidSynth notes of TimGM6mb (raised synth.gain, no reverb or chorus) for guitar, bass and voice,
// and a copy of each class with seeded white noise at 20 dB SNR (per note). Every note sounds 1.2 s
// between 0.3 s of silence before and 0.5 s after.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pitchbench {

constexpr int kRate = 44100;
constexpr double kGrossCents = 50.0;

struct Note {
    double hz;
    std::size_t onset; // sample of the file
    std::size_t release;
};

struct Input {
    std::string name;
    std::vector<float> samples; // as the WAV holds them (16-bit steps)
    std::vector<Note> notes;
};

// Window and hop of one analysis setting; aubio is run with the same -B and -H.
struct Framing {
    int window;
    int hop;
};

double midiHz(int midi);
Input tones(const std::string& name, const std::vector<double>& hz, bool sawtooth);
Input instrument(const std::string& name, const char* soundFont, int program, int lowMidi, int highMidi);
// The same notes with white noise at 20 dB below each note's RMS, over the note's whole segment.
Input withNoise(const Input& clean, std::uint32_t seed);
// The five clean classes (sine, sawtooth, guitar, bass, voice), then each with noise.
std::vector<Input> standardInputs(const char* soundFont);

// The file name of an input inside folder ("guitar +noise" → guitar_noise.wav).
std::filesystem::path fileFor(const std::filesystem::path& folder, const Input& in);
void writeWav(const std::filesystem::path& file, const std::vector<float>& samples);

// Runs aubiopitch; answers its child CPU seconds, and its pitch per line into `pitches` when given.
double runAubio(const std::string& method, const std::filesystem::path& file, Framing framing, std::vector<double>* pitches);
// aubio's line j is the window that starts at (j − 1) × hop: realigned to start at k × hop.
std::vector<double> realigned(const std::vector<double>& lines);

struct Score {
    int frames = 0;
    int fine = 0;
    int gross = 0;
    int octave = 0;
    int unpitched = 0;
    double errorSum = 0.0;

    double meanError() const { return fine ? errorSum / fine : 0.0; }
    double grossShare() const { return frames ? 100.0 * gross / frames : 0.0; }
    double octaveShare() const { return gross ? 100.0 * octave / gross : 0.0; }
    double unpitchedShare() const { return frames ? 100.0 * unpitched / frames : 0.0; }
    void add(const Score& other);
};

// Over the windows (starting at k × hop) that lie in a note's steady part, 0.2 s after its onset to
// 0.2 s before its release.
Score score(const Input& in, const std::vector<double>& pitchByWindow, Framing framing);
void printHeader();
void printRow(const char* tool, const Score& s);
double threadCpuSeconds();

} // namespace pitchbench
