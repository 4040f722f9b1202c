// The Loop Lab and the jam pad against the fluidsynth command line on the same notes, in one run.
// (a) the SoundFont song preview of a 3-section, 18-bar song at 104 BPM with the "Funk" sounds, from
// the state to the WAV bytes; (b) the three stems of a 128-bar song, one after another as the send
// renders them; (c) the jam pad's built-in render of its largest loop (40 BPM, 7/4, 4 bars per
// chord, 8 chordSlots, every beat: 14,817,600 samples). Each side runs as a fresh process that loads
// the bank; the reference renders the same notes as MIDI with
//   fluidsynth -ni -R 0 -C 0 -r 44100 -g 1.0 -F out.wav TimGM6mb.sf2 same.mid
// Best of three wall times each. Also printed: the peak memory of (c) and the warm change-to-WAV
// time of a 4-bar preview. The last line is "loop-lab: ratio R (goal 1.2)", R the largest ratio.

#include "core/audio/wav_format.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/practice/dsp/loop_sf.h"
#include "features/tools/screens/jam_pad_renders.h"
#include "features/tools/screens/loop_lab_state.h"
#include "features/tools/screens/loop_vibes.h"
#include "sf_midi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int kRuns = 3;

LoopLabState funkSong(int repeatsOfChorus)
{
    LoopLabState s;
    applyVibe(s, *std::find_if(loopVibes().begin(), loopVibes().end(),
                     [](const LoopVibe& v) { return v.name == QLatin1String("Funk"); }));
    s.sections = {LoopSection{QStringLiteral("Verse"), QStringLiteral("Am Am Dm G"), 2},
        LoopSection{QStringLiteral("Chorus"), QStringLiteral("C G Am F"), repeatsOfChorus},
        LoopSection{QStringLiteral("Outro"), QStringLiteral("Dm G"), 1}};
    return s;
}

SfSongPreviewArgs previewArgs(const LoopLabState& s)
{
    SfSongPreviewArgs a;
    a.lanes = s.lanes;
    a.bassProgram = s.bassProg;
    a.style = s.bassStyle;
    a.bpm = s.bpm;
    a.drumKit = s.kit;
    a.drumBars = s.seq;
    a.bassVol = s.bassVol;
    a.drumVol = s.drumVol;
    a.padVol = s.padVol;
    a.swing = s.swing;
    a.padProgram = s.padProg;
    a.sections = s.songSections();
    return a;
}

// The three stems of a 128-bar song: the 18-bar song repeated, as the send repeats its passes.
std::vector<SfRenderPlan> stemPlans()
{
    const LoopLabState s = funkSong(2);
    std::vector<SfSection> sections;
    int bars = 0;
    while (bars + s.songBars() <= 128) {
        for (const SfSection& section : s.songSections())
            sections.push_back(section);
        bars += s.songBars();
    }
    sections.push_back(SfSection{{"Am", "Am"}, 1}); // 126 + 2 = 128 bars
    SfSongDrumStemArgs drums{s.bpm, s.kit, kEndingHit, 1, sections, s.seq, s.swing};
    SfSongBassStemArgs bass{s.bpm, kEndingHit, s.lanes, s.bassProg, sections, s.bassStyle};
    SfSongPadStemArgs pad{s.bpm, kEndingHit, s.padProg, sections};
    return {*planSfSongDrumStem(drums), *planSfSongBassStem(bass), *planSfSongPadStem(pad)};
}

JamLoopPlan worstJamLoop()
{
    QList<JamSlot> chordSlots;
    for (int i = 0; i < 8; ++i)
        chordSlots.append(JamSlot{i, i % 6});
    return jamLoopPlan(QStringLiteral("C"), chordSlots, 40.0, 7, 4, JamStrum::every);
}

