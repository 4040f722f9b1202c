#include "core/json_read.h"

#include <cmath>
#include <limits>

RecordReadError::RecordReadError(QString key, QString problem)
    : std::runtime_error(std::string()), m_key(std::move(key)), m_problem(std::move(problem))
{
    refresh();
}

RecordReadError RecordReadError::within(const QString& outerKey, int index) const
{
    RecordReadError e = *this;
    QString prefix = outerKey;
    if (index >= 0)
        prefix += QStringLiteral("[%1]").arg(index);
    if (e.m_key.isEmpty())
        e.m_key = prefix;
    else
        e.m_key = prefix + (e.m_key.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral(".")) + e.m_key;
    e.refresh();
    return e;
}

RecordReadError RecordReadError::inFile(const QString& file, int element) const
{
    RecordReadError e = *this;
    e.m_file = file;
    e.m_element = element;
    e.refresh();
    return e;
}

QString RecordReadError::message() const { return QString::fromStdString(m_what); }

void RecordReadError::refresh()
{
    QString msg;
    if (!m_file.isEmpty())
        msg += m_file + QStringLiteral(": ");
    if (m_element >= 0)
        msg += QStringLiteral("element %1: ").arg(m_element);
    if (!m_key.isEmpty())
        msg += QLatin1Char('"') + m_key + QStringLiteral("\": ");
    msg += m_problem;
    m_what = msg.toStdString();
}

namespace jsonread {
namespace {

[[noreturn]] void wrongType(const char* key, const char* expected, const Json& found)
{
    throw RecordReadError(QString::fromLatin1(key),
                          QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), typeName(found)));
}

[[noreturn]] void missing(const char* key)
{
    throw RecordReadError(QString::fromLatin1(key), QStringLiteral("is required"));
}

qint64 truncateToInt(const char* key, const Json& v)
{
    if (v.is_number_integer())
        return v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                   ? (throw RecordReadError(QString::fromLatin1(key), QStringLiteral("number out of range")), 0)
                   : v.get<qint64>();
    if (!v.is_number())
        wrongType(key, "a number", v);
    const double d = std::trunc(v.get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        throw RecordReadError(QString::fromLatin1(key), QStringLiteral("number out of range"));
    return static_cast<qint64>(d);
}

QString toQString(const Json& v) { return QString::fromStdString(v.get_ref<const std::string&>()); }

} // namespace

QString typeName(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::boolean: return QStringLiteral("a truth value");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return QStringLiteral("a number");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::array: return QStringLiteral("an array");
    default: return QStringLiteral("an unknown value");
    }
}

const Json* find(const Json& obj, const char* key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString requiredText(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        missing(key);
    if (!v->is_string())
        wrongType(key, "text", *v);
    return toQString(*v);
}

QString text(const Json& obj, const char* key, const QString& fallback)
{
    const Json* v = find(obj, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongType(key, "text", *v);
    return toQString(*v);
}

std::optional<QString> optText(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongType(key, "text", *v);
    return toQString(*v);
}

qint64 requiredInt(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        missing(key);
    return truncateToInt(key, *v);
}

qint64 integer(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = find(obj, key);
    return v ? truncateToInt(key, *v) : fallback;
}

std::optional<qint64> optInt(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    return truncateToInt(key, *v);
}

double real(const Json& obj, const char* key, double fallback)
{
    return optReal(obj, key).value_or(fallback);
}

std::optional<double> optReal(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongType(key, "a number", *v);
    return v->get<double>();
}

bool boolean(const Json& obj, const char* key, bool fallback)
{
    const Json* v = find(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongType(key, "a truth value", *v);
    return v->get<bool>();
}

const Json* optObject(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (v && !v->is_object())
        wrongType(key, "an object", *v);
    return v;
}

const Json* optArray(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (v && !v->is_array())
        wrongType(key, "an array", *v);
    return v;
}

LocalDateTime requiredTimestamp(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v)
        missing(key);
    if (!v->is_string())
        wrongType(key, "a timestamp text", *v);
    auto t = LocalDateTime::parse(std::string_view(v->get_ref<const std::string&>()));
    if (!t)
        throw RecordReadError(QString::fromLatin1(key), QStringLiteral("not a timestamp: %1").arg(toQString(*v)));
    return *t;
}

std::optional<LocalDateTime> optTimestamp(const Json& obj, const char* key)
{
    if (!find(obj, key))
        return std::nullopt;
    return requiredTimestamp(obj, key);
}

std::optional<LocalDateTime> lenientTimestamp(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return LocalDateTime::parse(std::string_view(v->get_ref<const std::string&>()));
}

QStringList textList(const Json& obj, const char* key)
{
    QStringList out;
    const Json* arr = optArray(obj, key);
    if (!arr)
        return out;
    int index = 0;
    for (const Json& e : *arr) {
        if (e.is_string())
            out.append(toQString(e));
        else if (e.is_number())
            out.append(QString::fromStdString(e.dump()));
        else
            throw RecordReadError(QString(), QStringLiteral("expected text, found %1").arg(typeName(e)))
                .within(QString::fromLatin1(key), index);
        ++index;
    }
    return out;
}

QStringList strictTextList(const Json& obj, const char* key)
{
    QStringList out;
    const Json* arr = optArray(obj, key);
    if (!arr)
        return out;
    int index = 0;
    for (const Json& e : *arr) {
        if (!e.is_string())
            throw RecordReadError(QString(), QStringLiteral("expected text, found %1").arg(typeName(e)))
                .within(QString::fromLatin1(key), index);
        out.append(toQString(e));
        ++index;
    }
    return out;
}

} // namespace jsonread

namespace jsonwrite {

Json textList(const QStringList& list)
{
    Json arr = Json::array();
    for (const QString& s : list)
        arr.push_back(s.toStdString());
    return arr;
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace jsonwrite
