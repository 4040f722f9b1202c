/*
 * Plays one stored demo from the command line. parse turns the words into PlayArgs or refuses
 * them; play then loads the demos, turns the project's tracks into mix entries, sets rate, click
 * and loop on a new mixer, prepares and starts it, and reports the playhead until time runs out or
 * playback ends. runPlayCommand joins the two and blocks through runToEnd until the coroutine has
 * answered its exit code.
 */
#include "play_command.h"

#include "demo_tool_context.h"

#include "core/clock_wait.h"
#include "data/audio_storage.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/projects/performance_controller.h"

#include <QPointer>

#include <cstdio>
#include <optional>

namespace {

struct PlayArgs {
    QString id;
    double seconds = 10.0;
    int rateSteps = 0; // cycleRate calls: 1 for 0.75, 2 for 0.5
    std::optional<std::pair<qint64, qint64>> loopMs;
    std::optional<int> clickBpm;
};

// Options may stand before or after the id, and a repeated option replaces its earlier value. The
// first failure ends the loop and answers nullopt.
std::optional<PlayArgs> parse(const QStringList& args)
{
    PlayArgs out;
    bool ok = true;
    for (qsizetype i = 0; i < args.size() && ok; ++i) {
        const QString& a = args[i];
        // Takes the option's value and moves the index past it, so the loop does not read it again
        // as a word of its own.
        auto next = [&]() -> QString {
            if (i + 1 >= args.size()) {
                ok = false;
                return {};
            }
            return args[++i];
        };
        if (a == QStringLiteral("--seconds")) {
            out.seconds = next().toDouble(&ok);
            ok = ok && out.seconds > 0;
        } else if (a == QStringLiteral("--rate")) {
            const QString r = next();
            // Compares the text, not the number: "0.50" gives -1 and is refused.
            out.rateSteps = r == QStringLiteral("0.75") ? 1 : r == QStringLiteral("0.5") ? 2 : -1;
            ok = ok && out.rateSteps > 0;
        } else if (a == QStringLiteral("--loop")) {
            // Two flags, because with a shared one a good second number would hide a bad first
            // one.
            bool okA = false;
            bool okB = false;
            const qint64 from = next().toLongLong(&okA);
            const qint64 to = next().toLongLong(&okB);
            ok = ok && okA && okB;
            out.loopMs = std::pair{from, to};
        } else if (a == QStringLiteral("--click")) {
            out.clickBpm = next().toInt(&ok);
        } else if (out.id.isEmpty() && !a.startsWith(QStringLiteral("--"))) {
            out.id = a;
        } else {
            ok = false;
        }
    }
    if (!ok || out.id.isEmpty())
        return std::nullopt;
    return out;
}

// args is taken by value so that the coroutine owns it across suspensions. The two references must
// outlive the run, which holds because runToEnd blocks its caller.
QCoro::Task<int> play(PerformanceController& controller, AudioStorage& storage, PlayArgs args)
{
    auto loading = controller.load();
    co_await std::move(loading);
    const ProjectPtr project = controller.byId(args.id);
    if (!project) {
        std::fprintf(stderr, "no demo with id %s\n", qPrintable(args.id));
        co_return 1;
    }
    QList<MixEntry> entries;
    qint64 songMs = 0;
    for (const TrackPtr& track : project->tracks) {
        MixEntry entry;
        entry.id = track->id;
        // A file that cannot be resolved costs its own layer, not the whole run; continue also
        // keeps it out of songMs.
        try {
            entry.path = co_await storage.resolve(track->fileName);
        } catch (const std::exception& e) {
            std::printf("layer \"%s\" skipped: %s\n", qPrintable(track->name), e.what());
            continue;
        }
        entry.muted = track->muted;
        entry.offsetMs = track->offsetMs;
        entry.volume = track->volume;
        entry.pan = track->pan;
        entry.effects = track->effects;
        entry.trimStartMs = track->trimStartMs;
        entry.trimEndMs = track->trimEndMs;
        entry.fadeInMs = track->fadeInMs;
        entry.fadeOutMs = track->fadeOutMs;
        // The song ends with the layer that ends last: offset 500, duration 10,000 and end trim
        // 1,000 give 9,500 ms.
        songMs = std::max(songMs, track->offsetMs + track->durationMs - track->trimEndMs);
        entries.push_back(entry);
    }

    // Disposed at the end, which deletes it once its stop has finished.
    QPointer<DemoMixer> mixer = new DemoMixer();
    // The rate is reached by stepping, so 0.5 awaits two calls, one after the other.
    for (int i = 0; i < args.rateSteps; ++i) {
        auto cycling = mixer->cycleRate();
        co_await std::move(cycling);
    }
    // Has to follow the track loop, which works out songMs.
    if (args.clickBpm) {
        DemoMixer::GuideClick click;
        click.leadInBar = true;
        click.clickThrough = true;
        click.songMs = songMs;
        mixer->setGuideClick(*args.clickBpm, click);
    }
    // A refused loop is reported but does not end the command.
    if (args.loopMs && !mixer->setLoop(std::chrono::milliseconds(args.loopMs->first),
                                       std::chrono::milliseconds(args.loopMs->second)))
        std::printf("loop refused (shorter than 400 ms)\n");
    auto preparing = mixer->prepare(entries);
    const bool ready = co_await std::move(preparing);
    if (!ready) {
        std::printf("nothing to play\n");
        mixer->dispose();
        co_return 1;
    }
    std::printf("%s\n", mixer->stemMode() ? "stems" : "mixdown");
    std::printf("unplayable: %lld\n", static_cast<long long>(mixer->unplayableIds().size()));
    // Output to a pipe is buffered, so without the flush a reading test would see these lines
    // late.
    std::fflush(stdout);
    auto starting = mixer->start();
    co_await std::move(starting);
    // Two waits of 500 ms make a second, and the fraction is dropped: 2.7 s gives 5 ticks, and
    // less than 0.5 s gives none, so playback is stopped right after the start.
    const auto ticks = static_cast<int>(args.seconds * 2);
    for (int i = 0; i < ticks && mixer && mixer->playing(); ++i) {
        ClockWait wait(500);
        co_await wait;
        // The mixer may have been deleted while this coroutine was suspended; QPointer is then
        // null.
        if (!mixer)
            break;
        std::printf("playhead: %lld ms\n", static_cast<long long>(mixer->playhead().count() / 1000));
        std::fflush(stdout);
    }
    if (mixer) {
        auto stopping = mixer->stop();
        co_await std::move(stopping);
        mixer->dispose();
    }
    co_return 0;
}

} // namespace

int runPlayCommand(PerformanceController& controller, AudioStorage& storage, const QStringList& args)
{
    // Parsing comes first, so wrong use answers 2 without loading the demos.
    const std::optional<PlayArgs> parsed = parse(args);
    if (!parsed) {
        std::fputs("usage: demo_tool play <id> [--seconds S] [--rate 0.75|0.5] [--loop A B] [--click BPM]\n", stderr);
        return 2;
    }
    const PlayArgs playArgs = *parsed;
    return runToEnd([&controller, &storage, playArgs]() { return play(controller, storage, playArgs); });
}
