#pragma once

// Which layers of a project a loop send overwrites, adds and removes, matched by loop group, recipe
// text, stated role or hand-off name. Pure: no screen state, nothing saved.

#include "models/demo_track.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct LoopResendPlan {
    QMap<QString, DemoTrack> replace{}; // role → layer to overwrite
    QStringList addRoles{};
    QList<DemoTrack> removeTracks{};

    bool isEdit() const { return !replace.isEmpty() || !removeTracks.isEmpty(); }
    int netTrackChange() const { return static_cast<int>(addRoles.size() - removeTracks.size()); }
};

// "drums", "bass", "pad": the order roles are always taken in.
const QStringList& loopRoles();

LoopResendPlan planLoopResend(const std::optional<QString>& recipe, const std::optional<QString>& anchorTrackId,
    const QStringList& roles, const QList<DemoTrack>& tracks);
// The roles a recipe switches on; a recipe that does not read keeps the flags read so far.
QStringList rolesFromSpec(const std::optional<QString>& recipe);
std::optional<QString> statedRole(const DemoTrack& track);
// Whether the name is one the hand-off itself gives a layer of that role.
bool isAppAuthoredLoopName(const QString& name, const QString& role);
// Fits the trims and fades into a new audio length.
void clampTrackShapeToDuration(DemoTrack& track, qint64 durationMs);
