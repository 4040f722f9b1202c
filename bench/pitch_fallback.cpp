// The fallback tuner engine against aubio's yin on the same inputs, in one run.
//
// Inputs: those of bench/pitch (pitch_inputs.cpp). Ours: each file as 1024-sample float blocks
// into a FakeMicrophoneRecording under a real FallbackTunerEngine configured with the Guitar range
// (55–1200 Hz: frames of 2048, hop 1024), or with the Bass range (26–500 Hz: 4096, 2048) for the
// bass class and the 41.2 Hz sine; one reading per frame, reading k covering samples
// (k − 1)·hop … (k − 1)·hop + frameSize. Reference: aubiopitch -p yin -r 44100 with the same -B and
// -H per setting (yinfft printed for information), its windows realigned as bench/pitch does.
// Per class over each note's steady part: mean |cents| within 50 cents, gross-error share, octave
// share of gross, no-pitch share.
//
// CPU: all inputs concatenated into one file in the Guitar range; the thread CPU of ours against
// aubio yin's child CPU, each the best of five, printed (aim ≤ 2.0). The last line is
// "pitch-fallback: ratio R (goal 1.0)", R = our pooled mean |cents| ÷ aubio yin's over the same
// windows; the exit status is 1 when our gross-error share is above yin's in any class.

#include "pitch_inputs.h"

#include "core/clock.h"
#include "core/preferences.h"
#include "features/tuner/fallback_tuner_engine.h"
#include "platform/fakes/fake_microphone_recording.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace pitchbench;

namespace {

constexpr int kBlock = 1024;
constexpr int kCpuRuns = 5;

struct Setting {
    const char* name;
    double minHz;
    double maxHz;
    Framing framing;
};

constexpr Setting kGuitar{"guitar range", 55, 1200, {2048, 1024}};
constexpr Setting kBass{"bass range", 26, 500, {4096, 2048}};

const Setting& settingFor(const Input& in, const Note& note)
{
    return in.name.starts_with("bass") || note.hz < 50 ? kBass : kGuitar;
}

// The frequency of every reading, in order: entry k − 1 is the window that starts at (k − 1)·hop.
std::vector<double> ours(const std::vector<float>& samples, const Setting& setting)
{
    InMemoryPreferences preferences;
    auto capture = std::make_shared<FakeMicrophoneRecording>();
    capture->setDevices({{QStringLiteral("bench"), true, 0}});
    FallbackTunerEngine engine(capture, preferences);
    std::vector<double> out;
    QObject::connect(&engine, &TunerAudioEngine::readings, [&](const TunerReadingData& r) { out.push_back(r.frequencyHz); });
    await(engine.start({440.0, setting.minHz, setting.maxHz, 5.0, -1}));
    QByteArray bytes(kBlock * qsizetype(sizeof(float)), Qt::Uninitialized);
    for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        for (int i = 0; i < kBlock; ++i)
            qToLittleEndian<float>(samples[at + i], bytes.data() + i * sizeof(float));
        capture->deliver(bytes);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return out;
}

// The notes of in that one setting analyses.
Input notesOf(const Input& in, const Setting& setting)
{
    Input part{in.name, in.samples, {}};
    for (const Note& note : in.notes)
        if (&settingFor(in, note) == &setting)
            part.notes.push_back(note);
    return part;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The service's per-frame debug lines are still formatted, but not written out.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    // Teardowns wait on the clock; nothing here needs them to end.
    ManualClock clock(LocalDateTime::fromFields({2026, 1, 1, 12, 0, 0}).value());
    Clock::setInstance(&clock);

    const std::filesystem::path folder = PITCH_BENCH_DIR;
    std::filesystem::create_directories(folder);
    const std::vector<Input> inputs = standardInputs(PITCH_BENCH_SOUNDFONT);

    std::printf("pitch-fallback: FallbackTunerEngine against aubiopitch -p yin (yinfft for information); "
                "guitar range 55-1200 Hz (2048/1024), bass range 26-500 Hz (4096/2048)\n");
    printHeader();
    Score pooledOurs, pooledYin;
    bool grossWorse = false;
    std::vector<float> all;
    for (const Input& in : inputs) {
        const std::filesystem::path file = fileFor(folder, in);
        writeWav(file, in.samples);
        all.insert(all.end(), in.samples.begin(), in.samples.end());

        Score mine, yin, yinfft;
        for (const Setting* setting : {&kGuitar, &kBass}) {
            const Input part = notesOf(in, *setting);
            if (part.notes.empty())
                continue;
            std::vector<double> yinLines, yinfftLines;
            runAubio("yin", file, setting->framing, &yinLines);
            runAubio("yinfft", file, setting->framing, &yinfftLines);
            mine.add(score(part, ours(in.samples, *setting), setting->framing));
            yin.add(score(part, realigned(yinLines), setting->framing));
            yinfft.add(score(part, realigned(yinfftLines), setting->framing));
        }
        std::printf("%s (%zu notes)\n", in.name.c_str(), in.notes.size());
        printRow("fallback", mine);
        printRow("aubio yin", yin);
        printRow("aubio yinfft", yinfft);
        pooledOurs.add(mine);
        pooledYin.add(yin);
        if (mine.grossShare() > yin.grossShare()) {
            grossWorse = true;
            std::printf("  more gross errors than aubio yin: %.2f %% against %.2f %%\n", mine.grossShare(), yin.grossShare());
        }
    }

    const std::filesystem::path allFile = folder / "all.wav";
    writeWav(allFile, all);
    double ourCpu = 1e9;
    double yinCpu = 1e9;
    for (int run = 0; run < kCpuRuns; ++run) {
        const double before = threadCpuSeconds();
        ours(all, kGuitar);
        ourCpu = std::min(ourCpu, threadCpuSeconds() - before);
        yinCpu = std::min(yinCpu, runAubio("yin", allFile, kGuitar.framing, nullptr));
    }
    std::printf("pooled mean |cents|: fallback %.3f, aubio yin %.3f over %d and %d windows\n", pooledOurs.meanError(),
                pooledYin.meanError(), pooledOurs.frames, pooledYin.frames);
    std::printf("cpu over %.1f s of audio, guitar range (best of %d): fallback %.3f s, aubio yin %.3f s, ratio %.2f (aim 2.0)\n",
                static_cast<double>(all.size()) / kRate, kCpuRuns, ourCpu, yinCpu, ourCpu / yinCpu);
    if (grossWorse)
        std::printf("accuracy: more gross errors than aubio yin in at least one class\n");
    std::printf("pitch-fallback: ratio %.2f (goal 1.0)\n", pooledOurs.meanError() / pooledYin.meanError());
    Clock::setInstance(nullptr);
    return grossWorse ? 1 : 0;
}
