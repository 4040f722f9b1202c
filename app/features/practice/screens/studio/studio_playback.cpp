/*
 * Drives playback, seeking, tempo and enhance for the studio on top of the state object, which
 * owns the playhead, the mixer pointer and the project. Playing gathers the mix entries, drops
 * those whose file is absent, prepares the mixer and only then seeks and starts it. The tasks can
 * outlive the screen, so they hold a QPointer to the state and test it after an await before
 * touching m_state again. Seeks while stopped just move m_playheadMs, which the next play reads.
 */
#include "features/practice/screens/studio/studio_playback.h"

#include "core/async.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "kit/ui/text_prompt.h"
#include "platform/haptics.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace {

DemoMixer::Duration msToDuration(qint64 ms)
{
    return std::chrono::duration_cast<DemoMixer::Duration>(std::chrono::milliseconds(ms));
}

} // namespace

// The middle text must end with a space, because "it" or "them" is appended straight after it. The
// singular forms are used for n equal to 1 alone.
QString layerCountMessage(int n, const QString& middle)
{
    return QString::number(n) + QStringLiteral(" layer") + (n == 1 ? QString() : QStringLiteral("s")) + middle
        + (n == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(".");
}

QCoro::Task<> StudioPlayback::togglePlayAll()
{
    QPointer<DemoStudioState> state(&m_state);
    Haptics::current().selection();
    m_state.m_previewing = false;
    DemoMixer* mixer = m_state.m_mixer;
    if (!mixer)
        co_return;
    QPointer<DemoMixer> mixerGuard(mixer);
    if (mixer->playing()) {
        // The loop is kept, so the next play can still read its ends and start inside it.
        QCoro::Task<> stopping = mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
        co_return;
    }
    QCoro::Task<QList<MixEntry>> listing = m_state.mixEntries();
    const QList<MixEntry> entries = co_await std::move(listing);
    QList<MixEntry> retained;
    int missing = 0;
    for (const MixEntry& e : entries) {
        // A resolved path does not mean the file is there. Absent files are counted for the
        // message and kept out of what the mixer prepares.
        if (QFileInfo::exists(e.path))
            retained << e;
        else
            ++missing;
    }
    // Both the screen and the mixer may have gone during the await, so neither is used before this
    // test.
    if (!state || !m_state.stillShown() || !mixerGuard)
        co_return;
    // If all the present layers are muted, nothing is prepared or started, and a message appears
    // only when some files are absent.
    const bool anyAudible = std::any_of(retained.begin(), retained.end(), [](const MixEntry& e) { return !e.muted; });
    if (!retained.isEmpty() && anyAudible) {
        if (missing > 0)
            m_state.showMessage(layerCountMessage(missing, QStringLiteral(" not on this device — playing without ")));
        QCoro::Task<bool> preparing = mixer->prepare(retained);
        const bool ready = co_await std::move(preparing);
        if (!ready || !state || !mixerGuard)
            co_return;
        const int unplayable = int(mixer->unplayableIds().size());
        if (unplayable > 0 && m_state.stillShown())
            m_state.showMessage(layerCountMessage(
                unplayable, QStringLiteral(" couldn’t be read — the file may be damaged. Playing without ")));
        // The playhead may lie past the end after layers were shortened or removed, so it is
        // brought back into the song.
        qint64 start = std::clamp<qint64>(m_state.m_playheadMs, 0, m_state.songTotal());
        const auto loopA = mixer->loopStart();
        const auto loopB = mixer->loopEnd();
        if (loopA && loopB) {
            const qint64 a = std::chrono::duration_cast<std::chrono::milliseconds>(*loopA).count();
            const qint64 b = std::chrono::duration_cast<std::chrono::milliseconds>(*loopB).count();
            // The loop end is exclusive. With a loop from 4000 to 8000, a playhead at 8000 or at
            // 1000 starts at 4000, and one at 5000 stays where it is.
            if (start < a || start >= b)
                start = a;
        }
        if (start > 0)
            mixer->seekTo(msToDuration(start));
        QCoro::Task<> starting = mixer->start();
        co_await std::move(starting);
        co_return;
    }
    if (missing > 0)
        m_state.showMessage(QStringLiteral(
            "Nothing to play on this device — these layers’ audio is on your other device (audio doesn’t sync)."));
}

void StudioPlayback::rewindToStart()
{
    Haptics::current().selection();
    m_state.m_playheadMs = 0;
    m_state.rebuild();
    if (DemoMixer* mixer = m_state.m_mixer) {
        // A running mixer has to move its audio. A stopped one is just given position 0, which
        // starts no playback.
        if (mixer->playing())
            mixer->seekTo(DemoMixer::Duration(0));
        else
            mixer->externalTick(DemoMixer::Duration(0));
    }
}

void StudioPlayback::onTimelineSeek(qint64 ms)
{
    if (m_state.locked())
        return;
    const qint64 at = std::clamp<qint64>(ms, 0, m_state.songTotal());
    m_state.m_playheadMs = at;
    if (m_state.m_mixer && m_state.m_mixer->playing())
        m_state.m_mixer->seekTo(msToDuration(at));
    // While a layer is armed the cursor also sets the punch-in, so the next take starts where the
    // user last clicked.
    if (m_state.armed())
        m_state.setPunchIn(at);
    m_state.rebuild();
}

QCoro::Task<> StudioPlayback::editBpm()
{
    QPointer<DemoStudioState> state(&m_state);
    const ProjectPtr project = m_state.project();
    // A project without a tempo opens an empty prompt, although workingTempo would use 90 for it.
    const QString initial = project->bpm ? QString::number(*project->bpm) : QString();
    QCoro::Task<std::optional<QString>> asking = promptForText(m_state.view(), initial);
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer || !state || !m_state.stillShown())
        co_return;
    bool ok = false;
    const qint64 bpm = answer->trimmed().toLongLong(&ok);
    // Text that is not a whole number leaves the tempo as it was.
    if (!ok)
        co_return;
    // The new value is set before it is saved: 500 becomes 300 and 12 becomes 30. If saving fails
    // the message is shown and the project in memory keeps the new tempo.
    project->bpm = std::clamp<qint64>(bpm, 30, 300);
    m_state.rebuild();
    QCoro::Task<> saving = m_state.performances().saveProject(project);
    try {
        co_await std::move(saving);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QString::fromUtf8(error.what()), 7000);
    }
}

QCoro::Task<> StudioPlayback::enhanceAll()
{
    QPointer<DemoStudioState> state(&m_state);
    if (DemoMixer* mixer = m_state.m_mixer) {
        // Effects are settled when the mix entries are built, so playback is stopped and the next
        // play picks up the changed setting.
        QCoro::Task<> stopping = mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
    if (!state || !m_state.stillShown())
        co_return;
    const ProjectPtr project = m_state.project();
    // Enhance is switched off only when all layers have it. With two of three on, the result is
    // all on; an empty project also counts as not all on.
    const bool allOn = !project->tracks.isEmpty()
        && std::all_of(project->tracks.begin(), project->tracks.end(), [](const auto& t) { return t->enhance; });
    QCoro::Task<> setting = m_state.performances().setAllEnhance(project, !allOn);
    try {
        co_await std::move(setting);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QString::fromUtf8(error.what()), 7000);
        co_return;
    }
    if (!state || !m_state.stillShown())
        co_return;
    m_state.showMessage(allOn ? QStringLiteral("Enhance off for all layers.")
                              : QStringLiteral("Enhanced every layer to suit its sound."));
    m_state.rebuild();
}
