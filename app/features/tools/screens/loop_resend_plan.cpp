/*
 * Decides what a repeated loop send does to the layers already in a project. Starting from the
 * anchor track, it gathers the layers that belong to the same loop, gives each a role, and picks
 * one layer per role. Comparing those picks with the wanted roles yields the layers to overwrite,
 * to add and to remove. A separate helper fits trims and fades to new audio.
 */
#include "features/tools/screens/loop_resend_plan.h"

#include "core/json_read.h"

#include <algorithm>
#include <cstdlib>

const QStringList& loopRoles()
{
    static const QStringList roles{QStringLiteral("drums"), QStringLiteral("bass"), QStringLiteral("pad")};
    return roles;
}

QStringList rolesFromSpec(const std::optional<QString>& recipe)
{
    // All roles start switched on, and a missing or null key leaves its role on. A value of
    // another kind ends the reading: drumsOn false, bassOn 1, padOn false gives bass and pad,
    // because padOn is not reached.
    bool on[3] = {true, true, true};
    if (recipe && !recipe->isEmpty()) {
        const std::optional<Json> json = jsonread::tryParse(recipe->toStdString());
        if (json && json->is_object()) {
            const char* keys[3] = {"drumsOn", "bassOn", "padOn"};
            for (int i = 0; i < 3; ++i) {
                const auto it = json->find(keys[i]);
                if (it == json->end() || it->is_null())
                    continue;
                if (!it->is_boolean())
                    break;
                on[i] = it->get<bool>();
            }
        }
    }
    QStringList out;
    for (int i = 0; i < 3; ++i)
        if (on[i])
            out.append(loopRoles()[i]);
    return out;
}

bool isAppAuthoredLoopName(const QString& name, const QString& role)
{
    const QString n = name.trimmed();
    if (role == QLatin1String("drums"))
        return n == QLatin1String("Drums") || n.startsWith(QStringLiteral("Drums · "));
    if (role == QLatin1String("bass"))
        return n == QLatin1String("Bass") || n.startsWith(QStringLiteral("Bass · "));
    if (role == QLatin1String("pad"))
        return n == QLatin1String("Chord pad");
    return false;
}

std::optional<QString> statedRole(const DemoTrack& track)
{
    // An unknown stored role is ignored and the name is tried instead.
    if (track.loopRole && loopRoles().contains(*track.loopRole))
        return track.loopRole;
    for (const QString& role : loopRoles())
        if (isAppAuthoredLoopName(track.name, role))
            return role;
    return std::nullopt;
}

LoopResendPlan planLoopResend(const std::optional<QString>& recipeIn, const std::optional<QString>& anchorTrackId,
    const QStringList& roles, const QList<DemoTrack>& tracks)
{
    // Walking the fixed role list puts the wanted roles in order and drops duplicates and unknown
    // names.
    QStringList wanted;
    for (const QString& role : loopRoles())
        if (roles.contains(role))
            wanted.append(role);

    int anchor = -1;
    if (anchorTrackId)
        for (int i = 0; i < tracks.size(); ++i)
            if (tracks[i].id == *anchorTrackId) {
                anchor = i;
                break;
            }
    LoopResendPlan plan;
    // Without an anchor in the project there is nothing to overwrite, so each wanted role becomes
    // a new layer.
    if (anchor < 0) {
        plan.addRoles = wanted;
        return plan;
    }

    const std::optional<QString> group = tracks[anchor].loopGroupId;
    const std::optional<QString> recipe =
        recipeIn && !recipeIn->isEmpty() ? recipeIn : tracks[anchor].loopSpec;
    QList<int> members;
    for (int i = 0; i < tracks.size(); ++i) {
        const DemoTrack& t = tracks[i];
        // Members share the anchor's group. If the anchor has no group, other ungrouped layers
        // count when their recipe text is identical.
        if (i == anchor || (group && t.loopGroupId == group)
            || (!group && !t.loopGroupId && t.loopSpec && recipe && *t.loopSpec == *recipe))
            members.append(i);
    }

    const QStringList specRoles = rolesFromSpec(recipe);
    QList<std::optional<QString>> memberRoles;
    for (int p = 0; p < members.size(); ++p) {
        std::optional<QString> role = statedRole(tracks[members[p]]);
        // A layer without a stated role gets one from its position: with drums, bass and pad in
        // the recipe, member 4 becomes bass, as 4 % 3 is 1.
        if (!role && !specRoles.isEmpty())
            role = specRoles[p % specRoles.size()];
        memberRoles.append(role);
    }
    // Members are viewed in blocks of k, one block per earlier send. With k = 3 and the anchor at
    // position 4, the anchor's block is 1, positions 3 to 5.
    const int k = specRoles.isEmpty() ? static_cast<int>(members.size()) : static_cast<int>(specRoles.size());
    const int anchorBlock = static_cast<int>(members.indexOf(anchor)) / std::max(k, 1);

    QMap<QString, DemoTrack> chosen;
    for (const QString& role : loopRoles()) {
        QList<int> positions;
        for (int p = 0; p < members.size(); ++p)
            if (memberRoles[p] == role)
                positions.append(p);
        if (positions.isEmpty())
            continue;
        // Candidates from the anchor's block come first, then those nearest to the anchor in the
        // track list, then the earlier one.
        std::sort(positions.begin(), positions.end(), [&](int a, int b) {
            const bool inA = a / std::max(k, 1) == anchorBlock, inB = b / std::max(k, 1) == anchorBlock;
            if (inA != inB)
                return inA;
            const int da = std::abs(members[a] - anchor), db = std::abs(members[b] - anchor);
            if (da != db)
                return da < db;
            return a < b;
        });
        chosen.insert(role, tracks[members[positions.front()]]);
    }

    for (const QString& role : loopRoles()) {
        const bool isWanted = wanted.contains(role);
        if (chosen.contains(role)) {
            if (isWanted)
                plan.replace.insert(role, chosen.value(role));
            else
                plan.removeTracks.append(chosen.value(role));
        } else if (isWanted) {
            plan.addRoles.append(role);
        }
    }
    return plan;
}

void clampTrackShapeToDuration(DemoTrack& track, qint64 d)
{
    if (d <= 0) {
        track.trimStartMs = track.trimEndMs = track.fadeInMs = track.fadeOutMs = 0;
        return;
    }
    qint64 s = std::clamp<qint64>(track.trimStartMs, 0, d);
    qint64 e = std::clamp<qint64>(track.trimEndMs, 0, d);
    // Trims that would leave no audio are both dropped: 2500 and 1500 on 4000 ms become 0 and 0.
    if (s + e >= d)
        s = e = 0;
    // The fade-in takes its share first. With 4000 ms, trims of 500 each and fades of 2000 each,
    // the fade-in keeps 2000 and the fade-out gets the remaining 1000.
    const qint64 fadeIn = std::clamp<qint64>(track.fadeInMs, 0, d - s - e);
    const qint64 fadeOut = std::clamp<qint64>(track.fadeOutMs, 0, d - s - e - fadeIn);
    track.trimStartMs = s;
    track.trimEndMs = e;
    track.fadeInMs = fadeIn;
    track.fadeOutMs = fadeOut;
}
