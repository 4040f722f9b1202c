#pragma once

// The frame of mlv-lyrics: commands register themselves by name from their own files, read their
// arguments through Args and print through the helpers below, so every command prints alike:
// free texts quoted and escaped, names bare and space-separated, none as "-", yes/no per argument.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace cli {

// A wrong command line; main() prints the message and the command's usage and exits 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments after the command name. Options are recognised only by the names a command
// asks for, so "-2" stays a positional number.
class Args {
public:
    explicit Args(QStringList args) : m_args(std::move(args)) {}

    // Removes "--name VALUE" and returns VALUE, or none when absent.
    std::optional<QString> option(const QString& name);
    std::optional<int> intOption(const QString& name);
    // Removes "--name" and tells whether it was there.
    bool flag(const QString& name);

    // Positional arguments, in order; call after the options are taken.
    QString take(const char* what);
    int takeInt(const char* what);
    std::optional<QString> takeOptional();
    QStringList rest();
    void expectEnd();

private:
    QStringList m_args;
};

int toInt(const QString& text, const char* what);

using Run = std::function<int(Args&)>;

struct Command {
    QString name;
    QString usage;  // the arguments, e.g. "N CHORD…"
    Run run;
};

// Registers commands at start-up; returns true so a file can write
// `const bool registered = cli::addCommands({...});`.
bool addCommands(std::initializer_list<Command> commands);
const QList<Command>& commands();

// "text" with \n, \r, \t, \" and \\ escaped.
QString quoted(const QString& text);
QString quotedOrNone(const std::optional<QString>& text);
QString nameOrNone(const std::optional<QString>& name);
QString yesNo(bool value);

// Writes the line (UTF-8) and "\n" to standard output.
void printLine(const QString& line);

} // namespace cli
