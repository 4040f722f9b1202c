/*
 * Sends the groove to a studio project as separate audio layers for drums, bass and pad. The send
 * finds or creates the project, plans against its current tracks, then renders, stores and
 * attaches one stem after another, with the synthesiser standing in when the SoundFont gives no
 * answer. Layers of parts that are now off are only listed in the plan; removing them, and putting
 * them back, are separate steps that work on the outcome. The small helpers for bars, length,
 * names and lyrics follow the same rules as the send.
 */
#include "features/tools/screens/loop_send.h"

#include "core/uuid.h"
#include "data/audio_storage.h"
#include "features/tools/screens/loop_renderer.h"

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

std::vector<std::string> toStd(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

std::vector<SfSection> repeated(const std::vector<SfSection>& sections, int passes)
{
    std::vector<SfSection> out;
    for (int i = 0; i < passes; ++i)
        out.insert(out.end(), sections.begin(), sections.end());
    return out;
}

QByteArray bytesOf(const LoopWav& wav)
{
    // This constructor copies the bytes, so the result does not depend on the vector's lifetime.
    return QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
}

// A SoundFont answer, or the built-in synthesiser's render when it answered none.
QCoro::Task<LoopWav> renderWithFallback(QFuture<SfWavAnswer> sf, std::function<QFuture<LoopWav>()> fallback)
{
    SfWavAnswer answer = co_await sf;
    if (answer)
        co_return std::move(*answer);
    // The fallback is a function rather than a future so that the synthesiser starts only when it
    // is needed.
    QFuture<LoopWav> synth = fallback();
    co_return co_await synth;
}

} // namespace

int loopBarsPerPass(const LoopLabState& state)
{
    // Without any playable chord the song has 0 bars, and the length of the one-section loop
    // counts instead.
    const int song = state.songBars();
    return song >= 1 ? song : state.bars();
}

int defaultLoopPasses(const LoopLabState& state)
{
    // A song of several sections, or a pass of 16 bars or more, is long enough to be sent once; a
    // single 4-bar loop is sent as 4 passes, 16 bars.
    return state.sections.size() >= 2 || loopBarsPerPass(state) >= 16 ? 1 : 4;
}

