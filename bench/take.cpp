// bench/take: the take analysis (ta_analyze, then ta_clean on a copy) of a 3-minute take, timed
// with our FFT and again with FFTW behind the same seam, so that both runs do the same work and
// the ratio measures our transform code. Inputs: a backing rendered with FluidSynth (drums, bass,
// pad) and a take = 0.3 × the backing delayed by 5751 frames with 50 ppm of drift plus a seeded
// voice-like signal. Last line: "take: ratio R (goal 1.5)"; exits 1 when the two runs disagree.

#include "support/fftw_real_fft.h"

#include "pitchwell.h"
#include "take_wav.h"

#include <fluidsynth.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 180;
// At 44100 frames a second this is about 130.4 ms.
constexpr std::int64_t kDelayFrames = 5751;
// Over the whole 180 s this adds up to about 397 frames (7,938,000 × 0.00005), so a single lag
// cannot line up both ends of the take.
constexpr double kDrift = 50e-6;
constexpr double kGoal = 1.5;
constexpr int kBeatFrames = kRate / 2; // 120 BPM

// The channels are kept apart rather than interleaved because the synth writes each one to its own
// buffer. Both have the same length.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Drums on channel 10, a fingered bass and a warm pad, C–Am–F–G one chord per bar.
Stereo renderBacking(const char* soundFont)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 0.6);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED) {
        std::fprintf(stderr, "take: cannot load %s\n", soundFont);
        std::exit(2);
    }
    // Channels and programs count from 0 in this API, so channel 9 below is MIDI channel 10, the
    // drums.
    fluid_synth_program_change(synth, 1, 33); // fingered bass
    fluid_synth_program_change(synth, 2, 89); // warm pad
    // MIDI notes C3, A2, F2 and G2, one per bar. The matching third is 4 semitones for the major
    // chords and 3 for A minor.
    const int roots[] = {48, 45, 41, 43};
    const int thirds[] = {4, 3, 4, 4};

    Stereo out;
    const std::size_t total = static_cast<std::size_t>(kRate) * kSeconds;
    out.left.resize(total);
    out.right.resize(total);
    std::size_t at = 0;
    // Renders with the notes sounding now, from the last rendered frame up to end, and moves the
    // position on. The end is clamped to the buffer, and one at or before the current position
    // renders nothing.
    auto renderTo = [&](std::size_t end) {
        end = std::min(end, total);
        if (end > at)
            fluid_synth_write_float(synth, static_cast<int>(end - at), out.left.data(), static_cast<int>(at), 1,
                                    out.right.data(), static_cast<int>(at), 1);
        at = std::max(at, end);
    };
    // 11025 frames, which gives 720 steps or 90 bars over the three minutes.
    const int eighth = kBeatFrames / 2;
    for (int step = 0; static_cast<std::size_t>(step) * eighth < total; ++step) {
        // The audio up to this step has to be rendered before its note events are sent, because an
        // event affects only what is rendered after it. This puts each event on the step's exact
        // frame.
        renderTo(static_cast<std::size_t>(step) * eighth);
        const int bar = step / 8;
        const int inBar = step % 8;
        const int chord = bar % 4;
        fluid_synth_noteon(synth, 9, 42, 70); // closed hi-hat
        if (inBar == 0 || inBar == 4)
            fluid_synth_noteon(synth, 9, 36, 110);
        if (inBar == 2 || inBar == 6)
            fluid_synth_noteon(synth, 9, 38, 100);
        if (inBar % 2 == 0) {
            // The note to release is the previous chord's root on the first beat of a bar and the
            // current root on the other beats, so both are released. The failure code for a note
            // that is not sounding is ignored.
            fluid_synth_noteoff(synth, 1, roots[(chord + 3) % 4] - 12);
            fluid_synth_noteoff(synth, 1, roots[chord] - 12);
            fluid_synth_noteon(synth, 1, roots[chord] - 12, 100);
        }
        if (inBar == 0) {
            const int previous = roots[(chord + 3) % 4];
            for (int offset : {0, thirds[(chord + 3) % 4], 7})
                fluid_synth_noteoff(synth, 2, previous + 12 + offset);
            // Root, third and fifth an octave above the table's root: 60, 64, 67 for C and 57, 60,
            // 64 for A minor.
            for (int offset : {0, thirds[chord], 7})
                fluid_synth_noteon(synth, 2, roots[chord] + 12 + offset, 70);
        }
    }
    renderTo(total);
    // The synth goes before the settings it was created from.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

