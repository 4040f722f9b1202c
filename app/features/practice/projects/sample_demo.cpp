/*
 * Renders drum, bass and keys stems and stores them as the tracks of a new sample project.
 * maybeSeedSampleDemo works in two stages: the first checks the stored flags and existing
 * projects, renders the stems into memory and creates the project; the second writes the audio and
 * adds the tracks. Two preference flags carry the state between runs, one saying that seeding is
 * settled, the other that an older install's flag has been reconsidered. Rendering comes in as a
 * function, by default renderSampleStem.
 */
#include "features/practice/projects/sample_demo.h"

#include "core/async.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "features/practice/dsp/drum_patterns.h"
#include "features/practice/jobs/loop_sf_renders.h"
#include "features/practice/projects/performance_controller.h"
#include "models/is_app_seeded.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Sets the order of rendering and of the tracks. The stems array in maybeSeedSampleDemo is indexed
// in step with this one, so the two lengths must agree.
constexpr std::array<SampleStem, 3> kStems{SampleStem::drums, SampleStem::bass, SampleStem::keys};

// Diagnostics for the developer only: the debug console, not the log file.
void debugLine(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// A copy of the first preset of that name (the table's first when none has it), so the preset
// table is never shared with the render.
DrumBar presetBar(std::string_view name)
{
    const auto it = std::find_if(kDrumBarPresets.begin(), kDrumBarPresets.end(),
                                 [&](const DrumBarPreset& p) { return p.name == name; });
    const DrumBarPreset& preset = it == kDrumBarPresets.end() ? kDrumBarPresets.front() : *it;
    DrumBar bar = preset.bar;
    return bar;
}

// Keys leave the switch by break and reach the pad render at the end, which also gives the
// function a return on every path.
QFuture<SfWavAnswer> startStem(SampleStem stem)
{
    switch (stem) {
    case SampleStem::drums: {
        const std::vector<DrumBar> bars{presetBar("Boom bap"), presetBar("Boom bap"), presetBar("Boom bap"),
                                        presetBar("Last-beat roll")};
        SfDrumStemOptions options;
        options.drumKit = 32;
        return renderSfDrumStem(8, static_cast<int>(kSampleBpm), bars, 0.35, options);
    }
    case SampleStem::bass:
        return renderSfBassStem(8, static_cast<int>(kSampleBpm), {"Am", "F", "C", "G"}, BassStyle::longNotes, 35);
    case SampleStem::keys:
        break;
    }
    return renderSfPadStem();
}

bool isUsersOwn(const PerformanceProject& p) { return !isAppSeededDemo(p); }

template<class Pred>
bool anyProject(const PerformanceController& controller, Pred pred)
{
    const auto all = controller.projects();
    return std::any_of(all.cbegin(), all.cend(), [&](const ProjectPtr& p) { return pred(*p); });
}

// Once per installation: an install whose flag was set without a sample groove (and that has no
// demos of its own) gets one more chance.
QCoro::Task<> rearmForLegacyInstalls(Preferences& preferences, const PerformanceController& controller)
{
    if (preferences.getBool(kSampleSeededRearmedKey).value_or(false))
        co_return;
    // Stored before the seeding flag is touched, so a failing removal does not make this step run
    // again later.
    auto marking = preferences.setBool(kSampleSeededRearmedKey, true);
    co_await std::move(marking);
    // Both conditions must hold: a demo of the user's own or an existing groove leaves the seeding
    // flag as it is.
    if (!anyProject(controller, isUsersOwn) && !anyProject(controller, isAppSeededGroove)) {
        auto removing = preferences.remove(kSampleSeededKey);
        co_await std::move(removing);
    }
}

QCoro::Task<> markSeeded(Preferences& preferences) { return preferences.setBool(kSampleSeededKey, true); }

} // namespace