QString loopLengthText(const LoopLabState& state, int passes)
{
    const double bpm = clampLoopBpm(state.bpm);
    // Four beats per bar: 4 passes of 4 bars at 90 bpm are 64 beats, 42.67 seconds, shown as 0:43.
    const auto seconds = static_cast<qint64>(std::llround(passes * loopBarsPerPass(state) * 4 * 60 / bpm));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Rounded to whole milliseconds per bar, 2667 at 90 bpm. The send multiplies this value for both
// lengths and offsets, so the layers share one grid.
qint64 loopBarMs(int bpm) { return std::llround(60000.0 / clampLoopBpm(bpm) * 4); }

// Bass and pad need at least one chord to play, whereas drums can go alone. An empty list makes
// the send stop before it changes any track.
QStringList loopSendRoles(const LoopLabState& state)
{
    QStringList roles;
    const bool song = state.songBars() >= 1;
    if (state.drumsOn)
        roles.append(QStringLiteral("drums"));
    if (state.bassOn && song)
        roles.append(QStringLiteral("bass"));
    if (state.padOn && song)
        roles.append(QStringLiteral("pad"));
    return roles;
}

// The names must keep the forms that isAppAuthoredLoopName accepts, because a later send uses them
// to recognise a layer's role and to decide whether it may rename the layer.
QString loopLayerName(const LoopLabState& state, const QString& role)
{
    if (role == QLatin1String("drums")) {
        if (state.sections.size() >= 2)
            return QStringLiteral("Drums · Song");
        return state.seq.size() == 1 ? QStringLiteral("Drums · ") + state.seqNames.value(0)
                                     : QStringLiteral("Drums · Groove");
    }
    if (role == QLatin1String("bass")) {
        if (state.lanes)
            return QStringLiteral("Bass · My line");
        const std::string_view label = bassStyleLabel(state.bassStyle);
        return QStringLiteral("Bass · ") + QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    }
    return QStringLiteral("Chord pad");
}

// Each section's chords become bracketed tokens, so "Am F C G" gives "[Am] [F] [C] [G]". The
// section name goes on a line above only when there are several sections, and sections without a
// playable chord are left out.
QString loopDemoLyrics(const LoopLabState& state)
{
    QStringList blocks;
    for (const LoopSection& section : state.sections) {
        const QStringList chords = parseChords(section.chords);
        if (chords.isEmpty())
            continue;
        QStringList tokens;
        for (const QString& chord : chords)
            tokens.append(QLatin1Char('[') + chord + QLatin1Char(']'));
        QString block = tokens.join(QLatin1Char(' '));
        if (state.sections.size() >= 2)
            block = QLatin1Char('[') + section.name + QStringLiteral("]\n") + block;
        blocks.append(block);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QCoro::Task<std::optional<LoopSendOutcome>> sendLoopToStudio(PerformanceController& controller,
    AudioStorage& storage, LoopRenderer& renderer, LoopSendRequest request, std::function<bool()> stillShown)
{
    // An unreadable demo list must not gain recordings nor be overwritten.
    if (!controller.loadError().isEmpty())
        throw DemosNotLoadedError(controller.loadError());
    // These references point into the request, which is passed by value and so lives in the
    // coroutine frame across all waits.
    const LoopLabState& s = request.state;
    const LoopSendOptions& o = request.options;

    ProjectPtr target = request.project;
    if (!target) {
        const QString title = s.sections.size() == 1 ? QStringLiteral("Loop Lab groove") : QStringLiteral("Loop Lab song");
        const QString lyrics = loopDemoLyrics(s);
        QCoro::Task<ProjectPtr> creating = controller.createProject(title, lyrics);
        target = co_await std::move(creating);
    }
    if (!target || !stillShown())
        co_return std::nullopt;
    const QStringList roles = loopSendRoles(s);
    if (roles.isEmpty())
        co_return std::nullopt;

    // The plan works on copies of the tracks, so it stays fixed while the project changes; live
    // layers are looked up again by id.
    QList<DemoTrack> tracks;
    for (const auto& t : target->tracks)
        tracks.append(*t);
    const LoopResendPlan plan = planLoopResend(request.loopSpec, request.loopTrackId, roles, tracks);

    if (!stillShown())
        co_return std::nullopt;
    // From the tempo on, the stems render and attach even when the page closes meanwhile.
    if (target->bpm != std::optional<qint64>(s.bpm)) {
        target->bpm = s.bpm;
        QCoro::Task<> saving = controller.saveProject(target);
        co_await std::move(saving);
    }

    const int barsPerPass = loopBarsPerPass(s);
    const int total = barsPerPass * o.passes;
    const qint64 barMs = loopBarMs(s.bpm);
    // The count-in is played by the drum stem alone, so without drums there is none and the other
    // stems are not shifted.
    const bool countIn = o.countIn && s.drumsOn;
    // A hit ending makes every stem one bar longer.
    const int hitBar = o.ending == kEndingHit ? 1 : 0;
    // The passes are written out as repeated sections, so each SoundFont song stem covers the
    // whole length in one render.
    const std::vector<SfSection> sections = repeated(s.songSections(), o.passes);
    const QString recipe = s.specJson();
    // All layers of this send get the same new group id, overwritten ones included, and that is
    // how the next send finds them together.
    const QString groupId = newUuid();
    const std::vector<std::string> chords = toStd(s.chords());

    // Stores one stem and attaches it. The arguments are taken by value because they are used
    // after waits, while everything captured is a reference into the enclosing frame, so each call
    // must be awaited before that frame ends.
    const auto add = [&](QString name, LoopWav wav, QString role, int fileBars, int offsetBars) -> QCoro::Task<> {
        QCoro::Task<QString> writing = storage.writeNew(bytesOf(wav));
        const QString fileName = co_await std::move(writing);
        // For 16 bars with count-in and hit at 90 bpm, the drums last 18 bars from 0 and the bass
        // 17 bars from 2667 ms; both end at 48006 ms.
        const qint64 durationMs = fileBars * barMs;
        const qint64 offsetMs = offsetBars * barMs;
        TrackPtr layer;
        if (plan.replace.contains(role))
            for (const auto& t : target->tracks)
                if (t->id == plan.replace.value(role).id)
                    layer = t;
        // Reached when the plan has no layer for this role, and also when the planned layer has
        // left the project in the meantime.
        if (!layer) {
            auto track = std::make_shared<DemoTrack>();
            track->name = name;
            track->fileName = fileName;
            track->durationMs = durationMs;
            track->offsetMs = offsetMs;
            track->volume = 0.85;
            track->loopSpec = recipe;
            track->loopGroupId = groupId;
            track->loopRole = role;
            QCoro::Task<> adding = controller.addTrack(target, track);
            co_await std::move(adding);
            co_return;
        }
        QCoro::Task<> replacing = controller.replaceTrackAudio(target, layer, fileName, durationMs);
        co_await std::move(replacing);
        layer->loopSpec = recipe;
        layer->loopGroupId = groupId;
        layer->loopRole = role;
        // A name the user has chosen is kept; only a name of the hand-off's own form is updated.
        if (isAppAuthoredLoopName(layer->name, role))
            layer->name = name;
        // Trims and fades were set for the old audio and may not fit the new length.
        clampTrackShapeToDuration(*layer, durationMs);
        QCoro::Task<> placing = controller.setTrackOffset(layer, offsetMs);
        co_await std::move(placing);
    };

    if (s.drumsOn) {
        QFuture<SfWavAnswer> sf;
        // A groove without chords has no song sections; its drum bars are then rendered over the
        // plain bar total.
        if (!sections.empty()) {
            SfSongDrumStemArgs args;
            args.bpm = s.bpm;
            args.drumKit = s.kit;
            args.ending = o.ending;
            args.introBars = countIn ? 1 : 0;
            args.sections = sections;
            args.drumBars = s.seq;
            args.swing = s.swing;
            sf = renderer.sfSongDrumStem(args);
        } else {
            sf = renderer.sfDrumStem(total, s.bpm, s.seq, s.swing,
                SfDrumStemOptions{s.kit, o.ending, countIn ? 1 : 0});
        }
        // The synthesiser job is complete before the wait and captured by value, so the fallback
        // can start at any later moment.
        const DrumLoopJob job{0, s.bpm, total, s.seq, s.swing, countIn ? 1 : 0, o.ending};
        QCoro::Task<LoopWav> rendering = renderWithFallback(sf, [&renderer, job] { return renderer.drumLoop(job); });
        LoopWav wav = co_await std::move(rendering);
        QCoro::Task<> adding = add(loopLayerName(s, QStringLiteral("drums")), std::move(wav), QStringLiteral("drums"),
            total + (countIn ? 1 : 0) + hitBar, 0);
        co_await std::move(adding);
    }
    // The fallback line uses the chord line's chords over the total bars, not the song sections
    // that the SoundFont stem plays.
    const BassLineJob lineJob{chords, s.bpm, total, static_cast<int>(s.bassStyle), s.lanes, o.ending};
    if (s.bassOn && !sections.empty()) {
        SfSongBassStemArgs args;
        args.bpm = s.bpm;
        args.ending = o.ending;
        args.lanes = s.lanes;
        args.program = s.bassProg;
        args.sections = sections;
        args.style = s.bassStyle;
        QFuture<SfWavAnswer> sf = renderer.sfSongBassStem(args);
        QCoro::Task<LoopWav> rendering =
            renderWithFallback(sf, [&renderer, lineJob] { return renderer.bassLine(lineJob); });
        LoopWav wav = co_await std::move(rendering);
        QCoro::Task<> adding = add(loopLayerName(s, QStringLiteral("bass")), std::move(wav), QStringLiteral("bass"),
            total + hitBar, countIn ? 1 : 0);
        co_await std::move(adding);
    }
    if (s.padOn && !sections.empty()) {
        SfSongPadStemArgs args;
        args.bpm = s.bpm;
        args.ending = o.ending;
        args.program = s.padProg;
        args.sections = sections;
        // The pad takes the bass job's chords, tempo, length and ending, but not its style or the
        // custom bass lanes.
        BassLineJob padJob = lineJob;
        padJob.style = 0;
        padJob.lanes.reset();
        QFuture<SfWavAnswer> sf = renderer.sfSongPadStem(args);
        QCoro::Task<LoopWav> rendering =
            renderWithFallback(sf, [&renderer, padJob] { return renderer.chordPad(padJob); });
        LoopWav wav = co_await std::move(rendering);
        QCoro::Task<> adding = add(QStringLiteral("Chord pad"), std::move(wav), QStringLiteral("pad"), total + hitBar,
            countIn ? 1 : 0);
        co_await std::move(adding);
    }
    co_return LoopSendOutcome{target, plan, roles};
}

QCoro::Task<QList<RemovedLoopLayer>> removeLoopLayers(PerformanceController& controller, ProjectPtr target,
    LoopResendPlan plan)
{
    QList<RemovedLoopLayer> removed;
    for (const DemoTrack& gone : plan.removeTracks) {
        TrackPtr held;
        // The plan holds copies, so the live track is found by id. A layer that is already gone is
        // skipped and does not appear in the result.
        for (const auto& t : target->tracks)
            if (t->id == gone.id)
                held = t;
        if (!held)
            continue;
        QCoro::Task<int> deleting = controller.deleteTrack(target, held);
        const int index = co_await std::move(deleting);
        removed.append(RemovedLoopLayer{held, index});
    }
    co_return removed;
}

QCoro::Task<> restoreLoopLayers(PerformanceController& controller, ProjectPtr target, QList<RemovedLoopLayer> removed)
{
    // Restoring runs backwards because each index was recorded after the earlier deletions. If B
    // and then C leave A B C D, both have index 1; putting back C first and then B gives the old
    // order.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        // Without recipe, group and role, a restored layer is no longer counted as part of the
        // loop, so a later send from another layer leaves it alone.
        it->track->loopSpec.reset();
        it->track->loopGroupId.reset();
        it->track->loopRole.reset();
        QCoro::Task<> restoring = controller.restoreTrack(target, it->track, it->index);
        co_await std::move(restoring);
    }
}

QString loopRemovalMessage(const QList<RemovedLoopLayer>& removed)
{
    if (removed.size() == 1)
        return QStringLiteral("“") + removed.front().track->name + QStringLiteral("” removed — that part is off now");
    return QString::number(removed.size()) + QStringLiteral(" loop layers removed — those parts are off");
}
