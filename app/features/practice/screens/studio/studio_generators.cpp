/*
 * Makes drum and bass layers and opens existing loops for editing. addDrumLoop and addBassLine
 * follow one path: stop the mixer, ask in a sheet, settle the number of bars, try the renderSf…
 * renderer, fall back to a second generator if no audio came, and pass the WAV bytes to
 * addGeneratedTrack, which stores them and adds the layer to the project. They share the
 * DemoStudioState and test after waiting that it still exists and is shown. editLoopInLab also
 * stops the mixer, but hands over to a pushed page and rebuilds the studio when that closes.
 */
#include "features/practice/screens/studio/studio_generators.h"

#include "core/async.h"
#include "data/audio_storage.h"
#include "features/practice/dsp/instrument_synth.h"
#include "features/practice/jobs/chord_progression.h"
#include "features/practice/jobs/instrument_jobs.h"
#include "features/practice/jobs/loop_sf_renders.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/generator_sheets.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_layer_operations.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Takes the length from the view, since a string_view need not end in a null character.
QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Does nothing without a mixer. Callers await it and then test the state again, because the studio
// may close while the mixer stops.
QCoro::Task<> stopMixer(DemoStudioState& s)
{
    if (s.m_mixer) {
        QCoro::Task<> stopping = s.m_mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
}

} // namespace

int StudioGenerators::autoBars(qint64 length, int bpm, int beatsPerBar)
{
    // An empty demo has no length to fill, so it gets a fixed 8 bars.
    if (length <= 0)
        return 8;
    const double bar = 60000.0 / bpm * beatsPerBar;
    // Rounds up so that the loop covers the whole demo. At 120 bpm with 4 beats a bar lasts 2000
    // ms: 61000 ms are 30.5 bars and give 31, while 3000 ms are 2 after rounding and are raised to
    // 4. The upper limit of 64 bars is 128 seconds at that tempo, so longer demos get a layer
    // shorter than themselves.
    return int(std::clamp<long long>((long long)std::ceil(double(length) / bar), 4, 64));
}

// Order and repeats are kept, because the list is played as a progression: "Am, F  Am" gives three
// chords. Parts without a readable root are dropped silently, and the result may be empty.
QStringList StudioGenerators::playableChords(const QString& input)
{
    QStringList chords;
    for (const QString& part : input.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        const QString chord = part.trimmed();
        if (!chord.isEmpty() && bassRootPitchClass(chord.toStdString()))
            chords << chord;
    }
    return chords;
}

QCoro::Task<> StudioGenerators::addDrumLoop()
{
    DemoStudioState& s = m_state;
    QPointer<DemoStudioState> state(&s);
    QCoro::Task<> stopping = stopMixer(s);
    co_await std::move(stopping);
    if (!state || !s.stillShown())
        co_return;
    // Read once, so the sheet, the bar count and the rendering all use the same tempo even if the
    // demo's changes meanwhile.
    const int bpm = s.tempo();
    QCoro::Task<std::optional<DrumChoice>> asking = showDrumSheet(s.view(), bpm);
    const std::optional<DrumChoice> choice = co_await std::move(asking);
    if (!choice || !state || !s.stillShown())
        co_return;
    // A count of zero or less in the choice means automatic length, worked out with the beats of
    // the chosen style.
    const int bars = choice->bars > 0 ? choice->bars : autoBars(s.demoLength(), bpm, beatsPerBar(choice->style));
    std::vector<std::uint8_t> wav;
    // Waltz has no rendering on this path; it leaves the bytes empty and so goes to the generator
    // below.
    if (choice->style != DrumStyle::waltz) {
        QFuture<SfWavAnswer> rendering = renderSfDrumStem(bars, bpm, {drumBarFor(choice->style)},
            choice->style == DrumStyle::shuffle ? 1.0 : 0.0);
        const SfWavAnswer answer = co_await rendering;
        if (answer)
            wav = *answer;
    }
    // Empty bytes are the one sign that the second generator is needed: for waltz, for a render
    // without an answer and for an answer without data.
    if (wav.empty()) {
        DrumLoopJob job;
        job.style = int(choice->style);
        job.bpm = bpm;
        job.bars = bars;
        QFuture<std::vector<std::uint8_t>> rendering = startDrumLoop(job);
        wav = co_await rendering;
    }
    // Rendering takes time; if the studio was left meanwhile, the bytes are dropped and no layer
    // is added.
    if (!state || !s.stillShown())
        co_return;
    QCoro::Task<> adding = addGeneratedTrack(QStringLiteral("Drums · ") + text(drumStyleLabel(choice->style)), std::move(wav));
    co_await std::move(adding);
}

