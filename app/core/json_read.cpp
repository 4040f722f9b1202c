/*
 * Turns JSON text into checked values and back into text. On the way in, parse and its siblings
 * scan the nesting depth before the library builds anything; the typed getters then fetch members
 * through find, which treats an absent key and a null alike, and report a wrong type as a
 * RecordReadError. Such an error can be given its outer keys and file name step by step, each time
 * as a new copy. On the way out, one recursive walk appends to the output, escaping strings itself
 * and leaving reals and invalid UTF-8 to the library.
 */
#include "core/json_read.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

RecordReadError::RecordReadError(QString key, QString problem)
    : std::runtime_error(std::string()), m_key(std::move(key)), m_problem(std::move(problem))
{
    refresh();
}

// Prefixes the path with one outer level and returns a copy. A key "id" within ("items", 3)
// becomes "items[3].id". No dot is put before a key that starts with a bracket, so "[2]" within
// ("rows", 1) becomes "rows[1][2]", and an empty key simply becomes the prefix. A negative index
// adds no brackets.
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

// Must run after each change of a part, since message() returns the stored text. With all parts
// set it reads: store.json: element 4: "items[3].id": is required. An empty file or key and a
// negative element are left out.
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

// Cuts fractions toward zero, so 2.9 gives 2 and -2.9 gives -2, and throws instead of wrapping
// when the value does not fit a qint64.
qint64 truncateToInt(const char* key, const Json& v)
{
    // Integers never pass through double, which could not hold each value above 2^53 exactly. The
    // library may store them unsigned, so the upper half of that range is refused before the
    // signed read.
    if (v.is_number_integer())
        return v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
                   ? (throw RecordReadError(QString::fromLatin1(key), QStringLiteral("number out of range")), 0)
                   : v.get<qint64>();
    if (!v.is_number())
        wrongType(key, "a number", v);
    // The bounds are tested before the cast because converting an unfitting double to an integer
    // is undefined behaviour. The lower bound itself, -2^63, does fit and is accepted.
    const double d = std::trunc(v.get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        throw RecordReadError(QString::fromLatin1(key), QStringLiteral("number out of range"));
    return static_cast<qint64>(d);
}

// The value must already be known to be a string, or get_ref throws the library's own exception in
// place of a RecordReadError.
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

// Gives a pointer into obj, valid only while obj lives and is not changed. The library finds no
// member in a value that is not an object, so such an obj reads as if the key were absent.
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
    // The fallback stands in for an absent or null member only; a member of the wrong type is
    // still an error.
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
    // Integers are accepted too and converted, so one beyond 2^53 may be rounded.
    return v->get<double>();
}

bool boolean(const Json& obj, const char* key, bool fallback)
{
    const Json* v = find(obj, key);
    if (!v)
        return fallback;
    // The numbers 0 and 1 are not taken as truth values.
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
    // Only absence or null gives nullopt; a present but malformed timestamp throws just as a
    // required one does.
    return requiredTimestamp(obj, key);
}

std::optional<LocalDateTime> lenientTimestamp(const Json& obj, const char* key)
{
    const Json* v = find(obj, key);
    // Here neither a wrong type nor an unreadable text raises an error; both give nullopt.
    if (!v || !v->is_string())
        return std::nullopt;
    return LocalDateTime::parse(std::string_view(v->get_ref<const std::string&>()));
}

// Also takes numbers, written as JSON would write them: ["a", 7] reads as "a", "7". A null element
// is an error, not a gap. The error starts without a key and gets its position from within, for
// example "tags[2]".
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

// As textList, but a number is refused as well.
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

// Expects p just behind an opening quotation mark and returns the place just behind the closing
// one, or nullptr when the string does not end before end.
const char* pastString(const char* p, const char* end)
{
    // Eight bytes at a time while none is a quotation mark or a backslash: store texts are mostly strings.
    constexpr quint64 ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    // Flags a zero byte in v. XOR with a word full of quotation marks turns each matching byte
    // into zero, so one test covers eight bytes. Only hit or no hit matters, which makes byte
    // order irrelevant. memcpy below avoids an unaligned read.
    const auto hasZero = [](quint64 v) { return (v - ones) & ~v & high; };
    while (p < end) {
        if (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, sizeof w);
            if (!(hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\\')))) {
                p += 8;
                continue;
            }
        }
        if (*p == '"')
            return p + 1;
        // A backslash also skips the character after it, so an escaped quotation mark does not end
        // the string; a backslash as the last byte means it is unterminated.
        if (*p == '\\' && ++p == end)
            return nullptr;
        ++p;
    }
    return nullptr;
}

// Counts open brackets outside strings on the raw text, without building a value. With maxDepth 1,
// "[[1]]" is too deep at its second bracket, while "[1,[" inside a string counts for nothing.
bool nestsTooDeeply(std::string_view text, int maxDepth)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    int depth = 0;
    while (p < end) {
        switch (*p++) {
        case '"':
            // Unterminated: the parser stops there too, having built no deeper than seen so far.
            p = pastString(p, end);
            if (!p)
                return false;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            // Surplus closing brackets must not push the count below zero, or they would buy room
            // for deeper nesting later.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return false;
}

QString tooDeepReason() { return QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaxDepth); }

Json parse(std::string_view text, const QString& fileName)
{
    const auto refuse = [&](const QString& problem) { return RecordReadError(QString(), problem).inFile(fileName, -1); };
    // The depth check comes first so that an overly nested text never reaches the parser; both
    // refusals carry the file name and no element.
    if (nestsTooDeeply(text))
        throw refuse(tooDeepReason());
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) { // parse_error, and out_of_range for a number like 1e999
        QString detail = QString::fromUtf8(e.what());
        if (const qsizetype close = detail.indexOf(QLatin1String("] ")); detail.startsWith(QLatin1Char('[')) && close > 0)
            detail = detail.mid(close + 2); // drop the library's "[json.exception.…]" tag
        throw refuse(QStringLiteral("not valid JSON: %1").arg(detail));
    }
}

