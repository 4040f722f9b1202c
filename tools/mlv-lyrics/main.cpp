// mlv-lyrics COMMAND ARGS…: runs one function of the lyric text engine and prints its result.

#include "cli.h"

#include <algorithm>
#include <cstdio>

namespace {

void printUsage(std::FILE* out)
{
    // The list is copied before sorting, so ordering the help by name leaves the registration
    // order that main searches unchanged.
    QList<cli::Command> sorted = cli::commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const cli::Command& a, const cli::Command& b) { return a.name < b.name; });
    std::fputs("usage: mlv-lyrics COMMAND ARGS…\ncommands:\n", out);
    for (const cli::Command& command : sorted)
        std::fprintf(out, "  %s %s\n", qPrintable(command.name), command.usage.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));  // the shell's text is UTF-8
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"help") {
        // Without arguments the usage is an error, sent to stderr with exit code 2; an explicit
        // help request prints to stdout and returns 0.
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const cli::Command& command : cli::commands()) {
        if (command.name != name)
            continue;
        // takeFirst has already removed the command name, so a command sees only its own options
        // and values.
        cli::Args rest(args);
        try {
            const int code = command.run(rest);
            std::fflush(stdout);
            return code;
        } catch (const cli::UsageError& e) {
            // A command rejects its arguments by throwing UsageError, which ends here with its own
            // usage line and the exit code 2 that an unknown command also gets.
            std::fprintf(stderr, "mlv-lyrics %s: %s\nusage: mlv-lyrics %s %s\n", qPrintable(name), e.what(),
                         qPrintable(name), command.usage.toUtf8().constData());
            return 2;
        }
    }
    std::fprintf(stderr, "mlv-lyrics: unknown command '%s'\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