// Writes 16-bit PCM, with the samples already interleaved when there is more than one channel. The
// mono header is given the count of all samples, not of frames, and the fields that depend on the
// channel count are then patched.
void writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int channels)
{
    unsigned char header[44];
    pitchwell::writeMonoHeader(header, static_cast<std::uint32_t>(samples.size()), kRate);
    const std::uint32_t blockAlign = 2u * static_cast<std::uint32_t>(channels);
    header[22] = static_cast<unsigned char>(channels);
    const std::uint32_t byteRate = kRate * blockAlign;
    // Little-endian: stereo gives 176400 bytes a second, stored as 10 B1 02 00 in hexadecimal.
    for (int i = 0; i < 4; ++i)
        header[28 + i] = static_cast<unsigned char>((byteRate >> (8 * i)) & 0xFF);
    header[32] = static_cast<unsigned char>(blockAlign);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), 44);
    // The samples are written as they lie in memory, which matches the WAV byte order on a
    // little-endian host.
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(2 * samples.size()));
}

// A sung-like line: a drifting pitch around 200 Hz with vibrato, five harmonics, syllables.
std::vector<double> voice(std::size_t frames)
{
    std::mt19937 rng(5751);
    // A random walk in semitones, one step per sample. It spreads by about 0.002 × √44100 = 0.42
    // semitones in a second, and the clamp below holds it within 5, roughly 150 to 267 Hz before
    // vibrato.
    std::normal_distribution<double> step(0.0, 0.002);
    std::uniform_int_distribution<int> syllable(kRate / 8, kRate / 2);
    std::vector<double> out(frames);
    double phase = 0.0;
    double semitone = 0.0;
    // Zero makes the first frame draw a syllable, so the placeholder length below is replaced
    // before the envelope divides by it.
    std::size_t nextSyllable = 0;
    std::size_t syllableStart = 0;
    std::size_t syllableLength = 1;
    for (std::size_t i = 0; i < frames; ++i) {
        if (i >= nextSyllable) {
            syllableStart = i;
            syllableLength = static_cast<std::size_t>(syllable(rng));
            // The pause after a syllable is a third of a second draw, 1837 to 7350 frames.
            nextSyllable = i + syllableLength + static_cast<std::size_t>(syllable(rng) / 3);
        }
        semitone = std::clamp(semitone + step(rng), -5.0, 5.0);
        const double t = static_cast<double>(i) / kRate;
        const double hz = 200.0 * std::pow(2.0, (semitone + 0.3 * std::sin(2 * std::numbers::pi * 5.5 * t)) / 12.0);
        // The phase is accumulated from the momentary pitch, so a change of pitch bends the wave
        // without a jump. The harmonics use multiples of the same phase and stay locked to it.
        phase += 2 * std::numbers::pi * hz / kRate;
        double sample = 0.0;
        for (int h = 1; h <= 5; ++h)
            sample += std::sin(h * phase) / h;
        const std::size_t into = i - syllableStart;
        // Half a sine over the syllable: it starts at zero and falls back towards zero, so
        // syllables begin and end without a click. The pause is silent.
        const double envelope =
            into < syllableLength ? std::sin(std::numbers::pi * static_cast<double>(into) / syllableLength) : 0.0;
        out[i] = 0.1 * envelope * sample;
    }
    return out;
}

// Clamping first keeps the rounded value within 16 bits; -1.0 becomes -32767, not -32768.
std::int16_t pcm(double v) { return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); }

struct Run {
    double seconds = 0.0;
    std::int64_t lag = 0;
    double score = 0.0;
    double reductionDb = 0.0;
    int analyzeRc = 0;
    int cleanRc = 0;
    int ok = 0;
};

