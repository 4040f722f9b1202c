/*
 * Lays the project's tracks out as cards, with a folder header over a kind that has several, and
 * works out which tracks the mixer silences. Mute is kept on the track and solo as layer ids in
 * the state; a toggle changes one of them, rebuilds the state and then hands the mixer a complete
 * map. Since build makes new widgets on each call, running fades are kept here and closed folders
 * in the state.
 */
#include "features/practice/screens/studio/studio_layer_list.h"

#include "core/async.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/layer_card.h"
#include "features/practice/screens/studio/layer_folder.h"
#include "core/clock.h"
#include "kit/ui/motion.h"
#include "platform/haptics.h"

#include <QHBoxLayout>
#include <QPointer>

#include <algorithm>

// Asks the project's tracks instead of testing the solo set for emptiness, so an id left behind by
// a layer no longer in the project does not silence the others.
bool StudioLayerList::soloActive() const
{
    const auto& tracks = m_state.project()->tracks;
    return std::any_of(tracks.begin(), tracks.end(), [this](const auto& t) { return m_state.m_solo.contains(t->id); });
}

// Solo overrides the stored mutes: with A muted and soloed and B neither, A maps to false and B to
// true. Without a solo the map repeats each track's own flag.
std::map<QString, bool> StudioLayerList::effectiveMutes() const
{
    const bool solo = soloActive();
    std::map<QString, bool> mutes;
    for (const auto& t : m_state.project()->tracks)
        mutes[t->id] = solo ? !m_state.m_solo.contains(t->id) : t->muted;
    return mutes;
}

QCoro::Task<> StudioLayerList::sendMutes()
{
    if (DemoMixer* mixer = m_state.m_mixer) {
        QCoro::Task<> updating = mixer->updateMutes(effectiveMutes());
        co_await std::move(updating);
    }
}

QCoro::Task<> StudioLayerList::toggleMute(std::shared_ptr<DemoTrack> track)
{
    // The studio can be destroyed while this waits; the pointer then turns null, so it is tested
    // before m_state, a plain reference, is used.
    QPointer<DemoStudioState> state(&m_state);
    QCoro::Task<> setting = m_state.performances().setTrackMuted(track, !track->muted);
    try {
        co_await std::move(setting);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QString::fromUtf8(error.what()), 7000);
        co_return;
    }
    if (!state)
        co_return;
    m_state.rebuild();
    QCoro::Task<> sending = sendMutes();
    co_await std::move(sending);
}

// Nothing is awaited before the rebuild, so no liveness check is needed. The solo set can hold
// several layers at once.
QCoro::Task<> StudioLayerList::toggleSolo(std::shared_ptr<DemoTrack> track)
{
    Haptics::current().selection();
    if (m_state.m_solo.contains(track->id))
        m_state.m_solo.remove(track->id);
    else
        m_state.m_solo.insert(track->id);
    m_state.rebuild();
    QCoro::Task<> sending = sendMutes();
    co_await std::move(sending);
}

QList<QWidget*> StudioLayerList::build(int windowWidth, int contentWidth, const Operations& operations, QWidget* parent)
{
    const auto& tracks = m_state.project()->tracks;
    // Kinds in the order of their first layer, each with its layers' positions.
    QList<std::pair<QString, QList<int>>> groups;
    for (int i = 0; i < tracks.size(); ++i) {
        const QString kind = TrackEffects::kindFromName(tracks[i]->name);
        auto it = std::find_if(groups.begin(), groups.end(), [&kind](const auto& g) { return g.first == kind; });
        if (it == groups.end())
            groups.append({kind, {i}});
        else
            it->second << i;
    }
    const bool solo = soloActive();
    QList<QWidget*> widgets;
    auto card = [&](int index, bool inset) {
        const std::shared_ptr<DemoTrack> track = tracks[index];
        // An inset card loses 16 to its indent: at a content width of 480 a bare card has room for
        // the pan slider, an inset one, with 464, does not.
        LayerCard::Flags flags{
            .recording = m_state.m_recording,
            .reRecorded = m_state.m_rollingTarget && m_state.m_rollingTarget->id == track->id,
            .missing = m_state.m_missingAudio.contains(track->id),
            .soloed = m_state.m_solo.contains(track->id),
            .soloActive = solo,
            .wide = windowWidth >= 600,
            .inset = inset,
            .roomForPan = contentWidth - (inset ? 16 : 0) >= 470,
        };
        // The actions copy the callbacks and the track because they outlive this call; an empty
        // callback is skipped, as calling it would throw.
        LayerCard::Actions actions{
            .toggleSolo = [this, track] { fireAndForget(toggleSolo(track)); },
            .toggleMute = [this, track] { fireAndForget(toggleMute(track)); },
            .toggleEnhance = [op = operations.toggleEnhance, track] { if (op) op(track); },
            .openEffects = [op = operations.openEffects, track] { if (op) op(track); },
            .menu = [op = operations.menu, track](const QString& value) { if (op) op(track, value); },
            .volume = [op = operations.volume, track](double v, bool final) { if (op) op(track, v, final); },
            .pan = [op = operations.pan, track](double v, bool final) { if (op) op(track, v, final); },
        };
        // A change of dimming fades from what the card showed at that moment; a rebuild mid-fade
        // goes on with the fade under way.
        const qint64 nowUs = m_state.clock().monotonicMicroseconds();
        const double target = LayerCard::isDimmed(flags, *track) ? LayerCard::kDimmedOpacity : 1.0;
        auto [fade, isNew] = m_fades.try_emplace(track->id, CardFade{target, target, nowUs});
        CardFade& f = fade->second;
        // The new start is worked out from the old fade before that is overwritten. A layer seen
        // for the first time has equal ends and so does not fade; reduced motion makes the ends
        // equal too.
        if (!isNew && f.to != target)
            f = CardFade{reducedMotion() ? target : LayerCard::fadedOpacity(f.from, f.to, nowUs - f.startUs), target, nowUs};
        auto* made = new LayerCard(track, index, flags, std::move(actions), LayerCard::Fade{&m_state.clock(), f.from, f.startUs},
            parent);
        if (!inset) {
            widgets << made;
            return;
        }
        auto* indent = new QWidget(parent);
        auto* row = new QHBoxLayout(indent);
        row->setContentsMargins(16, 0, 0, 0);
        // Adding the card to this layout makes the wrapper its parent, so the two are deleted
        // together.
        row->addWidget(made);
        widgets << indent;
    };
    // Kinds A, B, A give a folder over positions 0 and 2, then a bare card for position 1.
    for (const auto& [kind, positions] : groups) {
        if (positions.size() == 1) {
            card(positions.first(), false);
            continue;
        }
        const int muted = int(std::count_if(positions.begin(), positions.end(), [&tracks](int i) { return tracks[i]->muted; }));
        const bool closed = m_state.m_closedFolders.contains(kind);
        auto* folder = new LayerFolder(kind, int(positions.size()), muted, closed, parent);
        QObject::connect(folder, &LayerFolder::clicked, &m_state, [this, kind = kind] {
            if (m_state.m_closedFolders.contains(kind))
                m_state.m_closedFolders.remove(kind);
            else
                m_state.m_closedFolders.insert(kind);
            m_state.rebuild();
        });
        widgets << folder;
        if (!closed)
            for (int i : positions)
                card(i, true);
    }
    return widgets;
}
