/*
 * Keeps the settings as one JSON object in memory and mirrors it to a file. The constructor and
 * reload() fill the object through readFile(), and the typed getters look a key up in it and check
 * its JSON type. A setter changes memory, emits changed and then queues a dump of the whole
 * object, so listeners already see the new value while the write is pending. With an empty path
 * nothing is read or written.
 */
#include "core/preferences.h"

#include "core/async.h"
#include "core/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Qt's usual UTF-8 decoding drops a byte order mark at the start of a text; a key or text read from
// the file keeps every character it was written with, so a key listed by keys() is found again.
QString fromStored(const std::string& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace

QString Preferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/melvarra/preferences.json");
}

Preferences::Preferences(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    readFile();
}

Preferences::Preferences(InMemoryTag, QObject* parent) : QObject(parent) {}

Preferences::~Preferences() = default;

void Preferences::readFile()
{
    // Emptied first, so a missing, blank or unreadable file leaves no values from an earlier read.
    m_values = Json::object();
    m_loadError.clear();
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    // A missing file is an ordinary first start: no values and no error.
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        // A file of nothing but whitespace counts as empty settings, not as a parse error.
        if (!bytes.trimmed().isEmpty()) {
            try {
                Json parsed = jsonread::parse(bytes, QString());
                if (parsed.is_object())
                    m_values = std::move(parsed);
                else
                    problem = QStringLiteral("not a JSON object");
            } catch (const RecordReadError& e) {
                problem = e.problem();
            }
        }
    }
    if (!problem.isEmpty()) {
        m_loadError = QStringLiteral("%1: %2").arg(QFileInfo(m_path).fileName(), problem);
        // The zero-padded stamp is the moment of the failed read, not of the later rename: 9:05:03
        // gives a name ending in -090503.
        const auto f = LocalDateTime::now().fields();
        m_unreadableAside = m_path
                            + QString::asprintf(".unreadable-%04d%02d%02d-%02d%02d%02d", f.year, f.month, f.day, f.hour,
                                                f.minute, f.second);
        m_asideName = QFileInfo(m_unreadableAside).fileName();
    }
}

QString Preferences::unreadableAsideName() const
{
    // The name is still reported after persist() has moved the file, until a later read succeeds.
    return m_loadError.isEmpty() ? QString() : m_asideName;
}

const Json* Preferences::value(const QString& key) const
{
    // The pointer leads into m_values, so it must not be kept across a change or a reload.
    auto it = m_values.find(key.toStdString());
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const Json* v = value(key);
    // Nothing is converted: a stored 1 or "true" is not a bool and reads as absent.
    return v && v->is_boolean() ? std::optional(v->get<bool>()) : std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    const Json* v = value(key);
    // A number held as floating point, such as 3.0, is absent here, though getDouble() returns it.
    return v && v->is_number_integer() ? std::optional(v->get<qint64>()) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    const Json* v = value(key);
    return v && v->is_number() ? std::optional(v->get<double>()) : std::nullopt;
}

std::optional<QString> Preferences::getString(const QString& key) const
{
    const Json* v = value(key);
    return v && v->is_string() ? std::optional(fromStored(v->get_ref<const std::string&>()))
                               : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    const Json* v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList out;
    for (const Json& e : *v) {
        // One element that is not text makes the whole list absent: ["a", 1] gives nullopt, not a
        // list of "a".
        if (!e.is_string())
            return std::nullopt;
        out.append(fromStored(e.get_ref<const std::string&>()));
    }
    return out;
}

bool Preferences::contains(const QString& key) const { return value(key) != nullptr; }

QStringList Preferences::keys() const
{
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        out.append(fromStored(it.key()));
    return out;
}

QCoro::Task<> Preferences::setBool(const QString& key, bool v) { return set(key, v); }
QCoro::Task<> Preferences::setInt(const QString& key, qint64 v) { return set(key, v); }
QCoro::Task<> Preferences::setDouble(const QString& key, double v) { return set(key, v); }
QCoro::Task<> Preferences::setString(const QString& key, const QString& v) { return set(key, v.toStdString()); }
QCoro::Task<> Preferences::setStringList(const QString& key, const QStringList& v)
{
    return set(key, jsonwrite::textList(v));
}

QCoro::Task<> Preferences::set(const QString& key, Json v)
{
    // The old value is not compared, so setting the same value again still emits changed and
    // queues a write.
    m_values[key.toStdString()] = std::move(v);
    emit changed(key);
    return persist();
}

QCoro::Task<> Preferences::remove(const QString& key)
{
    // Removing a key that is not there emits nothing, writes nothing and returns a finished task.
    if (m_values.erase(key.toStdString()) == 0)
        return completedTask();
    emit changed(key);
    return persist();
}

QCoro::Task<> Preferences::reload()
{
    if (m_path.isEmpty())
        co_return;
    // Queued writes land first; then the file, not memory, is what counts. A change made while
    // this waited to resume is not in the file yet: reading it then would drop that change.
    while (!m_chain.isIdle()) {
        QCoro::Task<> settling = m_chain.idle();
        co_await std::move(settling);
    }
    readFile();
    // The whole object was replaced, so the empty key stands for no single setting: listeners
    // should look again at whatever they use.
    emit changed(QString());
}

QCoro::Task<> Preferences::persist()
{
    if (m_path.isEmpty())
        return completedTask();
    const QString dir = QFileInfo(m_path).absolutePath();
    // The folder may not exist before the first save.
    QDir().mkpath(dir);
    if (!m_unreadableAside.isEmpty()) {
        // Keep the unreadable file for the user before it is replaced.
        QFile::rename(m_path, m_unreadableAside);
        // Cleared so that the next write does not move the newly written settings aside as well.
        m_unreadableAside.clear();
    }
    // The object is dumped now, not when the write gets its turn, so the queued write holds its
    // own bytes and later changes to m_values cannot alter them.
    return m_chain.write(m_path, [bytes = QByteArray::fromStdString(jsonwrite::dump(m_values))]() { return bytes; });
}
