// demo_tool: the demo projects over the normal data folder and preferences, for checking the
// controller, the sample groove, playback and the practice log by hand and from the integration
// tests.

#include "commands.h"
#include "demo_tool_context.h"
#include "play_command.h"

#include "core/app_log.h"
#include "core/assets.h"

#include "build_tree.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Prints to stderr and answers 2, so main can return the result directly as the exit code for
// wrong use.
int usage()
{
    std::fputs("usage: demo_tool seed-sample [--soundfont FILE] | list | delete <id> |\n"
               "       play <id> [--seconds S] [--rate 0.75|0.5] [--loop A B] [--click BPM] |\n"
               "       practice-add <id> <seconds> <title> | practice\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before runToEnd starts an event loop.
    QCoreApplication app(argc, argv);
    // The environment variable wins over the build tree as soon as it is set, even to an empty
    // value.
    setAssetRoot(qEnvironmentVariableIsSet("MELVARRA_ASSET_ROOT") ? qEnvironmentVariable("MELVARRA_ASSET_ROOT")
                                                                   : test_build_tree::qtPath(DEMO_TOOL_ASSET_ROOT));
    QStringList args;
    // Skips the program name and reads the rest as UTF-8, so titles with accented letters arrive
    // whole.
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));
    // takeFirst needs a non-empty list. Leaving here also means that a bare call builds no
    // context.
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();

    DemoToolContext context;
    // Needs the folder worked out by the context, so it follows the context and comes before the
    // commands.
    AppLog::init(context.dataDir);
    if (command == QStringLiteral("seed-sample"))
        return runSeedSample(context, args);
    if (command == QStringLiteral("list"))
        return runList(context, args);
    if (command == QStringLiteral("delete"))
        return runDelete(context, args);
    if (command == QStringLiteral("practice-add"))
        return runPracticeAdd(context, args);
    if (command == QStringLiteral("play"))
        return runPlayCommand(context.controller, context.storage, args);
    if (command == QStringLiteral("practice"))
        return runPractice(context, args);
    // An unknown command ends here, after the context and the log have been set up.
    return usage();
}
