/*
 * Builds note recordings whose true pitches are known, gives them to aubiopitch as WAV files, and
 * counts how far a list of pitch readings strays from the truth. Samples are rounded to 16-bit
 * steps as they are generated, so the floats in memory and the file aubio reads hold the same
 * values. Each note records its sample positions in the whole recording, and noise and scoring
 * both rely on them. An input must be written to disk before aubio runs on it, and aubio's lines
 * must be realigned before they are scored by window index.
 */
#include "pitch_inputs.h"

#include "core/audio/wav_format.h"

#include <fluidsynth.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <numbers>
#include <random>

namespace pitchbench {

namespace {

// One note's segment is 2.0 s, or 88200 samples: 13230 of lead-in, 52920 sounding, 22050 of tail.
constexpr double kLeadSeconds = 0.3;
constexpr double kSoundSeconds = 1.2;
constexpr double kTailSeconds = 0.5;
constexpr double kSteadyMargin = 0.2;

std::size_t seconds(double s) { return static_cast<std::size_t>(std::lround(s * kRate)); }

// Rounds to the 16-bit steps of the WAV, so that both tools analyse exactly the same values.
float quantised(double v)
{
    // The upper limit is one step below 1.0 because 1.0 × 32768 = 32768 doesn't fit a signed
    // 16-bit sample.
    const double clamped = std::clamp(v, -1.0, 32767.0 / 32768.0);
    return static_cast<float>(std::lround(clamped * 32768.0) / 32768.0);
}

// Appends one note: lead-in silence, the sound (from `render`, kSoundSeconds long plus whatever
// tail it wants to give), silence up to the segment's end.
template<typename Render>
void appendNote(Input& in, double hz, Render render)
{
    const std::size_t start = in.samples.size();
    const std::size_t onset = start + seconds(kLeadSeconds);
    const std::size_t release = onset + seconds(kSoundSeconds);
    const std::size_t end = release + seconds(kTailSeconds);
    std::vector<double> sound = render();
    // The resize fills the whole segment with zeros, so a short sound is followed by silence. The
    // loop below cuts off whatever would run past the segment's end.
    in.samples.resize(end, 0.0f);
    for (std::size_t i = 0; i < sound.size() && onset + i < end; ++i)
        in.samples[onset + i] = quantised(sound[i]);
    // Release marks where the held part ends, not where the sound dies away; an instrument's decay
    // lies after it.
    in.notes.push_back({hz, onset, release});
}

// A sine, or a sawtooth made of its harmonics below 20 kHz (no aliasing), peaking at 0.5, with
// 5 ms fades.
std::vector<double> tone(double hz, bool sawtooth)
{
    const std::size_t n = seconds(kSoundSeconds);
    const std::size_t fade = seconds(0.005);
    std::vector<double> out(n, 0.0);
    // Harmonic k has amplitude 1/k. At 440 Hz, 20000 / 440 gives 45 harmonics, the highest at
    // 19800 Hz.
    const int harmonics = sawtooth ? static_cast<int>(20000.0 / hz) : 1;
    for (int k = 1; k <= harmonics; ++k) {
        const double step = 2.0 * std::numbers::pi * hz * k / kRate;
        for (std::size_t i = 0; i < n; ++i)
            out[i] += std::sin(step * static_cast<double>(i)) / k;
    }
    // The peak of the summed harmonics depends on their number, so it is measured and then scaled
    // to 0.5.
    double peak = 0.0;
    for (double v : out)
        peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < n; ++i) {
        // The smallest of the three terms wins: a ramp up from 0 at the first sample, 1 in the
        // middle, and a ramp down to 0 at the last sample.
        const double edge = std::min<double>({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        out[i] *= 0.5 / peak * edge;
    }
    return out;
}

} // namespace

double midiHz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

Input tones(const std::string& name, const std::vector<double>& hz, bool sawtooth)
{
    Input in{name, {}, {}};
    for (double f : hz)
        appendNote(in, f, [&] { return tone(f, sawtooth); });
    return in;
}

// One synth plays every note from lowMidi to highMidi inclusive, so each note has to leave it
// silent for the next. A SoundFont that fails to load ends the program with status 2.
Input instrument(const std::string& name, const char* soundFont, int program, int lowMidi, int highMidi)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED) {
        std::fprintf(stderr, "pitch inputs: cannot load %s\n", soundFont);
        std::exit(2);
    }
    fluid_synth_program_change(synth, 0, program);
    Input in{name, {}, {}};
    for (int midi = lowMidi; midi <= highMidi; ++midi) {
        appendNote(in, midiHz(midi), [&] {
            const std::size_t held = seconds(kSoundSeconds);
            const std::size_t total = held + seconds(kTailSeconds);
            std::vector<float> left(total), right(total);
            fluid_synth_noteon(synth, 0, midi, 100);
            fluid_synth_write_float(synth, static_cast<int>(held), left.data(), 0, 1, right.data(), 0, 1);
            fluid_synth_noteoff(synth, 0, midi);
            // The release phase is rendered straight after the held part in the same buffers,
            // which is why the pointers are offset by held.
            fluid_synth_write_float(synth, static_cast<int>(total - held), left.data() + held, 0, 1,
                                    right.data() + held, 0, 1);
            // Stops voices still decaying after the tail; otherwise they would sound in the next
            // note's render.
            fluid_synth_all_sounds_off(synth, 0);
            std::vector<double> out(total);
            for (std::size_t i = 0; i < total; ++i)
                out[i] = 0.5 * (left[i] + right[i]);
            return out;
        });
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return in;
}

Input withNoise(const Input& clean, std::uint32_t seed)
{
    Input noisy = clean;
    noisy.name = clean.name + " +noise";
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    // Segments lie end to end, so one note's segment end is the next one's start. This needs the
    // notes in file order with the same tail that appendNote gives them.
    std::size_t segmentStart = 0;
    for (const Note& note : clean.notes) {
        double energy = 0.0;
        for (std::size_t i = note.onset; i < note.release; ++i)
            energy += static_cast<double>(clean.samples[i]) * clean.samples[i];
        // A tenth of the RMS amplitude is 20 dB down. A sine peaking at 0.5 has an RMS near 0.354,
        // so sigma is about 0.035.
        const double sigma = std::sqrt(energy / static_cast<double>(note.release - note.onset)) / 10.0;
        const std::size_t segmentEnd = note.release + seconds(kTailSeconds);
        for (std::size_t i = segmentStart; i < segmentEnd; ++i)
            noisy.samples[i] = quantised(clean.samples[i] + sigma * gauss(rng));
        segmentStart = segmentEnd;
    }
    return noisy;
}

std::vector<Input> standardInputs(const char* soundFont)
{
    std::vector<Input> inputs;
    inputs.push_back(tones("sine", {41.2, 55, 82.4, 110, 196, 440, 1000}, false));
    inputs.push_back(tones("sawtooth", {82.4, 220, 440}, true));
    inputs.push_back(instrument("guitar", soundFont, 25, 40, 76));
    inputs.push_back(instrument("bass", soundFont, 33, 28, 55));
    inputs.push_back(instrument("voice", soundFont, 53, 48, 72));
    // The count is taken before the loop because the loop appends to the same vector; testing
    // inputs.size() instead would add noise to the noisy copies without end.
    const std::size_t cleanCount = inputs.size();
    for (std::size_t i = 0; i < cleanCount; ++i)
        inputs.push_back(withNoise(inputs[i], 20240611u + static_cast<std::uint32_t>(i)));
    return inputs;
}

std::filesystem::path fileFor(const std::filesystem::path& folder, const Input& in)
{
    std::string fileName = in.name;
    std::replace(fileName.begin(), fileName.end(), ' ', '_');
    std::erase(fileName, '+');
    return folder / (fileName + ".wav");
}

void writeWav(const std::filesystem::path& file, const std::vector<float>& samples)
{
    std::vector<std::int16_t> pcm(samples.size());
    // Reverses quantised() exactly. Samples must already lie in its range, as a value of 1.0 would
    // not fit the 16-bit type.
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(samples[i] * 32768.0f));
    const std::vector<std::uint8_t> bytes = buildWav(kRate, 1, pcm);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "pitch inputs: cannot write %s\n", file.c_str());
        std::exit(2);
    }
}

