#pragma once

// The frame of mlv-setlist: commands register themselves by name from their own files, take
// their arguments through Args and print through the helpers below, so every command prints
// alike: lists space-separated, none as "-", an empty text as "".

#include "data/repository.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tool {

// A wrong command line; main() prints it with the command's usage and exits 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command that cannot do its work (unknown id, unreadable store); main() prints it, exits 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class Args
{
public:
    explicit Args(QStringList args) : m_args(std::move(args)) {}
    // Removes "--name VALUE" and answers VALUE, or none when absent.
    std::optional<QString> option(const QString& name);
    QString take(const char* what);
    qint64 takeInt(const char* what);
    QStringList rest();
    void expectEnd();

private:
    QStringList m_args;
};

struct Command {
    QString name;
    QString usage;
    bool needsData = true; // takes --data DIR
    std::function<int(Args&, const QString& dataDir)> run;
};

bool addCommands(std::initializer_list<Command> commands);
const QList<Command>& commands();

// Writes the text as UTF-8, exactly, with no line break added.
void printRaw(const QString& text);
// Writes the line and "\n".
void printLine(const QString& line);
// "a b c", or "-" for none.
QString listOrNone(const QStringList& items);
// The text, or "" for an empty text.
QString textOrEmpty(const QString& text);

// Runs the event loop until the task completes; answers its result or rethrows its exception.
template<class T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    bool done = false;
    auto drive = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                value = true;
            } else {
                value.emplace(co_await std::move(t));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto driver = drive(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// The stores of a data folder, read as they are (no repairs).
struct Stores {
    RecordList<Song> songs;
    RecordList<Setlist> setlists;

    std::shared_ptr<Song> song(const QString& id) const;
    std::shared_ptr<Setlist> setlist(const QString& id) const;
};
Stores readStores(const QString& dataDir);

} // namespace tool