std::optional<Json> tryParse(std::string_view text, int maxDepth)
{
    if (nestsTooDeeply(text, maxDepth))
        return std::nullopt;
    try {
        // With exceptions turned off a syntax error comes back as a discarded value, which must
        // not reach the caller as if it were data.
        Json value = Json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Checks without building a value; the depth scan comes first and a failure there skips the
// library's pass.
bool accepts(std::string_view text) { return !nestsTooDeeply(text) && Json::accept(text.begin(), text.end()); }

} // namespace jsonread

namespace jsonwrite {

// An empty list becomes an empty array, not null.
Json textList(const QStringList& list)
{
    Json arr = Json::array();
    for (const QString& s : list)
        arr.push_back(s.toStdString());
    return arr;
}

namespace {

// The library's serializer decodes every string byte by byte; the stores write tens of megabytes
// at a time, so strings are escaped here in runs. The output is the library's, byte for byte.

// Lead bytes and their continuation ranges as RFC 3629 allows them (no overlong forms, no
// surrogates, nothing past U+10FFFF). Answers the sequence length at p, or 0 when invalid.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    int n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // The second byte carries the limits: after E0 a value below A0 would be an overlong form,
        // and after ED a value above 9F would be a surrogate, ED A0 80 being U+D800.
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // The length is tested first, so p[1] and the later bytes are read only when the sequence fits
    // before end.
    if (end - p < n || p[1] < lo || p[1] > hi)
        return 0;
    for (int k = 2; k < n; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return n;
}

// How many of the eight bytes at p need no closer look (ASCII, not a control character,
// quotation mark or backslash) before the first one that does; 8 when none does.
int plainBytes(const unsigned char* p)
{
    // Subtracting 0x20 from each byte sets the top bit of control characters, the two XOR tests
    // find the characters that need escaping, and w itself flags bytes from 0x80 up. A borrow can
    // disturb only bytes above one that is already flagged.
    constexpr quint64 ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    const auto hasZero = [](quint64 v) { return (v - ones) & ~v & high; };
    // The lowest flagged byte is exact; flags above it may be spurious.
    const quint64 special = (((w - ones * 0x20) & ~w) | hasZero(w ^ (ones * '"')) | hasZero(w ^ (ones * '\\')) | w) & high;
    if (special == 0)
        return 8;
    // On a little-endian machine the first byte in memory is the lowest of w. For abc"defg the
    // flag of byte 3 is bit 31, and 31 / 8 gives 3 plain bytes. Elsewhere 0 sends the caller to
    // its byte-by-byte path.
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(special) / 8;
    return 0;
}

// Out is std::string or QByteArray.
template<class Out>
void appendText(Out& out, const std::string& text)
{
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

template<class Out>
void dumpString(const std::string& s, Out& out)
{
    // Marks where this string begins, so the fallback for invalid UTF-8 can drop what was already
    // appended and write the string afresh.
    const auto start = out.size();
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    // The bytes from run to p are accepted but not yet copied. They are appended in one piece when
    // an escape or the end comes: for a, line break, b that is "a", then the escape, then "b".
    const auto* run = p;
    while (p < end) {
        if (end - p >= 8) {
            if (const int plain = plainBytes(p)) {
                p += plain;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int n = utf8SequenceLength(p, end);
            if (n == 0) {
                // Invalid UTF-8: the library's replacement rules apply.
                out.resize(start);
                appendText(out, Json(s).dump(-1, ' ', false, Json::error_handler_t::replace));
                return;
            }
            // A valid multi-byte sequence stays in the run and is written unescaped.
            p += n;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<qsizetype>(p - run));
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(esc, 6);
        }
        }
        run = ++p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<qsizetype>(end - run));
    out += '"';
}

// Calls itself once per nesting level, so stack use grows with the depth of j.
template<class Out>
void dumpNode(const Json& j, Out& out)
{
    switch (j.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : j.get_ref<const Json::object_t&>()) {
            if (!first)
                out += ',';
            first = false;
            dumpString(key, out);
            out += ':';
            dumpNode(value, out);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& e : j) {
            if (!first)
                out += ',';
            first = false;
            dumpNode(e, out);
        }
        out += ']';
        return;
    }
    case Json::value_t::string: dumpString(j.get_ref<const std::string&>(), out); return;
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        // The longest integers, -2^63 with its sign and 2^64 - 1, take 20 characters, so the
        // conversion cannot run out of room and ec needs no check.
        char buf[24];
        // Unsigned values have their own branch, since those above the qint64 maximum would turn
        // negative in a signed read.
        const auto [end, ec] = j.is_number_unsigned() ? std::to_chars(buf, buf + sizeof buf, j.get<quint64>())
                                                      : std::to_chars(buf, buf + sizeof buf, j.get<qint64>());
        out.append(buf, static_cast<qsizetype>(end - buf));
        return;
    }
    default: // reals and binary values keep the library's exact form
        // The library writes a real that is not finite as null, as JSON has no form for it.
        appendText(out, j.dump(-1, ' ', false, Json::error_handler_t::replace));
        return;
    }
}

} // namespace

std::string dump(const Json& j)
{
    std::string out;
    dumpNode(j, out);
    return out;
}

QByteArray dumpUtf8(const Json& j, qsizetype sizeHint)
{
    QByteArray out;
    // The hint only saves reallocations; a longer output still grows past it.
    out.reserve(sizeHint);
    dumpNode(j, out);
    return out;
}

} // namespace jsonwrite