namespace {

std::vector<std::string> aubioArgs(const std::string& method, const std::filesystem::path& file, Framing framing)
{
    return {"aubiopitch", "-p", method, "-B", std::to_string(framing.window), "-H", std::to_string(framing.hop), "-r",
            std::to_string(kRate), "-i", file.string()};
}

} // namespace

double runAubio(const std::string& method, const std::filesystem::path& file, Framing framing, std::vector<double>* pitches)
{
    // The window size is part of the name, so runs of one method on one file with different
    // windows keep separate outputs.
    const std::filesystem::path output =
        file.string() + "." + method + "." + std::to_string(framing.window) + ".txt";
    std::fflush(stdout); // the child must not inherit unwritten output
    const pid_t pid = fork();
    if (pid == 0) {
        const std::vector<std::string> args = aubioArgs(method, file, framing);
        std::vector<char*> argv;
        // These pointers refer to the strings in args, which must stay alive and unchanged until
        // execvp.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen(pitches ? output.c_str() : "/dev/null", "w", stdout))
            _exit(126);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit leaves without running the parent's exit handlers in
        // the child.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // The pid test comes first, since wait4 with −1 would wait for any child. wait4 also reports
    // the usage of this one child, so earlier runs don't add to the time.
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pitch inputs: aubiopitch -p %s failed on %s (is aubio-tools installed?)\n", method.c_str(),
                     file.c_str());
        std::exit(2);
    }
    if (pitches) {
        std::ifstream in(output);
        double time = 0.0, hz = 0.0;
        // Each line is a time and a pitch; only the pitch is kept. Values are appended, so the
        // caller passes an empty vector.
        while (in >> time >> hz)
            pitches->push_back(hz);
    }
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<double> realigned(const std::vector<double>& lines)
{
    return lines.size() > 1 ? std::vector<double>(lines.begin() + 1, lines.end()) : std::vector<double>{};
}