QCoro::Task<> StudioGenerators::addBassLine()
{
    DemoStudioState& s = m_state;
    QPointer<DemoStudioState> state(&s);
    QCoro::Task<> stopping = stopMixer(s);
    co_await std::move(stopping);
    if (!state || !s.stillShown())
        co_return;
    const int bpm = s.tempo();
    // Chords found in the lyrics are offered to the sheet as a space-separated line. What the
    // sheet returns is used, not this line.
    const QString found = chordProgressionOf(s.project()->lyrics).join(QLatin1Char(' '));
    QCoro::Task<std::optional<BassChoice>> asking = showBassSheet(s.view(), bpm, found);
    const std::optional<BassChoice> choice = co_await std::move(asking);
    if (!choice || !state || !s.stillShown())
        co_return;
    const QStringList chords = playableChords(choice->chords);
    // Stops before any rendering, so both generators below receive at least one chord.
    if (chords.isEmpty()) {
        s.showMessage(QStringLiteral("No playable chords — try something like: Am F C G"));
        co_return;
    }
    std::vector<std::string> list;
    for (const QString& c : chords)
        list.push_back(c.toStdString());
    // Automatic length counts four beats to the bar for every bass style.
    const int bars = choice->bars > 0 ? choice->bars : autoBars(s.demoLength(), bpm, 4);
    std::vector<std::uint8_t> wav;
    QFuture<SfWavAnswer> rendering = renderSfBassStem(bars, bpm, list, choice->style);
    const SfWavAnswer answer = co_await rendering;
    if (answer)
        wav = *answer;
    // Same fallback as for the drums, though no bass style skips the first renderer.
    if (wav.empty()) {
        BassLineJob job;
        job.chords = list;
        job.bpm = bpm;
        job.bars = bars;
        job.style = int(choice->style);
        QFuture<std::vector<std::uint8_t>> synth = startBassLine(job);
        wav = co_await synth;
    }
    if (!state || !s.stillShown())
        co_return;
    QCoro::Task<> adding = addGeneratedTrack(QStringLiteral("Bass · ") + text(bassStyleLabel(choice->style)), std::move(wav));
    co_await std::move(adding);
}

// The audio is written first and the layer added last, so the project doesn't get a layer whose
// file is not written yet. Name and bytes are taken by value, which keeps them in the coroutine's
// own frame across the waits.
QCoro::Task<> StudioGenerators::addGeneratedTrack(QString name, std::vector<std::uint8_t> wav)
{
    DemoStudioState& s = m_state;
    QPointer<DemoStudioState> state(&s);
    // Storage, controller and project are fetched before the first wait. The layer therefore goes
    // to the project that was open at the start, also when the studio closes during the write;
    // only the message at the end depends on the state.
    AudioStorage& storage = s.storage();
    PerformanceController& controller = s.performances();
    const ProjectPtr project = s.project();
    QCoro::Task<QString> writing = storage.writeNew(QByteArray(reinterpret_cast<const char*>(wav.data()), qsizetype(wav.size())));
    const QString fileName = co_await std::move(writing);
    QCoro::Task<QString> resolving = storage.resolve(fileName);
    const QString path = co_await std::move(resolving);
    auto layer = std::make_shared<DemoTrack>();
    layer->name = name;
    layer->fileName = fileName;
    // Measured from the stored file; a file whose duration can't be read gives a length of 0.
    layer->durationMs = StudioLayerOperations::wavDurationMs(path).value_or(0);
    layer->volume = 0.85;
    QCoro::Task<> adding = controller.addTrack(project, layer);
    co_await std::move(adding);
    if (state)
        s.showMessage(QStringLiteral("“") + name + QStringLiteral("” added — hit Play, or record over it."));
}

// Only layers with a loop spec can be opened, and not while the studio is busy. Without a lab
// route, a navigator or a page it ends quietly, with the mixer already stopped.
QCoro::Task<> StudioGenerators::editLoopInLab(TrackPtr track)
{
    DemoStudioState& s = m_state;
    if (!track->loopSpec || s.busy())
        co_return;
    QPointer<DemoStudioState> state(&s);
    QCoro::Task<> stopping = stopMixer(s);
    co_await std::move(stopping);
    if (!state || !s.stillShown())
        co_return;
    const AppRoutes& routes = s.scope().routes();
    Navigator* navigator = Navigator::of(s.view());
    if (!routes.loopLab || !navigator)
        co_return;
    LoopLabInputs inputs;
    inputs.loopSpec = track->loopSpec;
    // Track and project ids go along with the spec, so the page is told which layer the loop
    // belongs to.
    inputs.loopTrackId = track->id;
    inputs.projectId = s.project()->id;
    QWidget* page = routes.loopLab(inputs);
    if (!page)
        co_return;
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("loopLab"));
    // Resumes when the page is closed. Its result is not read; the rebuild draws the studio from
    // the project as it then stands.
    co_await std::move(pushed);
    if (state && s.stillShown())
        s.rebuild();
}