Run timedRun(const std::string& backing, const std::string& take, const std::string& copy)
{
    // A fresh copy, made before the clock starts, gives the second run the same input whatever the
    // first one left in the file.
    std::filesystem::copy_file(take, copy, std::filesystem::copy_options::overwrite_existing);
    Run run;
    TaResult analysis{};
    TaResult cleaning{};
    const auto start = std::chrono::steady_clock::now();
    run.analyzeRc = ta_analyze(backing.c_str(), take.c_str(), 0, 0, 2000, &analysis);
    // Cleaning uses the lag the analysis just found, so the order is fixed. It also runs after a
    // failed analysis; both return codes are kept for the final check.
    run.cleanRc = ta_clean(backing.c_str(), copy.c_str(), 0, analysis.lagFrames, &cleaning);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.lag = analysis.lagFrames;
    run.score = analysis.score;
    run.reductionDb = cleaning.reductionDb;
    run.ok = cleaning.ok;
    return run;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/bench-take-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("take: mkdtemp");
        return 2;
    }
    const std::string dir = pattern;
    const std::string backingPath = dir + "/backing.wav";
    const std::string takePath = dir + "/take.wav";
    const std::string copyPath = dir + "/take-copy.wav";

    const Stereo backing = renderBacking(TAKE_BENCH_SOUNDFONT);
    const std::size_t frames = backing.left.size();
    std::vector<std::int16_t> interleaved(2 * frames);
    std::vector<double> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = pcm(backing.left[i]);
        interleaved[2 * i + 1] = pcm(backing.right[i]);
        // The mix is taken from the rounded samples, so the bleed comes from what the backing file
        // really holds.
        mono[i] = 0.5 * (interleaved[2 * i] + interleaved[2 * i + 1]) / 32768.0;
    }
    writeWav(backingPath, interleaved, 2);

    // The take's clock runs 50 ppm fast against the backing's, 5751 frames late.
    const std::vector<double> sung = voice(frames);
    std::vector<std::int16_t> take(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        // The backing position heard at take frame n: frame 5751 maps to 0, and one second later
        // the position is 44097.8 instead of 44100.
        const double p = (static_cast<double>(n) - kDelayFrames) * (1.0 - kDrift);
        double bleed = 0.0;
        // Before the delay has passed there is only the voice. The upper bound keeps w + 1 inside
        // the buffer for the interpolation.
        if (p >= 0.0 && p < static_cast<double>(frames - 1)) {
            const std::size_t w = static_cast<std::size_t>(p);
            bleed = mono[w] + (mono[w + 1] - mono[w]) * (p - static_cast<double>(w));
        }
        take[n] = pcm(0.3 * bleed + sung[n]);
    }
    writeWav(takePath, take, 1);

    const Run ours = timedRun(backingPath, takePath, copyPath);
    // Plans are prepared ahead of the reference run, so this work stays out of its measured time.
    fftw_oracle::prepareFftwPlans(1 << 20);
    Run reference;
    {
        fftw_oracle::ScopedFftw fftw;
        reference = timedRun(backingPath, takePath, copyPath);
    }
    std::filesystem::remove_all(dir);

    std::printf("take: %zu frames (%d s), delay %lld frames, drift %.0f ppm\n", frames, kSeconds,
                static_cast<long long>(kDelayFrames), kDrift * 1e6);
    std::printf("take: ours %.3f s: lag %lld (score %.1f), reduction %.2f dB (ok %d), rc %d/%d\n", ours.seconds,
                static_cast<long long>(ours.lag), ours.score, ours.reductionDb, ours.ok, ours.analyzeRc, ours.cleanRc);
    std::printf("take: fftw %.3f s: lag %lld (score %.1f), reduction %.2f dB (ok %d), rc %d/%d\n", reference.seconds,
                static_cast<long long>(reference.lag), reference.score, reference.reductionDb, reference.ok,
                reference.analyzeRc, reference.cleanRc);
    // The ok flags are printed but not compared. The ratio does not affect the exit code either,
    // even above the goal.
    const bool agree = ours.analyzeRc == 0 && ours.cleanRc == 0 && reference.analyzeRc == 0 &&
                       reference.cleanRc == 0 && std::llabs(ours.lag - reference.lag) <= 1 &&
                       std::fabs(ours.reductionDb - reference.reductionDb) <= 0.1;
    if (!agree)
        std::printf("take: the two runs disagree (lags within 1 frame and reductions within 0.1 dB expected)\n");
    std::printf("take: ratio %.2f (goal %.1f)\n", ours.seconds / reference.seconds, kGoal);
    return agree ? 0 : 1;
}
