/*
 * Holds the shared list that command files fill before main() runs and that main() searches by
 * name. A command consumes its arguments step by step, each call removing what it returns, so
 * options are taken first, then positional values, and expectEnd() rejects what is left. Results
 * go to stdout as UTF-8, and records are found by a linear search over a loaded data folder.
 */
#include "tool_frame.h"

#include "data/repositories.h"

#include <cstdio>

namespace tool {

std::optional<QString> Args::option(const QString& name)
{
    const QString flag = QStringLiteral("--") + name;
    const qsizetype at = m_args.indexOf(flag);
    if (at < 0)
        return std::nullopt;
    // Whatever follows the flag is taken as its value, even text that itself begins with "--";
    // only a flag at the very end is an error.
    if (at + 1 >= m_args.size())
        throw UsageError(("missing value after " + flag).toStdString());
    const QString value = m_args.at(at + 1);
    m_args.remove(at, 2);
    return value;
}

QString Args::take(const char* what)
{
    if (m_args.isEmpty())
        throw UsageError(std::string("missing ") + what);
    return m_args.takeFirst();
}

qint64 Args::takeInt(const char* what)
{
    const QString text = take(what);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw UsageError(std::string(what) + " must be a whole number, not " + text.toStdString());
    return value;
}

QStringList Args::rest()
{
    // Leaves the list empty, so a later expectEnd() would pass.
    return std::exchange(m_args, {});
}

void Args::expectEnd()
{
    if (!m_args.isEmpty())
        throw UsageError(("unexpected argument " + m_args.first()).toStdString());
}

namespace {
QList<Command>& registry()
{
    // Created on the first call, so it exists whichever command file is initialized first.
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

void printRaw(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Written by length, so a null character in the text does not cut it short.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

void printLine(const QString& line)
{
    printRaw(line + u'\n');
}

QString listOrNone(const QStringList& items)
{
    return items.isEmpty() ? QStringLiteral("-") : items.join(u' ');
}

QString textOrEmpty(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("\"\"") : text;
}

std::shared_ptr<Song> Stores::song(const QString& id) const
{
    for (const std::shared_ptr<Song>& s : songs) {
        if (s->id == id)
            return s;
    }
    return nullptr;
}

std::shared_ptr<Setlist> Stores::setlist(const QString& id) const
{
    for (const std::shared_ptr<Setlist>& s : setlists) {
        if (s->id == id)
            return s;
    }
    return nullptr;
}

Stores readStores(const QString& dataDir)
{
    JsonSongRepository songs(dataDir);
    JsonSetlistRepository setlists(dataDir);
    Stores stores;
    stores.songs = await(songs.loadAll());
    stores.setlists = await(setlists.loadAll());
    return stores;
}

} // namespace tool
