// The native pitch tracker against aubio on the same inputs, in one run.
//
// Inputs, generated here as 44.1 kHz mono 16-bit WAVs in the build tree: sines at 41.2, 55, 82.4,
// 110, 196, 440 and 1000 Hz; band-limited sawtooths at 82.4, 220 and 440 Hz; FluidSynth notes of
// TimGM6mb (raised synth.gain, no reverb or chorus) for guitar (program 25, E2–E5), bass
// (program 33, E1–G3) and voice (program 53, C3–C5); and a copy of each class with seeded white
// noise at 20 dB SNR (per note). Every note sounds 1.2 s between 0.3 s of silence before and 0.5 s
// after.
//
// Both tools use one setting: minHz 30, maxHz 1200, A4 440, so windows of 4096 samples at a hop of
// 2048. Ours: tn_offline_process on each 4096-frame window at hop 2048 (one analysis per call).
// aubio: aubiopitch -B 4096 -H 2048 -r 44100, once with -p yin and once with -p yinfft; its line j
// is the window that ends at (j + 1) × 2048. Accuracy counts the windows that lie in a note's
// steady part (0.2 s after onset to 0.2 s before release): the mean absolute error in cents against
// the generated pitch over windows within 50 cents, the share of gross errors (more than 50 cents
// off), how many of those are octave errors, and the share of windows without a pitch. The
// reference of a class is the better aubio method for each figure.
//
// A "(streamed)" row shows, for comparison only, the same windows when each file streams through
// one tracker as in the tuner: one call per window starts the band-limiting filter from rest every
// time, which costs low notes accuracy that a running tracker does not lose.
//
// CPU: all inputs concatenated into one file; the CPU time of one tn_offline_process call over it
// against the child CPU time (getrusage) of one aubiopitch -p yinfft run over that file, each the
// best of five, alternating (a busy machine slows single runs). The last line is
// "pitch: ratio R (goal 1.0)", R = ours ÷ aubio yinfft; the exit status is 1 when our mean error or
// gross-error share is worse than the reference in any class.

#include "core/audio/wav_format.h"
#include "pitch_tracker.h"
#include "pitchwell.h"

#include <fluidsynth.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kWindow = 4096;
constexpr int kHop = 2048;
constexpr double kLeadSeconds = 0.3;
constexpr double kSoundSeconds = 1.2;
constexpr double kTailSeconds = 0.5;
constexpr double kSteadyMargin = 0.2;
constexpr double kGrossCents = 50.0;
constexpr int kCpuRuns = 5;

struct Note {
    double hz;
    std::size_t onset;   // sample of the file
    std::size_t release;
};

struct Input {
    std::string name;
    std::vector<float> samples; // as the WAV holds them (16-bit steps)
    std::vector<Note> notes;
};

double midiHz(int midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

std::size_t seconds(double s) { return static_cast<std::size_t>(std::lround(s * kRate)); }

// Rounds to the 16-bit steps of the WAV, so that both tools analyse exactly the same values.
float quantised(double v)
{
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
    in.samples.resize(end, 0.0f);
    for (std::size_t i = 0; i < sound.size() && onset + i < end; ++i)
        in.samples[onset + i] = quantised(sound[i]);
    in.notes.push_back({hz, onset, release});
}

// A sine, or a sawtooth made of its harmonics below 20 kHz (no aliasing), peaking at 0.5, with
// 5 ms fades.
std::vector<double> tone(double hz, bool sawtooth)
{
    const std::size_t n = seconds(kSoundSeconds);
    const std::size_t fade = seconds(0.005);
    std::vector<double> out(n, 0.0);
    const int harmonics = sawtooth ? static_cast<int>(20000.0 / hz) : 1;
    for (int k = 1; k <= harmonics; ++k) {
        const double step = 2.0 * std::numbers::pi * hz * k / kRate;
        for (std::size_t i = 0; i < n; ++i)
            out[i] += std::sin(step * static_cast<double>(i)) / k;
    }
    double peak = 0.0;
    for (double v : out)
        peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < n; ++i) {
        const double edge = std::min<double>({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        out[i] *= 0.5 / peak * edge;
    }
    return out;
}

Input tones(const std::string& name, const std::vector<double>& hz, bool sawtooth)
{
    Input in{name, {}, {}};
    for (double f : hz)
        appendNote(in, f, [&] { return tone(f, sawtooth); });
    return in;
}

Input instrument(const std::string& name, const char* soundFont, int program, int lowMidi, int highMidi)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED) {
        std::fprintf(stderr, "pitch: cannot load %s\n", soundFont);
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
            fluid_synth_write_float(synth, static_cast<int>(total - held), left.data() + held, 0, 1,
                                    right.data() + held, 0, 1);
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

// The same notes with white noise at 20 dB below each note's RMS, over the note's whole segment.
Input withNoise(const Input& clean, std::uint32_t seed)
{
    Input noisy = clean;
    noisy.name = clean.name + " +noise";
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::size_t segmentStart = 0;
    for (const Note& note : clean.notes) {
        double energy = 0.0;
        for (std::size_t i = note.onset; i < note.release; ++i)
            energy += static_cast<double>(clean.samples[i]) * clean.samples[i];
        const double sigma = std::sqrt(energy / static_cast<double>(note.release - note.onset)) / 10.0;
        const std::size_t segmentEnd = note.release + seconds(kTailSeconds);
        for (std::size_t i = segmentStart; i < segmentEnd; ++i)
            noisy.samples[i] = quantised(clean.samples[i] + sigma * gauss(rng));
        segmentStart = segmentEnd;
    }
    return noisy;
}

void writeWav(const std::filesystem::path& file, const std::vector<float>& samples)
{
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(samples[i] * 32768.0f));
    const std::vector<std::uint8_t> bytes = buildWav(kRate, 1, pcm);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "pitch: cannot write %s\n", file.c_str());
        std::exit(2);
    }
}

