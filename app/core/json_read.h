#pragma once

#include "core/local_date_time.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string_view>

using Json = nlohmann::ordered_json;

// A stored record that does not read. Carries where it happened so that the message names the
// file, the element and the key: `notes.json: element 2: "capo": expected a number, found text`.
class RecordReadError : public std::runtime_error
{
public:
    RecordReadError(QString key, QString problem);

    const QString& key() const { return m_key; }
    const QString& problem() const { return m_problem; }
    const QString& file() const { return m_file; }
    int element() const { return m_element; }

    // Nested readers call this on the way out so the key reads as a path: attachments[1].durationMs
    RecordReadError within(const QString& outerKey, int index = -1) const;
    RecordReadError inFile(const QString& file, int element) const;
    QString message() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    void refresh();
    QString m_key, m_problem, m_file;
    int m_element = -1;
    std::string m_what;
};

// Outside bytes (files, preferences, answers from the network) become values only here. The
// library parses any depth, but copying a value recurses once per level, so a text nested tens of
// thousands deep would overflow the stack; it is refused before the library sees it.
namespace jsonread {

// Far above what any record of ours nests.
inline constexpr int kMaxDepth = 256;

// Past the closing quotation mark of a string whose text starts at p (just after the opening
// one), or nullptr when the text ends first.
const char* pastString(const char* p, const char* end);

// Whether arrays and objects open more than maxDepth deep anywhere in text; brackets inside
// strings do not count. Linear and allocation-free.
bool nestsTooDeeply(std::string_view text, int maxDepth = kMaxDepth);
// The reason given for such a text.
QString tooDeepReason();

// text as a value. Throws RecordReadError naming fileName (when given) for a text nested too
// deeply or not valid JSON (with the library's reason).
Json parse(std::string_view text, const QString& fileName);
inline Json parse(const QByteArray& text, const QString& fileName)
{
    return parse(std::string_view(text.constData(), static_cast<size_t>(text.size())), fileName);
}

// The same without a reason: nullopt for anything parse refuses. A part of a larger text passes
// the depth its place leaves it.
std::optional<Json> tryParse(std::string_view text, int maxDepth = kMaxDepth);
inline std::optional<Json> tryParse(const QByteArray& text)
{
    return tryParse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// Whether parse would take text, without making the value.
bool accepts(std::string_view text);
inline bool accepts(const QByteArray& text)
{
    return accepts(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

} // namespace jsonread

// Strict typed readers shared by every record. Absent keys and null read the same; a value of
// the wrong JSON type throws RecordReadError naming the key.
namespace jsonread {

// "text", "a number", … as the error messages name JSON types.
QString typeName(const Json& v);

// The value of key, or nullptr when absent or null. obj must be an object.
const Json* find(const Json& obj, const char* key);

QString requiredText(const Json& obj, const char* key);
QString text(const Json& obj, const char* key, const QString& fallback = {});
std::optional<QString> optText(const Json& obj, const char* key);

// Integers accept any JSON number, truncated toward zero; outside the 64-bit range fails.
qint64 requiredInt(const Json& obj, const char* key);
qint64 integer(const Json& obj, const char* key, qint64 fallback);
std::optional<qint64> optInt(const Json& obj, const char* key);

double real(const Json& obj, const char* key, double fallback);
std::optional<double> optReal(const Json& obj, const char* key);

bool boolean(const Json& obj, const char* key, bool fallback);

// nullptr when absent or null; throws when present with another type.
const Json* optObject(const Json& obj, const char* key);
const Json* optArray(const Json& obj, const char* key);

// Required: absent, null, non-text or unparsable fails.
LocalDateTime requiredTimestamp(const Json& obj, const char* key);
// Absent or null gives nullopt; present must be text that parses.
std::optional<LocalDateTime> optTimestamp(const Json& obj, const char* key);
// Absent, null, non-text or unparsable gives nullopt (lenient stamps).
std::optional<LocalDateTime> lenientTimestamp(const Json& obj, const char* key);

// Elements turned into their text form (numbers as decimal text); other types fail.
QStringList textList(const Json& obj, const char* key);
// Elements must all be text.
QStringList strictTextList(const Json& obj, const char* key);

// Reads each element of an array of objects with read(element); errors name key[index].
template<class F>
auto objects(const Json& obj, const char* key, F read)
{
    QList<decltype(read(obj))> out;
    const Json* arr = optArray(obj, key);
    if (!arr)
        return out;
    out.reserve(arr->size());
    int index = 0;
    for (const Json& e : *arr) {
        if (!e.is_object())
            throw RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(typeName(e)))
                .within(QString::fromLatin1(key), index);
        try {
            out.append(read(e));
        } catch (const RecordReadError& err) {
            throw err.within(QString::fromLatin1(key), index);
        }
        ++index;
    }
    return out;
}

} // namespace jsonread

// Writers: the UTF-8 JSON forms of Qt values.
namespace jsonwrite {
inline Json text(const QString& s) { return s.toStdString(); }
inline Json optText(const std::optional<QString>& s) { return s ? Json(s->toStdString()) : Json(nullptr); }
inline Json stamp(const LocalDateTime& t) { return t.toIsoStdString(); }
inline Json optStamp(const std::optional<LocalDateTime>& t) { return t ? Json(t->toIsoStdString()) : Json(nullptr); }
template<class T>
Json opt(const std::optional<T>& v)
{
    return v ? Json(*v) : Json(nullptr);
}
Json textList(const QStringList& list);
// Compact UTF-8, non-ASCII unescaped.
std::string dump(const Json& j);
// The same as bytes; sizeHint (the expected length) saves regrowing large texts.
QByteArray dumpUtf8(const Json& j, qsizetype sizeHint = 0);
} // namespace jsonwrite
