/*
 * Implements the subcommands of a command-line tool that works on the app's demos and practice
 * log. Each checks its arguments first; those that touch demos then load them, while the practice
 * ones build their statistics from the preferences. Asynchronous work goes through runToEnd(),
 * whose code becomes the exit code. Otherwise 2 means wrong usage, 1 a failed load or an unknown
 * id, and 0 success.
 */
#include "commands.h"

#include "core/clock.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/practice/projects/practice_stats.h"
#include "features/practice/projects/sample_demo.h"
#include "models/is_app_seeded.h"

#include <QSet>
#include <QTextStream>

#include <cstdio>

namespace {

// One buffered stream shared by the commands, so a command that has written to it flushes before
// returning.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Writes to stderr, which keeps stdout for results, and returns the exit code for the caller to
// pass on.
int usage(const char* text)
{
    std::fprintf(stderr, "usage: demo_tool %s\n", text);
    return 2;
}

QSet<QString> grooveIds(const PerformanceController& controller)
{
    QSet<QString> ids;
    for (const ProjectPtr& p : controller.projects())
        if (isAppSeededGroove(*p))
            ids.insert(p->id);
    return ids;
}

} // namespace

int runSeedSample(DemoToolContext& context, const QStringList& args)
{
    if (args.size() == 2 && args[0] == QStringLiteral("--soundfont"))
        SoundFontEngine::instance().setSoundFontPath(args[1]);
    else if (!args.isEmpty())
        return usage("seed-sample [--soundfont FILE]");
    if (!loadDemos(context))
        return 1;
    // Seeding may decide to create nothing and its result is not looked at, so the new demo is
    // found by comparing the groove ids before and after.
    const QSet<QString> before = grooveIds(context.controller);
    const int code = runToEnd([&context]() -> QCoro::Task<int> {
        auto seeding = maybeSeedSampleDemo(context.controller, context.storage, context.preferences);
        co_await std::move(seeding);
        co_return 0;
    });
    if (code != 0)
        return code;
    const QSet<QString> made = grooveIds(context.controller) - before;
    // Having nothing to seed is a normal outcome and exits with 0.
    if (made.isEmpty()) {
        out() << "no sample demo created\n";
        out().flush();
        return 0;
    }
    const ProjectPtr project = context.controller.byId(*made.begin());
    out() << project->id << '\n';
    for (const TrackPtr& t : project->tracks)
        out() << t->fileName << '\t' << t->name << '\n';
    out().flush();
    return 0;
}

int runList(DemoToolContext& context, const QStringList& args)
{
    if (!args.isEmpty())
        return usage("list");
    if (!loadDemos(context))
        return 1;
    for (const ProjectPtr& p : context.controller.projects())
        out() << p->id << '\t' << p->title << '\t' << p->tracks.size() << " layers\t" << p->updatedAt.toIsoString()
              << '\n';
    out().flush();
    return 0;
}

int runDelete(DemoToolContext& context, const QStringList& args)
{
    if (args.size() != 1)
        return usage("delete <id>");
    if (!loadDemos(context))
        return 1;
    // Looked up before the coroutine starts, so an unknown id exits with 1 and never reaches
    // deleteProject().
    const ProjectPtr project = context.controller.byId(args[0]);
    if (!project) {
        std::fprintf(stderr, "no demo %s\n", args[0].toLocal8Bit().constData());
        return 1;
    }
    const int code = runToEnd([&context, project]() -> QCoro::Task<int> {
        auto deleting = context.controller.deleteProject(project);
        co_await std::move(deleting);
        co_return 0;
    });
    if (code == 0) {
        out() << "deleted " << project->id << '\n';
        out().flush();
    }
    return code;
}

int runPracticeAdd(DemoToolContext& context, const QStringList& args)
{
    bool ok = false;
    // ok stays false when the argument count is wrong, so the one check below covers both that and
    // a number that does not parse, such as 12x.
    const qint64 seconds = args.size() == 3 ? args[1].toLongLong(&ok) : 0;
    if (!ok)
        return usage("practice-add <id> <seconds> <title>");
    PracticeStats stats(context.preferences, Clock::instance());
    const qsizetype before = stats.entries().size();
    const int code = runToEnd([&stats, &args, seconds]() -> QCoro::Task<int> {
        auto adding = stats.add(args[0], seconds, args[2]);
        co_await std::move(adding);
        co_return 0;
    });
    if (code == 0) {
        // The word comes from comparing seconds with the minimum here, not from an answer of
        // add(); the two entry counts show what really happened to the log.
        out() << (seconds < PracticeStats::kMinimumSeconds ? "ignored" : "added") << " (" << stats.entries().size()
              << " entries, " << before << " before)\n";
        out().flush();
    }
    return code;
}

int runPractice(DemoToolContext& context, const QStringList& args)
{
    if (!args.isEmpty())
        return usage("practice");
    const PracticeStats stats(context.preferences, Clock::instance());
    out() << "streak: " << stats.currentStreak() << '\n';
    // The call passes no day count, so the 7 in the label has to match the default argument.
    out() << "days in the last 7: " << stats.daysPracticedInLast() << '\n';
    out() << "daily minutes:";
    for (const qint64 minutes : stats.dailyMinutes(7))
        out() << ' ' << minutes;
    out() << '\n';
    for (const PracticeSong& song : stats.topSongs())
        out() << "top: " << song.title << " (" << song.minutes << " min)\n";
    out().flush();
    return 0;
}
