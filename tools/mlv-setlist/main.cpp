// mlv-setlist [--data DIR] COMMAND ARGS…: the setlist exports and the setlist controller on a
// data folder, printed in a fixed form; also writes the songbook benchmark's inputs.

#include "tool_frame.h"

#include "core/assets.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

void printUsage(std::FILE* out)
{
    // Sorts a copy, because the registered order depends on the order in which the command files
    // were initialized.
    QList<tool::Command> sorted = tool::commands();
    std::sort(sorted.begin(), sorted.end(), [](const tool::Command& a, const tool::Command& b) { return a.name < b.name; });
    std::fputs("usage: mlv-setlist [--data DIR] COMMAND ARGS…\ncommands:\n", out);
    for (const tool::Command& command : sorted)
        std::fprintf(out, "  %s%s %s\n", command.needsData ? "--data DIR " : "", qPrintable(command.name),
                     command.usage.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts and text layout need a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform is chosen, since the constructor reads that variable; a platform
    // already set by the caller is kept. applicationDirPath() below also needs this object to
    // exist.
    QGuiApplication app(argc, argv);
    setAssetRoot(qEnvironmentVariableIsSet("MELVARRA_ASSET_ROOT")
                     ? qEnvironmentVariable("MELVARRA_ASSET_ROOT")
                     : QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i])); // the shell's text is UTF-8
    std::optional<QString> dataDir;
    // The option may stand anywhere, even after the command name. A "--data" that comes last has
    // no value and stays in args. The path is made absolute against the working directory.
    if (const qsizetype at = args.indexOf(QStringLiteral("--data")); at >= 0 && at + 1 < args.size()) {
        dataDir = QDir(args.at(at + 1)).absolutePath();
        args.remove(at, 2);
    }
    // Help that was asked for goes to stdout with code 0; a call with no arguments is an error, so
    // it goes to stderr with code 2.
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"help") {
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const tool::Command& command : tool::commands()) {
        if (command.name != name)
            continue;
        tool::Args rest(args);
        // UsageError also derives from std::exception, so its handler has to come first, or wrong
        // command lines would exit 1 without the usage text. The --data check sits inside the try
        // to be reported the same way.
        try {
            if (command.needsData && !dataDir)
                throw tool::UsageError("--data DIR is required");
            const int code = command.run(rest, dataDir.value_or(QString()));
            std::fflush(stdout);
            return code;
        } catch (const tool::UsageError& e) {
            std::fprintf(stderr, "mlv-setlist %s: %s\nusage: mlv-setlist %s%s %s\n", qPrintable(name), e.what(),
                         command.needsData ? "--data DIR " : "", qPrintable(name), command.usage.toUtf8().constData());
            return 2;
        } catch (const std::exception& e) {
            // Pushes out what the command has already printed, so it comes before the error when
            // both streams go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "mlv-setlist %s: %s\n", qPrintable(name), e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "mlv-setlist: unknown command '%s'\n", qPrintable(name));
    printUsage(stderr);
    return 2;
}
