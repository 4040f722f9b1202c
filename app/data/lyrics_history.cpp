#include "data/lyrics_history.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/atomic_file.h"
#include "core/clock.h"

#include <QFile>
#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kFileName = QStringLiteral("lyrics_history.json");

struct Entry {
    QString key;
    QList<LyricsSnapshot> snapshots;
};

// What identifies one version of the file: a restore that replaces it changes at least one.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

struct LoadResult {
    std::vector<Entry> entries;
    FileStamp stamp;
    QString problem; // non-empty: the file was not read to its end
};

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

FileStamp stampOf(const struct stat& st)
{
    return {true, static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<quint64>(st.st_ino)};
}

FileStamp stampOfPath(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

// Reads the file as a stream of events, so thousands of keys cost no key lookups, and stops at
// the first thing that does not read; the keys completed before it stay.
class HistoryReader final : public nlohmann::json_sax<Json>
{
public:
    std::vector<Entry> entries;
    QString problem;

    bool null() override { return value(Json(nullptr)); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(v)); }
    bool binary(binary_t&) override { return fail(QStringLiteral("unexpected binary value")); }

    bool start_object(std::size_t) override
    {
        switch (m_depth) {
        case 0: m_depth = 1; return true;
        case 1: return fail(QStringLiteral("\"%1\" is not a list").arg(m_key));
        case 2:
            m_snapshot = Json::object();
            m_depth = 3;
            return true;
        case 3: m_snapshot[m_field] = Json::object(); break; // a nested value: its contents are skipped
        default: break;
        }
        ++m_depth;
        return true;
    }

    bool end_object() override
    {
        if (m_depth == 3) {
            try {
                m_list.append(LyricsSnapshot::fromJson(m_snapshot));
            } catch (const RecordReadError& e) {
                return fail(QStringLiteral("\"%1\", snapshot %2: %3").arg(m_key).arg(m_list.size() + 1).arg(e.message()));
            }
        }
        --m_depth;
        return true;
    }

    bool start_array(std::size_t) override
    {
        switch (m_depth) {
        case 0: return fail(QStringLiteral("the file is not a JSON object"));
        case 1:
            m_list.clear();
            m_depth = 2;
            return true;
        case 2: return fail(QStringLiteral("\"%1\": a snapshot is not an object").arg(m_key));
        case 3: m_snapshot[m_field] = Json::array(); break;
        default: break;
        }
        ++m_depth;
        return true;
    }

    bool end_array() override
    {
        if (m_depth == 2)
            commit();
        --m_depth;
        return true;
    }

    bool key(string_t& k) override
    {
        if (m_depth == 1)
            m_key = QString::fromStdString(k);
        else if (m_depth == 3)
            m_field = k;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        return fail(QStringLiteral("not valid JSON at byte %1").arg(position));
    }

private:
    bool value(Json v)
    {
        switch (m_depth) {
        case 0: return fail(QStringLiteral("the file is not a JSON object"));
        case 1:
            if (!v.is_null())
                return fail(QStringLiteral("\"%1\" is not a list").arg(m_key));
            m_list.clear(); // null reads as no snapshots
            commit();
            return true;
        case 2: return fail(QStringLiteral("\"%1\": a snapshot is not an object").arg(m_key));
        case 3: m_snapshot[m_field] = std::move(v); return true;
        default: return true;
        }
    }

    void commit()
    {
        if (const auto it = m_index.constFind(m_key); it != m_index.cend()) {
            entries[static_cast<size_t>(*it)].snapshots = m_list;
        } else {
            m_index.insert(m_key, static_cast<qsizetype>(entries.size()));
            entries.push_back({m_key, m_list});
        }
    }

    bool fail(const QString& why)
    {
        if (problem.isEmpty())
            problem = why;
        return false;
    }

    int m_depth = 0; // 1: the top object, 2: a key's list, 3: a snapshot, more: inside a snapshot's value
    QString m_key;
    std::string m_field;
    Json m_snapshot;
    QList<LyricsSnapshot> m_list;
    QHash<QString, qsizetype> m_index;
};

