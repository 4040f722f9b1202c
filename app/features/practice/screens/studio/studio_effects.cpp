/*
 * Runs the two ways of changing a layer's sound: the effects sheet and the Enhance switch. Both
 * stop the mix first, check that the studio is still shown, and store through the performances
 * controller. They share one rule: an enhanced layer whose own effects are inactive uses the
 * preset for its kind, and active effects take the preset's place in the sheet. Each flow has to
 * keep to that rule when it stores.
 */
#include "features/practice/screens/studio/studio_effects.h"

#include "core/async.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/effects_sheet.h"
#include "features/practice/screens/studio/studio_mix.h"
#include "kit/ui/bottom_sheet.h"

#include <QPointer>

#include <memory>
#include <optional>

// Returns a fragment without a capital or full stop, because toggleEnhance places it after a colon
// and adds the stop. A kind not listed gets the general wording.
QString StudioEffects::blurb(const QString& kind)
{
    if (kind == QLatin1String("voice"))
        return QStringLiteral("clean-up, a brighter EQ so words cut through, gentle compression to even out the level, and a "
                              "touch of reverb");
    if (kind == QLatin1String("guitar"))
        return QStringLiteral("clean-up, a warmer EQ, light compression and a little room reverb");
    if (kind == QLatin1String("piano"))
        return QStringLiteral("clean-up, gentle compression and a touch of hall reverb");
    if (kind == QLatin1String("percussion"))
        return QStringLiteral("clean-up and punchy compression to tighten the hits");
    return QStringLiteral("clean-up, EQ, light compression and a touch of reverb");
}

QCoro::Task<> StudioEffects::openEffects(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    if (m_state.m_mixer) {
        QCoro::Task<> stopping = m_state.m_mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state || !m_state.stillShown())
        co_return;
    // There is a preset only while Enhance is on, and its kind is derived from the layer's name.
    const std::optional<TrackEffects> preset =
        track->enhance ? std::optional(enhancePresetFor(TrackEffects::kindFromName(track->name))) : std::nullopt;
    // An enhanced layer with inactive effects opens at the preset, so the sheet shows the tuning
    // in use. Without Enhance, or with active effects, it opens at the layer's own settings.
    const TrackEffects initial = !preset || track->effects.isActive() ? track->effects : *preset;
    auto* sheet = new EffectsSheet(track->name, initial, preset);
    // Stays empty unless the sheet emits done, so closing it any other way stores nothing. Sharing
    // it lets the value outlast the sheet.
    auto answer = std::make_shared<std::optional<TrackEffects>>();
    QObject::connect(sheet, &EffectsSheet::done, sheet, [answer](const TrackEffects& fx) { *answer = fx; });
    QCoro::Task<QVariant> shown =
        showBottomSheet(m_state.view(), sheet, BottomSheetOptions{.showDragHandle = true, .fullHeight = true});
    co_await std::move(shown);
    if (!*answer || !state || !m_state.stillShown())
        co_return;
    // Ending at the preset means Enhance's own tuning: stored as neutral settings.
    const TrackEffects stored = preset && **answer == *preset ? TrackEffects::defaults() : **answer;
    try {
        QCoro::Task<> storing = m_state.performances().setTrackEffects(m_state.project(), track, stored);
        co_await std::move(storing);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QString::fromUtf8(error.what()), 7000);
    }
}

// Flips Enhance and tells the user what happened. A failure in either write shows the error and
// skips the success message.
QCoro::Task<> StudioEffects::toggleEnhance(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    if (m_state.m_mixer) {
        QCoro::Task<> stopping = m_state.m_mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state || !m_state.stillShown())
        co_return;
    // Both flags are worked out before the writes, since the message below must describe the
    // change even if the track has been updated by then.
    const bool on = !track->enhance;
    const bool cleared = on && track->effects.isActive();
    try {
        // Active effects would take the preset's place, so they are reset when Enhance goes on.
        // Clearing comes first: if it fails, Enhance is not switched on.
        if (cleared) {
            QCoro::Task<> clearing = m_state.performances().setTrackEffects(m_state.project(), track, TrackEffects::defaults());
            co_await std::move(clearing);
        }
        QCoro::Task<> setting = m_state.performances().setTrackEnhance(m_state.project(), track, on);
        co_await std::move(setting);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QString::fromUtf8(error.what()), 7000);
        co_return;
    }
    if (!state || !m_state.stillShown())
        co_return;
    QString text;
    if (!on)
        text = QStringLiteral("Enhance off for “") + track->name + QStringLiteral("”.");
    else if (cleared)
        text = QStringLiteral("✨ Enhanced “") + track->name
            + QStringLiteral("” — back to auto tuning (your manual effects were cleared).");
    else
        text = QStringLiteral("✨ Enhanced “") + track->name + QStringLiteral("”: ")
            + blurb(TrackEffects::kindFromName(track->name)) + QStringLiteral(".");
    m_state.showMessage(text);
}