std::vector<std::string> aubioArgs(const std::string& method, const std::filesystem::path& file)
{
    return {"aubiopitch", "-p", method, "-B", std::to_string(kWindow), "-H", std::to_string(kHop), "-r",
            std::to_string(kRate), "-i", file.string()};
}

// Runs aubiopitch; answers its child CPU seconds, and its pitch per line into `pitches` when given.
double runAubio(const std::string& method, const std::filesystem::path& file, std::vector<double>* pitches)
{
    const std::filesystem::path output = file.string() + "." + method + ".txt";
    std::fflush(stdout); // the child must not inherit unwritten output
    const pid_t pid = fork();
    if (pid == 0) {
        const std::vector<std::string> args = aubioArgs(method, file);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen(pitches ? output.c_str() : "/dev/null", "w", stdout))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "pitch: aubiopitch -p %s failed on %s (is aubio-tools installed?)\n", method.c_str(),
                     file.c_str());
        std::exit(2);
    }
    if (pitches) {
        std::ifstream in(output);
        double time = 0.0, hz = 0.0;
        while (in >> time >> hz)
            pitches->push_back(hz);
    }
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr TnConfig kConfig{440.0, 30.0, 1200.0, 5.0, -1, 0};

// Our pitch of every window starting at k × kHop (0 when none).
std::vector<double> ours(const Input& in)
{
    std::vector<double> out;
    for (std::size_t start = 0; start + kWindow <= in.samples.size(); start += kHop) {
        TnReading r{};
        const int answer = tn_offline_process(&kConfig, in.samples.data() + start, kWindow, 1, kRate, &r);
        out.push_back(answer == 1 ? r.frequencyHz : 0.0);
    }
    return out;
}

// For comparison only: what the tuner itself shows when the whole file streams through one
// tracker, its reading after each hop (the window that starts at k × kHop once the reading's
// sequence is k + 1). Filter and history carry over from window to window here.
std::vector<double> streamed(const Input& in)
{
    pitchwell::PitchTracker tracker(kConfig);
    tracker.setSampleRate(kRate);
    std::vector<double> out;
    tracker.feed(in.samples.data(), kWindow - kHop);
    for (std::size_t at = kWindow - kHop; at + kHop <= in.samples.size(); at += kHop) {
        tracker.feed(in.samples.data() + at, kHop);
        TnReading r{};
        out.push_back(tracker.latestReading(r) ? r.frequencyHz : 0.0);
    }
    return out;
}

// aubio's line j is the window that starts at (j − 1) × kHop: realigned to start at k × kHop.
std::vector<double> realigned(const std::vector<double>& lines)
{
    return lines.size() > 1 ? std::vector<double>(lines.begin() + 1, lines.end()) : std::vector<double>{};
}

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
};

