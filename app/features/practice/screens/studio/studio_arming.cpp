/*
 * Prepares a recording by writing the armed name, the target, the punch-in and the options into
 * the shared studio state and rebuilding after a change. Choosing a new layer leads to arming, to
 * a generated layer, to the loop lab or to adding an existing take. The preview plays the other
 * layers from the punch-in through the mixer. Flows that use the state after a wait check first
 * that it still exists.
 */
#include "features/practice/screens/studio/studio_arming.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/new_layer_chooser.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "kit/furniture/app_routes.h"
#include "kit/ui/navigator.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

// Compares without regard to case: with "guitar" and "Vocals" present the answer is "Second
// voice". With all four names taken among six tracks it is "Track 7".
QString StudioArming::suggestedName(const PerformanceProject& project)
{
    QSet<QString> taken;
    for (const auto& t : project.tracks)
        taken.insert(t->name.toLower());
    for (const char* name : {"Guitar", "Vocals", "Second voice", "Percussion"})
        if (!taken.contains(QString::fromLatin1(name).toLower()))
            return QString::fromLatin1(name);
    return QStringLiteral("Track %1").arg(project.tracks.size() + 1);
}

bool StudioArming::hasBacking() const
{
    const auto& tracks = m_state.project()->tracks;
    // With no armed target nothing is left out, so any unmuted layer counts. A project without
    // tracks has no backing.
    return std::any_of(tracks.begin(), tracks.end(), [this](const auto& t) { return !t->muted && t != m_state.m_armedTarget; });
}

QCoro::Task<std::optional<NewLayerChoice>> StudioArming::pickNewLayer()
{
    QCoro::Task<std::optional<NewLayerChoice>> picking = showNewLayerChooser(m_state.view(), *m_state.project(),
        suggestedName(*m_state.project()));
    co_return co_await std::move(picking);
}

// Does nothing while the studio is busy or when the chooser is dismissed. Otherwise the one field
// set in the answer decides the path; only a name arms the studio.
QCoro::Task<> StudioArming::armNewTrack()
{
    if (m_state.busy())
        co_return;
    QPointer<DemoStudioState> state(&m_state);
    QCoro::Task<std::optional<NewLayerChoice>> picking = pickNewLayer();
    const std::optional<NewLayerChoice> choice = co_await std::move(picking);
    if (!choice || !state || !m_state.stillShown())
        co_return;
    if (choice->kind) {
        if (*choice->kind == QLatin1String("looplab")) {
            QCoro::Task<> opening = openLoopLab();
            // The callback is optional; while it is unset, a generated kind ends here without
            // effect.
            co_await std::move(opening);
        } else if (addGenerated) {
            QCoro::Task<> adding = addGenerated(*choice->kind);
            co_await std::move(adding);
        }
        co_return;
    }
    if (choice->name) {
        const QString name = choice->name->trimmed();
        if (name.isEmpty())
            co_return;
        m_state.m_armedName = name;
        // A null target marks a new layer as opposed to a re-recording.
        m_state.m_armedTarget = nullptr;
        // Recording begins at the playhead, kept within the demo: a playhead at 12,000 ms in a
        // demo of 10,000 gives 10,000.
        m_state.m_punchInMs = std::clamp<qint64>(m_state.m_playheadMs, 0, m_state.demoLength());
        m_state.rebuild();
        co_return;
    }
    if (choice->take) {
        try {
            QCoro::Task<QString> adding = m_state.performances().addTrackFromTake(m_state.project(), *choice->take);
            const QString name = co_await std::move(adding);
            if (state && m_state.stillShown())
                m_state.showMessage(QStringLiteral("“") + name + QStringLiteral("” added — record the next layer on top."));
        } catch (const std::exception& error) {
            if (state && m_state.stillShown())
                m_state.showMessage(QStringLiteral("Could not add the take: ") + QString::fromUtf8(error.what()));
        }
    }
}