// nullopt when the file is still the version `known` names (nothing to read).
std::optional<LoadResult> readHistory(const QString& path, const std::optional<FileStamp>& known)
{
    LoadResult result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            result.problem = errnoText(errno);
        if (known && *known == result.stamp)
            return std::nullopt;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.problem = errnoText(errno);
        ::close(fd);
        return result;
    }
    result.stamp = stampOf(st);
    if (known && *known == result.stamp) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    QByteArray bytes;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        bytes = file.readAll();
    else
        ::close(fd);
    if (file.error() != QFileDevice::NoError) {
        result.problem = file.errorString();
        return result;
    }
    // The streaming reader builds nothing deep, but a text past the shared limit is unreadable
    // here as everywhere else (a restore refuses it too).
    if (jsonread::nestsTooDeeply(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) {
        result.problem = jsonread::tooDeepReason();
        return result;
    }
    HistoryReader reader;
    bool complete = false;
    try {
        complete = Json::sax_parse(bytes.cbegin(), bytes.cend(), &reader);
    } catch (const std::exception& e) {
        reader.problem = QString::fromUtf8(e.what());
    }
    result.entries = std::move(reader.entries);
    if (!complete)
        result.problem = reader.problem.isEmpty() ? QStringLiteral("not readable") : reader.problem;
    return result;
}

QByteArray encodeHistory(const std::vector<Entry>& entries)
{
    std::string out;
    out += '{';
    bool first = true;
    for (const Entry& e : entries) {
        if (!first)
            out += ',';
        first = false;
        out += jsonwrite::dump(Json(e.key.toStdString()));
        out += ':';
        Json list = Json::array();
        for (const LyricsSnapshot& s : e.snapshots)
            list.push_back(s.toJson());
        out += jsonwrite::dump(list);
    }
    out += '}';
    return QByteArray::fromStdString(out);
}

// Copies the file to <file>.unreadable-<yyyyMMdd-HHmmss> (a free name); answers the name, or an
// empty text when there is no file to keep.
QString keepAside(const QString& path, const LocalDateTime& now)
{
    if (!QFile::exists(path))
        return {};
    const LocalDateTime::Fields f = now.toLocal().fields();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    const QString base = path + QStringLiteral(".unreadable-") + QLatin1String(stamp);
    QString target = base;
    for (int n = 2; QFile::exists(target); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    QFile source(path);
    if (!source.copy(target))
        throw FileWriteError(target, source.errorString());
    return target;
}

struct WriteOutcome {
    FileStamp stamp;
    std::exception_ptr error;
};

// Finishes an operation's turn however the operation ends, letting the next one start.
struct Turn {
    QPromise<void> promise;
    Turn() { promise.start(); }
    ~Turn() { promise.finish(); }
};

} // namespace

LyricsSnapshot LyricsSnapshot::fromJson(const Json& obj)
{
    return {jsonread::requiredTimestamp(obj, "at"), jsonread::text(obj, "text")};
}

Json LyricsSnapshot::toJson() const
{
    Json j = Json::object();
    j["at"] = jsonwrite::stamp(at);
    j["text"] = jsonwrite::text(text);
    return j;
}

struct LyricsHistory::State {
    QString path;
    Clock* clock = nullptr; // nullptr: the process clock
    int limit = kDefaultLimit;

    bool loaded = false;
    std::vector<Entry> entries;
    QHash<QString, qsizetype> index;
    FileStamp stamp;      // the file as this object last read or wrote it
    QString unreadAside;  // why the file was not fully read; it is copied aside before the next write
    QFuture<void> latest; // the turn of the operation called last (a default future is finished)

    LocalDateTime now() const { return (clock ? *clock : Clock::instance()).now(); }

