#pragma once

// Sending a Loop Lab groove to a demo project: drums, bass and pad stems rendered one after
// another, stored as recordings and attached as layers that remember their loop, overwriting the
// layers of an earlier send of the same loop as the re-send planner decides.

#include "features/practice/projects/performance_controller.h"
#include "features/tools/screens/loop_lab_state.h"
#include "features/tools/screens/loop_resend_plan.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AudioStorage;
class LoopRenderer;

struct LoopSendOptions {
    int passes = 4; // 1, 2, 4 or 8
    bool countIn = true;
    int ending = kEndingHit; // 0 stop, 1 final hit, 2 fade
};

// What one send works from: the groove as it was when the destination was chosen.
struct LoopSendRequest {
    LoopLabState state;
    std::optional<QString> loopSpec{};    // the recipe the Loop Lab was opened with
    std::optional<QString> loopTrackId{}; // the layer it was opened from
    LoopSendOptions options{};
    ProjectPtr project{}; // none: a new demo
};

struct LoopSendOutcome {
    ProjectPtr target;
    LoopResendPlan plan;
    QStringList roles;
};

// Bars of one pass: the song's, or the one-section loop's when no section has a chord.
int loopBarsPerPass(const LoopLabState& state);
int defaultLoopPasses(const LoopLabState& state);
// "m:ss" of that many passes.
QString loopLengthText(const LoopLabState& state, int passes);
qint64 loopBarMs(int bpm);
// The roles the groove sends, in order.
QStringList loopSendRoles(const LoopLabState& state);
QString loopLayerName(const LoopLabState& state, const QString& role);
// The lyrics of a new demo: each section's chords as inline chords, headed by its name when
// there are several.
QString loopDemoLyrics(const LoopLabState& state);

// A layer a send took away, with the index it had.
struct RemovedLoopLayer {
    TrackPtr track;
    int index = 0;
};

// Deletes the plan's unwanted layers in order.
QCoro::Task<QList<RemovedLoopLayer>> removeLoopLayers(PerformanceController& controller, ProjectPtr target,
    LoopResendPlan plan);
// Puts them back in reverse order as ordinary layers, no longer part of the loop.
QCoro::Task<> restoreLoopLayers(PerformanceController& controller, ProjectPtr target, QList<RemovedLoopLayer> removed);
// "“Chord pad” removed — that part is off now", or the count for several.
QString loopRemovalMessage(const QList<RemovedLoopLayer>& removed);

// Runs the send up to the attached layers. stillShown tells whether the page is still there; the
// send ends early (answering none) where the page's closing ends it. Throws what the storage, the
// controller or a render throws; a controller whose demos did not load refuses before anything
// is written.
QCoro::Task<std::optional<LoopSendOutcome>> sendLoopToStudio(PerformanceController& controller,
    AudioStorage& storage, LoopRenderer& renderer, LoopSendRequest request, std::function<bool()> stillShown);