// Stops the mix before leaving the studio and rebuilds once the pushed page's task completes.
// Without a route, a navigator or a page it returns quietly, with the mix already stopped.
QCoro::Task<> StudioArming::openLoopLab()
{
    QPointer<DemoStudioState> state(&m_state);
    if (m_state.m_mixer) {
        QCoro::Task<> stopping = m_state.m_mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state || !m_state.stillShown())
        co_return;
    const AppRoutes& routes = m_state.scope().routes();
    Navigator* navigator = Navigator::of(m_state.view());
    if (!routes.loopLab || !navigator)
        co_return;
    LoopLabInputs inputs;
    inputs.projectId = m_state.project()->id;
    QWidget* page = routes.loopLab(inputs);
    if (!page)
        co_return;
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("loopLab"));
    co_await std::move(pushed);
    if (state && m_state.stillShown())
        m_state.rebuild();
}

void StudioArming::cancelArm()
{
    // Not waited for: the armed fields below clear at once, while the mixer may still be stopping.
    fireAndForget(stopPunchPreview());
    m_state.m_armedName.reset();
    m_state.m_armedTarget = nullptr;
    m_state.m_punchInMs = 0;
    m_state.rebuild();
}

QCoro::Task<> StudioArming::togglePunchPreview()
{
    if (m_state.m_previewing) {
        QCoro::Task<> stopping = stopPunchPreview();
        co_await std::move(stopping);
        co_return;
    }
    QPointer<DemoStudioState> state(&m_state);
    MixEntryOptions options;
    // The layer being re-recorded is passed as the one to exclude, so the preview matches what
    // hasBacking counts.
    if (m_state.m_armedTarget)
        options.excludeId = m_state.m_armedTarget->id;
    QCoro::Task<QList<MixEntry>> listing = m_state.mixEntries(options);
    const QList<MixEntry> entries = co_await std::move(listing);
    // all_of is true for an empty list, so having no entries and having only muted ones both end
    // here.
    if (!state || std::all_of(entries.begin(), entries.end(), [](const MixEntry& e) { return e.muted; }))
        co_return;
    DemoMixer* mixer = m_state.m_mixer;
    if (!mixer)
        co_return;
    QCoro::Task<bool> preparing = mixer->prepare(entries);
    const bool ready = co_await std::move(preparing);
    if (!ready || !state || !m_state.m_mixer)
        co_return;
    // Seeking comes between prepare and start so that playback begins at the punch-in and not
    // elsewhere.
    mixer->seekTo(std::chrono::milliseconds(m_state.m_punchInMs));
    QCoro::Task<> starting = mixer->start();
    co_await std::move(starting);
    if (state && m_state.stillShown()) {
        // Set only once the mixer has started, so a failed prepare never leaves the studio marked
        // as previewing.
        m_state.m_previewing = true;
        m_state.rebuild();
    }
}

QCoro::Task<> StudioArming::stopPunchPreview()
{
    QPointer<DemoStudioState> state(&m_state);
    DemoMixer* mixer = m_state.m_mixer;
    // Also goes on when the mixer plays without the flag, as it can before togglePunchPreview has
    // set it.
    if (!m_state.m_previewing && !(mixer && mixer->playing()))
        co_return;
    if (mixer) {
        QCoro::Task<> stopping = mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (state && m_state.stillShown()) {
        m_state.m_previewing = false;
        m_state.rebuild();
    }
}

void StudioArming::setPunchIn(qint64 ms)
{
    m_state.setPunchIn(ms);
}

// Applies the volume at once and saves it in the background. This and setCleanBleed write
// preferences; the click track and count-in switches change only the state.
void StudioArming::setClickVolume(double volume)
{
    m_state.m_clickVolume = volume;
    m_state.rebuild();
    fireAndForget(m_state.scope().preferences().setDouble(QStringLiteral("demo.clickVolume"), volume));
}

void StudioArming::setClickTrack(bool on)
{
    m_state.m_clickTrack = on;
    m_state.rebuild();
}

void StudioArming::setCountIn(bool on)
{
    m_state.m_countIn = on;
    m_state.rebuild();
}

void StudioArming::setCleanBleed(bool on)
{
    m_state.m_cleanBleed = on;
    m_state.rebuild();
    fireAndForget(m_state.scope().preferences().setBool(QStringLiteral("demo.cleanBleed"), on));
}