Score score(const Input& in, const std::vector<double>& pitchByWindow)
{
    Score s;
    const std::size_t margin = seconds(kSteadyMargin);
    for (const Note& note : in.notes) {
        const std::size_t from = note.onset + margin;
        const std::size_t to = note.release - margin;
        for (std::size_t k = (from + kHop - 1) / kHop; k * kHop + kWindow <= to; ++k) {
            if (k >= pitchByWindow.size())
                break;
            ++s.frames;
            const double hz = pitchByWindow[k];
            if (!(hz > 0.0)) {
                ++s.unpitched;
                continue;
            }
            const double cents = 1200.0 * std::log2(hz / note.hz);
            if (std::fabs(cents) <= kGrossCents) {
                ++s.fine;
                s.errorSum += std::fabs(cents);
                continue;
            }
            ++s.gross;
            const double octaves = std::round(cents / 1200.0);
            if (octaves != 0.0 && std::fabs(cents - 1200.0 * octaves) <= kGrossCents)
                ++s.octave;
        }
    }
    return s;
}

void printRow(const char* tool, const Score& s)
{
    std::printf("  %-14s %8d %12.3f %9.2f %14.1f %12.2f\n", tool, s.frames, s.meanError(), s.grossShare(),
                s.octaveShare(), s.unpitchedShare());
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

int main()
{
    const std::filesystem::path folder = PITCH_BENCH_DIR;
    std::filesystem::create_directories(folder);

    std::vector<Input> inputs;
    inputs.push_back(tones("sine", {41.2, 55, 82.4, 110, 196, 440, 1000}, false));
    inputs.push_back(tones("sawtooth", {82.4, 220, 440}, true));
    inputs.push_back(instrument("guitar", PITCH_BENCH_SOUNDFONT, 25, 40, 76));
    inputs.push_back(instrument("bass", PITCH_BENCH_SOUNDFONT, 33, 28, 55));
    inputs.push_back(instrument("voice", PITCH_BENCH_SOUNDFONT, 53, 48, 72));
    const std::size_t cleanCount = inputs.size();
    for (std::size_t i = 0; i < cleanCount; ++i)
        inputs.push_back(withNoise(inputs[i], 20240611u + static_cast<std::uint32_t>(i)));

    std::vector<float> all;
    bool worse = false;
    std::printf("pitch: tn_offline_process against aubiopitch (yin, yinfft); minHz 30, maxHz 1200, window 4096, hop 2048\n");
    std::printf("  %-14s %8s %12s %9s %14s %12s\n", "tool", "windows", "mean |c|", "gross %", "octave % of g",
                "no pitch %");
    for (const Input& in : inputs) {
        std::string fileName = in.name;
        std::replace(fileName.begin(), fileName.end(), ' ', '_');
        std::erase(fileName, '+');
        const std::filesystem::path file = folder / (fileName + ".wav");
        writeWav(file, in.samples);
        all.insert(all.end(), in.samples.begin(), in.samples.end());

        std::vector<double> yinLines, yinfftLines;
        runAubio("yin", file, &yinLines);
        runAubio("yinfft", file, &yinfftLines);
        const Score mine = score(in, ours(in));
        const Score stream = score(in, streamed(in));
        const Score yin = score(in, realigned(yinLines));
        const Score yinfft = score(in, realigned(yinfftLines));

        std::printf("%s (%zu notes)\n", in.name.c_str(), in.notes.size());
        printRow("pitchwell", mine);
        printRow("  (streamed)", stream);
        printRow("aubio yin", yin);
        printRow("aubio yinfft", yinfft);
        const double refMean = std::min(yin.meanError(), yinfft.meanError());
        const double refGross = std::min(yin.grossShare(), yinfft.grossShare());
        if (mine.meanError() > refMean || mine.grossShare() > refGross) {
            worse = true;
            std::printf("  worse than aubio: mean %.3f against %.3f cents, gross %.2f %% against %.2f %%\n",
                        mine.meanError(), refMean, mine.grossShare(), refGross);
        }
    }

    const std::filesystem::path allFile = folder / "all.wav";
    writeWav(allFile, all);
    double ourCpu = 1e9;
    double aubioCpu = 1e9;
    for (int run = 0; run < kCpuRuns; ++run) {
        TnReading r{};
        const double before = threadCpuSeconds();
        tn_offline_process(&kConfig, all.data(), static_cast<std::int32_t>(all.size()), 1, kRate, &r);
        ourCpu = std::min(ourCpu, threadCpuSeconds() - before);
        aubioCpu = std::min(aubioCpu, runAubio("yinfft", allFile, nullptr));
    }
    std::printf("cpu over %.1f s of audio (best of %d): pitchwell %.3f s, aubio yinfft %.3f s\n",
                static_cast<double>(all.size()) / kRate, kCpuRuns, ourCpu, aubioCpu);
    if (worse)
        std::printf("accuracy: worse than aubio in at least one class\n");
    std::printf("pitch: ratio %.2f (goal 1.0)\n", ourCpu / aubioCpu);
    return worse ? 1 : 0;
}
