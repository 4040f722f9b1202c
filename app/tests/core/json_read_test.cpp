#include "core/json_read.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace jsonread;

struct ReadCase {
    const char* name;
    const char* object;
    std::function<QString(const Json&)> read; // answers the value's text form
    const char* expected;                     // nullptr: the read fails
};

class ReaderTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderTable, ReadsOrFailsNamingTheKey)
{
    const ReadCase& c = GetParam();
    const Json obj = Json::parse(c.object);
    if (!c.expected) {
        try {
            c.read(obj);
            FAIL() << c.name << ": expected a RecordReadError";
        } catch (const RecordReadError& e) {
            EXPECT_TRUE(e.key() == QStringLiteral("v") || e.key().startsWith(QStringLiteral("v["))) << c.name;
        }
        return;
    }
    EXPECT_EQ(c.read(obj), QString::fromUtf8(c.expected)) << c.name;
}

QString opt(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderTable,
    ::testing::Values(
        ReadCase{"int truncates a real", R"({"v":2.9})", [](const Json& o) { return opt(optInt(o, "v")); }, "2"},
        ReadCase{"int truncates toward zero", R"({"v":-2.9})", [](const Json& o) { return opt(optInt(o, "v")); }, "-2"},
        ReadCase{"int absent", R"({})", [](const Json& o) { return opt(optInt(o, "v")); }, "null"},
        ReadCase{"int null", R"({"v":null})", [](const Json& o) { return opt(optInt(o, "v")); }, "null"},
        ReadCase{"int of text fails", R"({"v":"2"})", [](const Json& o) { return opt(optInt(o, "v")); }, nullptr},
        ReadCase{"int beyond 64 bits fails", R"({"v":1e19})", [](const Json& o) { return opt(optInt(o, "v")); }, nullptr},
        ReadCase{"unsigned beyond 64 bits fails", R"({"v":18446744073709551615})",
                 [](const Json& o) { return opt(optInt(o, "v")); }, nullptr},
        ReadCase{"int64 max", R"({"v":9223372036854775807})", [](const Json& o) { return opt(optInt(o, "v")); },
                 "9223372036854775807"},
        ReadCase{"real of int", R"({"v":2})", [](const Json& o) { return QString::number(real(o, "v", 0), 'f', 1); }, "2.0"},
        ReadCase{"real of bool fails", R"({"v":true})", [](const Json& o) { return QString::number(real(o, "v", 0)); }, nullptr},
        ReadCase{"text", R"({"v":"Grüße ♪"})", [](const Json& o) { return text(o, "v"); }, "Grüße ♪"},
        ReadCase{"text fallback", R"({"v":null})", [](const Json& o) { return text(o, "v", QStringLiteral("x")); }, "x"},
        ReadCase{"text of number fails", R"({"v":7})", [](const Json& o) { return text(o, "v"); }, nullptr},
        ReadCase{"required text absent fails", R"({})", [](const Json& o) { return requiredText(o, "v"); }, nullptr},
        ReadCase{"bool of number fails", R"({"v":1})", [](const Json& o) { return QString::number(boolean(o, "v", false)); }, nullptr},
        ReadCase{"object of array fails", R"({"v":[]})", [](const Json& o) { return QString::number(optObject(o, "v") != nullptr); }, nullptr},
        ReadCase{"timestamp", R"({"v":"2026-03-01T10:00:00Z"})",
                 [](const Json& o) { return requiredTimestamp(o, "v").toIsoString(); }, "2026-03-01T10:00:00.000Z"},
        ReadCase{"timestamp unparsable fails", R"({"v":"soon"})",
                 [](const Json& o) { return requiredTimestamp(o, "v").toIsoString(); }, nullptr},
        ReadCase{"timestamp of number fails", R"({"v":5})",
                 [](const Json& o) { return requiredTimestamp(o, "v").toIsoString(); }, nullptr},
        ReadCase{"lenient timestamp unparsable", R"({"v":"soon"})",
                 [](const Json& o) { return QString::number(lenientTimestamp(o, "v").has_value()); }, "0"},
        ReadCase{"text list turns numbers into text", R"({"v":["a",7,2.5,18446744073709551615]})",
                 [](const Json& o) { return textList(o, "v").join(QLatin1Char('|')); }, "a|7|2.5|18446744073709551615"},
        ReadCase{"text list of object fails", R"({"v":["a",{}]})",
                 [](const Json& o) { return textList(o, "v").join(QLatin1Char('|')); }, nullptr},
        ReadCase{"strict text list of number fails", R"({"v":["a",7]})",
                 [](const Json& o) { return strictTextList(o, "v").join(QLatin1Char('|')); }, nullptr}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(RecordReadError, MessageNamesFileElementAndNestedKey)
{
    const Json obj = Json::parse(R"({"attachments":[{"id":"a"},{"durationMs":"long"}]})");
    try {
        objects(obj, "attachments", [](const Json& e) { return requiredInt(e, "durationMs"); });
        FAIL() << "expected a RecordReadError";
    } catch (const RecordReadError& e) {
        const RecordReadError located = e.inFile(QStringLiteral("notes.json"), 2);
        EXPECT_EQ(located.message(), QStringLiteral("notes.json: element 2: \"attachments[0].durationMs\": is required"));
    }
    try {
        requiredInt(Json::parse(R"({"capo":"2"})"), "capo");
        FAIL();
    } catch (const RecordReadError& e) {
        EXPECT_STREQ(e.inFile(QStringLiteral("notes.json"), 2).what(),
                     "notes.json: element 2: \"capo\": expected a number, found text");
    }
}

QByteArray nested(int depth, const QByteArray& inner = {})
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

// Outside text is refused past kMaxDepth levels before the library builds a value (a copy of a
// value 60,000 deep overflowed the stack). The depth is of brackets open at once, outside strings.
TEST(OutsideText, NestingPastTheLimitIsRefusedWhateverTheBracketsInStrings)
{
    struct Row {
        const char* name;
        QByteArray text;
        bool reads;
    };
    const Row rows[] = {
        {"arrays at the limit", nested(kMaxDepth), true},
        {"arrays one past the limit", nested(kMaxDepth + 1), false},
        {"objects count like arrays", nested(kMaxDepth - 2, R"({"x":{}})"), true},
        {"objects one past the limit", nested(kMaxDepth - 1, R"({"x":{}})"), false},
        {"sixty thousand deep", nested(60'000), false},
        {"depth is what is open at once", "[" + nested(kMaxDepth - 1) + "," + nested(kMaxDepth - 1) + "]", true},
        {"brackets inside a string", "[\"" + QByteArray(1000, '[') + "\\\"" + QByteArray(1000, '{') + "\"]", true},
        {"an escaped backslash ends its string", "[\"\\\\\"," + nested(kMaxDepth) + "]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tryParse(row.text).has_value(), row.reads);
        EXPECT_EQ(accepts(row.text), row.reads);
        if (row.reads) {
            EXPECT_NO_THROW(parse(row.text, QStringLiteral("prefs.json")));
            continue;
        }
        try {
            parse(row.text, QStringLiteral("prefs.json"));
            ADD_FAILURE() << "parsed";
        } catch (const RecordReadError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("prefs.json: nested too deeply (more than 256 levels)"));
        }
    }
}

TEST(OutsideText, InvalidTextFailsWithTheLibrarysReasonAndNoNameWhenThereIsNoFile)
{
    EXPECT_FALSE(tryParse(QByteArray("{\"a\":")).has_value());
    EXPECT_FALSE(accepts(QByteArray("[1,]")));
    try {
        parse(QByteArray("{\"a\":"), QStringLiteral("prefs.json"));
        ADD_FAILURE() << "parsed";
    } catch (const RecordReadError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("prefs.json: not valid JSON: "))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("json.exception"))) << e.what();
    }
    try {
        parse(nested(300), QString());
        ADD_FAILURE() << "parsed";
    } catch (const RecordReadError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("nested too deeply (more than 256 levels)"));
    }
}

TEST(JsonWrite, DumpIsCompactUtf8WithRealsKeptReal)
{
    Json j = Json::object();
    j["t"] = jsonwrite::text(QStringLiteral("Grüße \"♪\"\n"));
    j["r"] = 2.0;
    j["n"] = nullptr;
    EXPECT_EQ(jsonwrite::dump(j), "{\"t\":\"Grüße \\\"♪\\\"\\n\",\"r\":2.0,\"n\":null}");
}

} // namespace