QString sampleStemName(SampleStem stem)
{
    switch (stem) {
    case SampleStem::drums:
        return QStringLiteral("Drums · Boom bap");
    case SampleStem::bass:
        return QStringLiteral("Bass · Fretless");
    case SampleStem::keys:
        break;
    }
    return QStringLiteral("Keys · E. piano");
}

QCoro::Task<std::optional<QByteArray>> renderSampleStem(SampleStem stem)
{
    QFuture<SfWavAnswer> rendering = startStem(stem);
    const SfWavAnswer answer = co_await rendering;
    if (!answer || answer->empty())
        co_return std::nullopt;
    // This constructor copies the bytes, so the result does not depend on answer, which ends with
    // the coroutine.
    co_return QByteArray(reinterpret_cast<const char*>(answer->data()), static_cast<qsizetype>(answer->size()));
}

// The references are used across suspensions, so controller, storage and preferences must outlive
// the task. render is taken by value and lives in the coroutine.
QCoro::Task<> maybeSeedSampleDemo(PerformanceController& controller, AudioStorage& storage, Preferences& preferences,
                                  SampleStemRenderer render)
{
    // Without this check a project list that has not been loaded yet could pass for an empty
    // studio.
    if (!controller.loaded())
        co_return;
    std::array<QByteArray, 3> stems;
    ProjectPtr project;
    try {
        // Has to finish before the seeding flag is read below, as it may clear that flag and so
        // let this same run seed.
        auto rearming = rearmForLegacyInstalls(preferences, controller);
        co_await std::move(rearming);
        // Checked ahead of the flag, so a run that created the project but stopped before marking
        // it is settled here.
        if (anyProject(controller, isAppSeededGroove)) {
            auto marking = markSeeded(preferences);
            co_await std::move(marking);
            co_return;
        }
        if (preferences.getBool(kSampleSeededKey).value_or(false))
            co_return;
        // Setting the flag here means that deleting those demos later does not bring the sample
        // in.
        if (anyProject(controller, isUsersOwn)) {
            auto marking = markSeeded(preferences);
            co_await std::move(marking);
            co_return;
        }
        // All three stems are gathered before a project exists, so a failed or empty render cannot
        // leave a project without audio behind.
        for (size_t i = 0; i < kStems.size(); ++i) {
            auto rendering = render(kStems[i]);
            const std::optional<QByteArray> bytes = co_await std::move(rendering);
            if (!bytes || bytes->isEmpty())
                co_return; // no trace: the next run tries again
            stems[i] = *bytes;
        }
        CreateProjectOptions options;
        options.bpm = kSampleBpm;
        options.isSample = true;
        auto creating = controller.createProject(kSampleGrooveTitle, QStringLiteral("[Am] [F] [C] [G]"), options);
        project = co_await std::move(creating);
    } catch (...) {
        debugLine(QStringLiteral("[studio] sample demo seed failed: ") + describeException(std::current_exception()));
        co_return;
    }

    // From here a failure leaves the layers added so far; the next run finds the groove and sets
    // the flag, so a half-made sample is never made again.
    try {
        for (size_t i = 0; i < kStems.size(); ++i) {
            // The file is written first because the track needs the name that writeNew returns.
            auto writing = storage.writeNew(stems[i]);
            const QString fileName = co_await std::move(writing);
            auto track = std::make_shared<DemoTrack>();
            track->name = sampleStemName(kStems[i]);
            track->fileName = fileName;
            track->durationMs = kSampleLayerMs;
            track->volume = kSampleLayerVolume;
            auto adding = controller.addTrack(project, track);
            co_await std::move(adding);
        }
        // Reached only when all three tracks were added; an exception in the loop skips it.
        auto marking = markSeeded(preferences);
        co_await std::move(marking);
        debugLine(QStringLiteral("[studio] sample demo seeded"));
    } catch (...) {
        debugLine(QStringLiteral("[studio] sample demo seed failed: ") + describeException(std::current_exception()));
    }
}
