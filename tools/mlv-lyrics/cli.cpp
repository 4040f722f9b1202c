/*
 * Holds the arguments of one command and the table of commands, and formats what they print.
 * Reading an argument through Args removes it from the list, so a command takes its options first,
 * then its positionals, and expectEnd() rejects whatever is left. Wrong input is reported by
 * throwing UsageError with a text that names the argument.
 */
#include "cli.h"

#include <cstdio>

namespace cli {

std::optional<QString> Args::option(const QString& name)
{
    const QString flagText = QStringLiteral("--") + name;
    const qsizetype at = m_args.indexOf(flagText);
    if (at < 0)
        return std::nullopt;
    if (at + 1 >= m_args.size())
        throw UsageError(("missing value after " + flagText).toStdString());
    // The next argument is taken whatever it looks like, so "--transpose -2" yields "-2". Only the
    // first occurrence is removed; a repeated option stays in the list as a leftover.
    const QString value = m_args.at(at + 1);
    m_args.remove(at, 2);
    return value;
}

std::optional<int> Args::intOption(const QString& name)
{
    const auto value = option(name);
    if (!value)
        return std::nullopt;
    return toInt(*value, qPrintable(QStringLiteral("--") + name));
}

bool Args::flag(const QString& name)
{
    return m_args.removeOne(QStringLiteral("--") + name);
}

QString Args::take(const char* what)
{
    if (m_args.isEmpty())
        throw UsageError(std::string("missing ") + what);
    return m_args.takeFirst();
}

int Args::takeInt(const char* what)
{
    return toInt(take(what), what);
}

std::optional<QString> Args::takeOptional()
{
    if (m_args.isEmpty())
        return std::nullopt;
    return m_args.takeFirst();
}

QStringList Args::rest()
{
    // Leaves the list empty, so a later expectEnd() passes.
    return std::exchange(m_args, {});
}

void Args::expectEnd()
{
    if (!m_args.isEmpty())
        throw UsageError(("unexpected argument " + m_args.first()).toStdString());
}

int toInt(const QString& text, const char* what)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Empty text, fractions and numbers outside int all fail here, for example "2147483648".
    if (!ok)
        throw UsageError(std::string(what) + " must be a whole number, not " + text.toStdString());
    return value;
}

namespace {
// Built on first use, because addCommands() runs from initialisers in other files and C++ sets no
// order between those and a namespace-scope list here.
QList<Command>& registry()
{
    static QList<Command> all;
    return all;
}
} // namespace

bool addCommands(std::initializer_list<Command> commands)
{
    for (const Command& command : commands)
        registry().append(command);
    return true;
}

const QList<Command>& commands()
{
    return registry();
}

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        // The backslash is escaped too, so a real line break and a typed backslash followed by "n"
        // print differently.
        case u'\\': out += QStringLiteral("\\\\"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

QString quotedOrNone(const std::optional<QString>& text)
{
    return text ? quoted(*text) : QStringLiteral("-");
}

QString nameOrNone(const std::optional<QString>& name)
{
    return name ? *name : QStringLiteral("-");
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

} // namespace cli
