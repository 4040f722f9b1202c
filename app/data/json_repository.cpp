#include "data/json_repository.h"

#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace jsonstore {

namespace {

using Range = std::pair<const char*, const char*>;

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool isBlank(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return isSpace(c) || c == '\f' || c == '\v'; });
}

RecordReadError fileError(const QString& fileName, const QString& problem)
{
    return RecordReadError(QString(), problem).inFile(fileName, -1);
}

// The texts of the elements of a top-level array, found by following strings and brackets only.
// nullopt when the text is not laid out as an array (the library then decides). The elements
// themselves are checked when each is parsed.
std::optional<std::vector<Range>> elementRanges(const QByteArray& text)
{
    const char* p = text.constData();
    const char* const end = p + text.size();
    if (text.startsWith("\xEF\xBB\xBF"))
        p += 3; // the library skips a byte-order mark at the start
    const auto skipSpace = [&]() {
        while (p < end && isSpace(*p))
            ++p;
    };
    const auto closedAtEnd = [&]() {
        ++p;
        skipSpace();
        return p == end;
    };
    skipSpace();
    if (p == end || *p != '[')
        return std::nullopt;
    ++p;
    std::vector<Range> ranges;
    skipSpace();
    if (p < end && *p == ']')
        return closedAtEnd() ? std::optional(ranges) : std::nullopt;
    const char* start = p;
    int depth = 0;
    while (p < end) {
        switch (*p) {
        case '"':
            p = jsonread::pastString(p + 1, end);
            if (!p)
                return std::nullopt;
            continue;
        case '[':
        case '{': ++depth; break;
        case '}':
        case ']':
            if (depth == 0) {
                if (*p != ']')
                    return std::nullopt;
                ranges.emplace_back(start, p);
                return closedAtEnd() ? std::optional(ranges) : std::nullopt;
            }
            --depth;
            break;
        case ',':
            if (depth == 0) {
                ranges.emplace_back(start, p);
                start = p + 1;
            }
            break;
        default: break;
        }
        ++p;
    }
    return std::nullopt;
}

// One element through its record reader; answers its error, if any, naming the file and index.
std::exception_ptr readOne(const Json& element, qsizetype index, const QString& fileName, const ReadElement& read)
{
    const int at = static_cast<int>(index);
    if (!element.is_object())
        return std::make_exception_ptr(
            RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(jsonread::typeName(element)))
                .inFile(fileName, at));
    try {
        read(index, element);
        return nullptr;
    } catch (const RecordReadError& e) {
        return std::make_exception_ptr(e.inFile(fileName, at));
    } catch (const std::exception& e) {
        return std::make_exception_ptr(RecordReadError(QString(), QString::fromUtf8(e.what())).inFile(fileName, at));
    }
}

void readSequentially(const Json& root, const QString& fileName, const std::function<void(qsizetype)>& prepare,
                      const ReadElement& read)
{
    if (!root.is_array())
        throw fileError(fileName, QStringLiteral("expected an array, found %1").arg(jsonread::typeName(root)));
    prepare(static_cast<qsizetype>(root.size()));
    qsizetype index = 0;
    for (const Json& element : root) {
        if (std::exception_ptr error = readOne(element, index++, fileName, read))
            std::rethrow_exception(error);
    }
}

} // namespace

QByteArray readFile(const QString& path, const QString& fileName)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(fileName, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(fileName, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    return bytes;
}

void readElements(const QByteArray& text, const QString& fileName, const std::function<void(qsizetype)>& prepare,
                  const ReadElement& read)
{
    if (isBlank(text)) {
        prepare(0);
        return;
    }
    // Large stores are decoded element by element on several workers; anything unusual goes
    // through the shared reader whole, which then has the last word.
    const std::optional<std::vector<Range>> ranges = elementRanges(text);
    if (!ranges) {
        readSequentially(jsonread::parse(text, fileName), fileName, prepare, read);
        return;
    }
    const qsizetype count = static_cast<qsizetype>(ranges->size());
    prepare(count);
    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    std::vector<char> malformed(static_cast<size_t>(count), 0);
    const auto decode = [&](qsizetype i) {
        const Range& r = (*ranges)[static_cast<size_t>(i)];
        const char* first = r.first;
        while (first < r.second && isSpace(*first))
            ++first;
        // A byte-order mark is only skipped at the very start of the whole text.
        if (first < r.second && static_cast<unsigned char>(*first) == 0xEF) {
            malformed[static_cast<size_t>(i)] = 1;
            return;
        }
        // One level of the depth is the array's; too deep reads as malformed, and the whole
        // text then fails with the reason.
        const std::optional<Json> element =
            jsonread::tryParse(std::string_view(first, static_cast<size_t>(r.second - first)), jsonread::kMaxDepth - 1);
        if (!element) {
            malformed[static_cast<size_t>(i)] = 1;
            return;
        }
        errors[static_cast<size_t>(i)] = readOne(*element, i, fileName, read);
    };
    const qsizetype chunk = std::max<qsizetype>(16, count / (4 * std::max(1, QThread::idealThreadCount())));
    std::vector<qsizetype> starts;
    for (qsizetype start = 0; start < count; start += chunk)
        starts.push_back(start);
    QtConcurrent::blockingMap(starts, [&](qsizetype start) {
        for (qsizetype i = start; i < std::min(count, start + chunk); ++i)
            decode(i);
    });

    if (std::find(malformed.begin(), malformed.end(), 1) != malformed.end()) {
        // The reader's verdict and message; should it accept the text after all, it is read from there.
        readSequentially(jsonread::parse(text, fileName), fileName, prepare, read);
        return;
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace jsonstore