    void apply(LoadResult&& r)
    {
        entries = std::move(r.entries);
        index.clear();
        index.reserve(static_cast<qsizetype>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            index.insert(entries[i].key, static_cast<qsizetype>(i));
        stamp = r.stamp;
        unreadAside = r.problem;
        loaded = true;
    }
};

LyricsHistory::LyricsHistory(QString dataDir, Clock& clock, int limit) : m_state(std::make_shared<State>())
{
    m_state->path = dataDir + QLatin1Char('/') + kFileName;
    m_state->clock = &clock;
    m_state->limit = limit;
}

LyricsHistory::LyricsHistory(QString dataDir) : m_state(std::make_shared<State>())
{
    m_state->path = dataDir + QLatin1Char('/') + kFileName;
}

LyricsHistory::~LyricsHistory() = default;

QString LyricsHistory::filePath() const { return m_state->path; }

// Loads on first use and again when the file changed on disk since this object last read or
// wrote it. Runs inside an operation's turn, so loads never overlap and are shared.
QCoro::Task<> LyricsHistory::ensureLoaded(std::shared_ptr<State> s)
{
    std::optional<FileStamp> known;
    if (s->loaded)
        known = s->stamp;
    auto read = [path = s->path, known] { return readHistory(path, known); };
    std::optional<LoadResult> result = co_await runOnWorker(std::move(read));
    if (!result)
        co_return;
    if (s->loaded)
        AppLog::log(QStringLiteral("app"), QStringLiteral("lyrics history changed on disk; read it again"));
    s->apply(std::move(*result));
}

QCoro::Task<> LyricsHistory::snapshot(QString key, QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    const std::shared_ptr<State> s = m_state;
    const QFuture<void> previous = s->latest;
    Turn turn;
    s->latest = turn.promise.future();
    if (!previous.isFinished())
        co_await previous;

    co_await ensureLoaded(s);
    qsizetype at = s->index.value(key, -1);
    if (at < 0) {
        at = static_cast<qsizetype>(s->entries.size());
        s->index.insert(key, at);
        s->entries.push_back({key, {}});
    }
    QList<LyricsSnapshot>& list = s->entries[static_cast<size_t>(at)].snapshots;
    if (!list.isEmpty() && list.first().text == text)
        co_return;
    list.prepend({s->now(), text});
    if (list.size() > s->limit)
        list.resize(s->limit);

    if (!s->unreadAside.isEmpty()) {
        auto aside = [path = s->path, now = s->now()] { return keepAside(path, now); };
        const QString kept = co_await runOnWorker(std::move(aside));
        if (!kept.isEmpty())
            AppLog::log(QStringLiteral("app"),
                        QStringLiteral("lyrics history was not fully readable (%1); kept it as %2")
                            .arg(s->unreadAside, kept));
        s->unreadAside.clear();
    }

    auto write = [path = s->path, entries = s->entries] {
        WriteOutcome out;
        try {
            writeFileAtomicSync(path, encodeHistory(entries));
        } catch (...) {
            out.error = std::current_exception();
        }
        // Even a failed write may have changed the file; what is there now is this object's own
        // doing and must not read as a restore.
        out.stamp = stampOfPath(path);
        return out;
    };
    const WriteOutcome outcome = co_await runOnWorker(std::move(write));
    s->stamp = outcome.stamp;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

QCoro::Task<QList<LyricsSnapshot>> LyricsHistory::entries(QString key)
{
    const std::shared_ptr<State> s = m_state;
    const QFuture<void> previous = s->latest;
    Turn turn;
    s->latest = turn.promise.future();
    if (!previous.isFinished())
        co_await previous;

    co_await ensureLoaded(s);
    const qsizetype at = s->index.value(key, -1);
    if (at < 0)
        co_return QList<LyricsSnapshot>{};
    // A copy: QCoro would move from the held list itself.
    co_return QList<LyricsSnapshot>(s->entries[static_cast<size_t>(at)].snapshots);
}