void Score::add(const Score& other)
{
    // Adding raw counts and error sums, rather than averages, weights each window equally in
    // pooled results.
    frames += other.frames;
    fine += other.fine;
    gross += other.gross;
    octave += other.octave;
    unpitched += other.unpitched;
    errorSum += other.errorSum;
}

Score score(const Input& in, const std::vector<double>& pitchByWindow, Framing framing)
{
    Score s;
    const std::size_t margin = seconds(kSteadyMargin);
    for (const Note& note : in.notes) {
        const std::size_t from = note.onset + margin;
        const std::size_t to = note.release - margin;
        const auto hop = static_cast<std::size_t>(framing.hop);
        // Rounds the first window up to a whole hop and requires the last to end inside the steady
        // part. For a file's first note, that part is samples 22050 to 57330; with 2048/1024, k
        // runs from 22 to 53, giving 32 windows.
        for (std::size_t k = (from + hop - 1) / hop; k * hop + static_cast<std::size_t>(framing.window) <= to; ++k) {
            // Windows without a reading are left out of frames, so they don't count as unpitched.
            if (k >= pitchByWindow.size())
                break;
            ++s.frames;
            const double hz = pitchByWindow[k];
            // Written as a negation so that NaN counts as unpitched too, along with zero and
            // negative values.
            if (!(hz > 0.0)) {
                ++s.unpitched;
                continue;
            }
            const double cents = 1200.0 * std::log2(hz / note.hz);
            if (std::fabs(cents) <= kGrossCents) {
                ++s.fine;
                // Only fine windows add to the error, so gross errors don't affect the mean.
                s.errorSum += std::fabs(cents);
                continue;
            }
            ++s.gross;
            // A 220 Hz note read as 110 Hz is −1200 cents: octaves is −1, the remainder 0, an
            // octave error. Read as 660 Hz it is about 1902 cents, 498 away from two octaves, so
            // it is only gross.
            const double octaves = std::round(cents / 1200.0);
            if (octaves != 0.0 && std::fabs(cents - 1200.0 * octaves) <= kGrossCents)
                ++s.octave;
        }
    }
    return s;
}

void printHeader()
{
    std::printf("  %-14s %8s %12s %9s %14s %12s\n", "tool", "windows", "mean |c|", "gross %", "octave % of g",
                "no pitch %");
}

void printRow(const char* tool, const Score& s)
{
    std::printf("  %-14s %8d %12.3f %9.2f %14.1f %12.2f\n", tool, s.frames, s.meanError(), s.grossShare(),
                s.octaveShare(), s.unpitchedShare());
}

// Counts the calling thread alone; work done on other threads is not included. Only the difference
// between two calls on the same thread is meaningful.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace pitchbench