bool write(const QString& path, const std::vector<std::uint8_t>& wav)
{
    std::ofstream f(path.toStdString(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    return bool(f);
}

std::vector<std::uint8_t> renderPlan(SoundFontEngine& engine, const SfRenderPlan& plan)
{
    const auto samples = engine.render(plan.job).result();
    if (!samples)
        return {};
    return sfPlanWav(plan, *samples);
}

// The child: one fresh process per case.
int renderOnce(const QString& bank, const QString& which, const QString& out)
{
    if (which == QLatin1String("c")) {
        const auto wav = renderJamLoop(worstJamLoop());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld\n", usage.ru_maxrss);
        return write(out, wav) ? 0 : 1;
    }
    SoundFontEngine engine(bank);
    if (!engine.ensureStarted().result())
        return 1;
    if (which == QLatin1String("a")) {
        const auto plan = planSfSongPreview(previewArgs(funkSong(2)));
        const auto wav = plan ? renderPlan(engine, *plan) : std::vector<std::uint8_t>{};
        return !wav.empty() && write(out, wav) ? 0 : 1;
    }
    if (which == QLatin1String("b")) {
        int n = 0;
        for (const SfRenderPlan& plan : stemPlans()) {
            const auto wav = renderPlan(engine, plan);
            if (wav.empty() || !write(out + QString::number(n++), wav))
                return 1;
        }
        return 0;
    }
    if (which == QLatin1String("warm")) {
        // The engine is up; a change of tempo renders a 4-bar preview again.
        LoopLabState s;
        s.addFirstPresetBar();
        renderPlan(engine, *planSfSongPreview(previewArgs(s)));
        s.bpm = 96;
        QElapsedTimer t;
        t.start();
        const auto wav = renderPlan(engine, *planSfSongPreview(previewArgs(s)));
        std::printf("%lld\n", static_cast<long long>(t.nsecsElapsed() / 1000));
        return wav.empty() ? 1 : 0;
    }
    return 2;
}

qint64 timeProcess(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForFinished(900'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "loop-lab: %s %s failed: %s\n", qPrintable(program), qPrintable(args.join(u' ')),
            p.readAllStandardError().constData());
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return clock.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString bank = QStringLiteral(MELVARRA_SOUNDFONT_FILE);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--render"))
        return renderOnce(bank, args[2], args[3]);

    const QString cli = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
    if (cli.isEmpty()) {
        std::fprintf(stderr, "loop-lab: the fluidsynth command line is missing (tools/setup installs it)\n");
        return 2;
    }
    QTemporaryDir dir;
    const auto midi = [&](const QString& name, const SfRenderJob& job) {
        const QString path = dir.filePath(name);
        const std::string bytes = midiOf(job);
        std::ofstream f(path.toStdString(), std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    };
    const auto plan = planSfSongPreview(previewArgs(funkSong(2)));
    const QStringList refA{midi(QStringLiteral("a.mid"), plan->job)};
    QStringList refB;
    int n = 0;
    for (const SfRenderPlan& stem : stemPlans())
        refB.append(midi(QStringLiteral("b%1.mid").arg(n++), stem.job));
    const QStringList refC{midi(QStringLiteral("c.mid"), jamSfRenderJob(worstJamLoop()))};
    const auto fluid = [&](const QString& mid) {
        return timeProcess(cli, {QStringLiteral("-ni"), QStringLiteral("-R"), QStringLiteral("0"), QStringLiteral("-C"),
                                    QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-g"), QStringLiteral("1.0"), QStringLiteral("-F"),
                                    dir.filePath(QStringLiteral("ref.wav")), bank, mid});
    };

    double worst = 0;
    QString peakKb;
    const struct {
        const char* name;
        QString which;
        QStringList refs;
    } cases[] = {{"(a) song preview", QStringLiteral("a"), refA}, {"(b) three stems", QStringLiteral("b"), refB},
        {"(c) jam pad built-in", QStringLiteral("c"), refC}};
    for (const auto& c : cases) {
        qint64 ours = -1, ref = -1;
        for (int run = 0; run < kRuns; ++run) {
            QString out;
            const qint64 o = timeProcess(app.applicationFilePath(),
                {QStringLiteral("--render"), c.which, dir.filePath(QStringLiteral("ours.wav"))}, &out);
            qint64 r = 0;
            for (const QString& mid : c.refs) {
                const qint64 one = fluid(mid);
                r = one < 0 || r < 0 ? -1 : r + one;
            }
            if (o < 0 || r < 0)
                return 1;
            ours = ours < 0 ? o : std::min(ours, o);
            ref = ref < 0 ? r : std::min(ref, r);
            if (c.which == QLatin1String("c"))
                peakKb = out;
        }
        const double ratio = double(ours) / double(std::max<qint64>(ref, 1));
        worst = std::max(worst, ratio);
        std::printf("loop-lab: %s ours %lld ms, fluidsynth %lld ms, ratio %.2f\n", c.name, (long long)ours,
            (long long)ref, ratio);
    }
    QString warmUs;
    if (timeProcess(app.applicationFilePath(), {QStringLiteral("--render"), QStringLiteral("warm"), QString()}, &warmUs) < 0)
        return 1;
    std::printf("loop-lab: (c) peak memory %s kB; warm 4-bar preview change to WAV %.1f ms\n", qPrintable(peakKb),
        warmUs.toDouble() / 1000.0);
    std::printf("loop-lab: ratio %.2f (goal 1.2)\n", worst);
    return 0;
}
