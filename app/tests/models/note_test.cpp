/*
 * Checks how a Note is read from JSON, written back, judged empty, and reduced to plain lyrics and
 * search snippets. The storage rows go through Note::fromJson and then toJson, and the dumped
 * texts are compared, so key order counts as well as values. Tests that depend on the time run in
 * a fixture that installs a manual clock and removes it afterwards. The snippet rows use lines of
 * known length, so that the place of a cut can be predicted to the unit.
 */
#include "models/note.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>
#include <string>

namespace {

constexpr const char* kNow = "2026-04-01T12:00:00.000";

// Records made or read without a time take the manual clock's "now".
class NoteClockTest : public ::testing::Test
{
protected:
    // The fixture owns the clock and hands out only its address, so TearDown has to reset the
    // instance before the member is destroyed; otherwise later code would read through a dangling
    // pointer.
    void SetUp() override { Clock::setInstance(&clock); }
    void TearDown() override { Clock::setInstance(nullptr); }
    ManualClock clock{*LocalDateTime::parse(std::string_view(kNow))};
};

// The argument must consist of string literals, because the pieces are joined by literal
// concatenation, and unless it is empty it must end with its own comma. With "capo":2.9, the key
// lands between id and createdAt; an empty literal leaves just the id and the two stamps.
#define NOTE(extra)                                                                                                    \
    "{\"id\":\"n1\"," extra "\"createdAt\":\"2026-03-01T10:00:00.000\",\"updatedAt\":\"2026-03-01T10:00:00.000\"}"

// The base that expectedWith patches, and also the record of key order: a changed default or a new
// key that is written for every note has to be entered here at its written position, or the rows
// built on it fail.
constexpr const char* kMinimalWritten =
    R"({"id":"n1","title":"","body":"","lyrics":"","attachments":[],"folderId":null,)"
    R"("appearance":{"iconKey":null,"colorValue":null,"imageFileName":null},"key":null,"capo":null,)"
    R"("timeSignature":null,"tags":[],"pinned":false,"finished":false,)"
    R"("createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000"})";

// The everySet row expects this back unchanged, so it also pins what must not be normalised: the
// double space in the lyrics, the six-digit fraction in savedAt, the Z on updatedAt, writer
// percentages that add up to 110, and a colour of 4294901760, which is above the signed 32-bit
// maximum of 2147483647.
constexpr const char* kFull =
    R"({"id":"n1","title":"Café ☕ night","body":"idea","lyrics":"[Am]Run  run","attachments":[)"
    R"({"type":"audio","id":"a1","createdAt":"2026-03-01T10:00:00.000","fileName":"take1.m4a","durationMs":1500,"label":"Take 1"}],)"
    R"("folderId":"f1","appearance":{"iconKey":"mic","colorValue":4294901760,"imageFileName":"cover.jpg"},)"
    R"("key":"G","capo":3,"timeSignature":"6/8","tags":["rock","ballad"],"pinned":true,"finished":true,)"
    R"("versions":[{"label":"Demo","lyrics":"old","savedAt":"2026-02-01T09:30:00.123456"}],)"
    R"("writers":[{"name":"Ann","percent":50},{"name":"Bo","percent":60}],)"
    R"("createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-02T11:00:00.000Z"})";

struct NoteCase {
    const char* name;
    const char* input;
    // Keys whose written value differs from the minimal note's ("{}": none); versions and
    // writers go before the stamps. nullptr with failKey unset: written exactly as the input.
    const char* changes;
    // Set: the read fails and the error names this key.
    const char* failKey = nullptr;
};

void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.name; }

// The minimal note's written form with the given keys replaced or added.
std::string expectedWith(const char* changes)
{
    const Json minimal = Json::parse(kMinimalWritten);
    const Json patch = Json::parse(changes);
    Json out = Json::object();
    for (const auto& [key, value] : minimal.items()) {
        // Keys the minimal form lacks go in when the walk reaches createdAt, in the patch's own
        // order. A patch with versions gives the keys up to finished, then versions, createdAt and
        // updatedAt.
        if (key == "createdAt")
            for (const auto& [extraKey, extra] : patch.items())
                if (!minimal.contains(extraKey))
                    out[extraKey] = extra;
        // A patched value replaces the old one whole, without merging, so a row that changes one
        // member of appearance must still spell out all three.
        out[key] = patch.contains(key) ? patch[key] : value;
    }
    return jsonwrite::dump(out);
}

// NoteClockTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NoteTable : public NoteClockTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteTable, ReadsAndWritesBackTheStoredForm)
{
    const NoteCase& c = GetParam();
    const Json input = Json::parse(c.input);
    if (c.failKey) {
        try {
            const Note n = Note::fromJson(input);
            FAIL() << "read succeeded: " << jsonwrite::dump(n.toJson());
        } catch (const RecordReadError& e) {
            EXPECT_EQ(e.key().toStdString(), c.failKey) << e.what();
        }
        return;
    }
    const std::string expected = c.changes ? expectedWith(c.changes) : jsonwrite::dump(input);
    EXPECT_EQ(jsonwrite::dump(Note::fromJson(input).toJson()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, NoteTable,
    ::testing::Values(
        NoteCase{"minimal", NOTE(""), "{}"},
        NoteCase{"everySet", kFull, nullptr},
        NoteCase{"nullsReadAsAbsent",
                 NOTE(R"("title":null,"attachments":null,"folderId":null,"appearance":null,"capo":null,)"
                      R"("tags":null,"pinned":null,"versions":null,"writers":null,)"),
                 "{}"},
        NoteCase{"unknownKeysDropped", NOTE(R"("mood":"sad","extra":{"a":1},)"), "{}"},
        NoteCase{"keysRewrittenInOrder",
                 R"({"updatedAt":"2026-03-01T10:00:00.000","finished":true,"title":"t","createdAt":"2026-03-01T10:00:00.000","id":"n1"})",
                 R"({"title":"t","finished":true})"},
        NoteCase{"stampWithZoneStaysUtc",
                 R"({"id":"n1","createdAt":"2026-03-01T10:00:00+02:00","updatedAt":"2026-03-01T10:00:00.000"})",
                 R"({"createdAt":"2026-03-01T08:00:00.000Z"})"},
        NoteCase{"capoRealTruncated", NOTE(R"("capo":2.9,)"), R"({"capo":2})"},
        NoteCase{"capoNegativeRealTowardZero", NOTE(R"("capo":-2.9,)"), R"({"capo":-2})"},
        NoteCase{"capoText", NOTE(R"("capo":"2",)"), nullptr, "capo"},
        NoteCase{"tagsNumbersBecomeText", NOTE(R"("tags":["rock",7,2.5],)"), R"({"tags":["rock","7","2.5"]})"},
        NoteCase{"tagsTruthValue", NOTE(R"("tags":["rock",true],)"), nullptr, "tags[1]"},
        NoteCase{"tagsNotArray", NOTE(R"("tags":"rock",)"), nullptr, "tags"},
        NoteCase{"onlyAudioAttachmentsKept",
                 NOTE(R"("attachments":[{"type":"video","id":"v1"},)"
                      R"({"type":"audio","id":"a1","createdAt":"2026-03-01T10:00:00.000","fileName":"take1.m4a","durationMs":1500,"label":"Take 1"},)"
                      R"({"id":"x"},{"type":5}],)"),
                 R"({"attachments":[{"type":"audio","id":"a1","createdAt":"2026-03-01T10:00:00.000","fileName":"take1.m4a","durationMs":1500,"label":"Take 1"}]})"},
        NoteCase{"attachmentDurationRealAndNoLabel",
                 NOTE(R"("attachments":[{"fileName":"b.wav","durationMs":2500.9,"id":"a2","createdAt":"2026-03-01T10:00:00","type":"audio"}],)"),
                 R"({"attachments":[{"type":"audio","id":"a2","createdAt":"2026-03-01T10:00:00.000","fileName":"b.wav","durationMs":2500,"label":""}]})"},
        NoteCase{"attachmentWithoutDuration",
                 NOTE(R"("attachments":[{"type":"video"},{"type":"audio","id":"a1","createdAt":"2026-03-01T10:00:00.000","fileName":"x.m4a"}],)"),
                 nullptr, "attachments[1].durationMs"},
        NoteCase{"attachmentDurationText",
                 NOTE(R"("attachments":[{"type":"audio","id":"a1","createdAt":"2026-03-01T10:00:00.000","fileName":"x.m4a","durationMs":"9"}],)"),
                 nullptr, "attachments[0].durationMs"},
        NoteCase{"attachmentNotObject", NOTE(R"("attachments":["a1"],)"), nullptr, "attachments[0]"},
        NoteCase{"versionWithoutLabelOrSavedAt", NOTE(R"("versions":[{"lyrics":"old"}],)"),
                 R"({"versions":[{"label":"Version","lyrics":"old","savedAt":"2026-04-01T12:00:00.000"}]})"},
        NoteCase{"versionSavedAtUnusable",
                 NOTE(R"("versions":[{"label":"","savedAt":"yesterday"},{"label":"B","savedAt":17}],)"),
                 R"({"versions":[{"label":"","lyrics":"","savedAt":"2026-04-01T12:00:00.000"},)"
                 R"({"label":"B","lyrics":"","savedAt":"2026-04-01T12:00:00.000"}]})"},
        NoteCase{"versionSavedAtWithZone", NOTE(R"("versions":[{"label":"A","lyrics":"x","savedAt":"2026-02-01T09:30:00Z"}],)"),
                 R"({"versions":[{"label":"A","lyrics":"x","savedAt":"2026-02-01T09:30:00.000Z"}]})"},
        NoteCase{"versionLabelNumber", NOTE(R"("versions":[{"label":2}],)"), nullptr, "versions[0].label"},
        NoteCase{"versionNotObject", NOTE(R"("versions":[{"label":"A"},[]],)"), nullptr, "versions[1]"},
        NoteCase{"emptyListsNotWritten", NOTE(R"("versions":[],"writers":[],)"), "{}"},
        NoteCase{"writerDefaultsAndTruncation", NOTE(R"("writers":[{},{"name":"Ann","percent":33.9}],)"),
                 R"({"writers":[{"name":"","percent":0},{"name":"Ann","percent":33}]})"},
        NoteCase{"writerPercentText", NOTE(R"("writers":[{"name":"Ann","percent":"50"}],)"), nullptr,
                 "writers[0].percent"},
        NoteCase{"colourAsReal", NOTE(R"("appearance":{"colorValue":4278190335.7},)"),
                 R"({"appearance":{"iconKey":null,"colorValue":4278190335,"imageFileName":null}})"},
        NoteCase{"appearanceIconNumber", NOTE(R"("appearance":{"iconKey":3},)"), nullptr, "appearance.iconKey"},
        NoteCase{"appearanceNotObject", NOTE(R"("appearance":"blue",)"), nullptr, "appearance"},
        NoteCase{"titleNumber", NOTE(R"("title":5,)"), nullptr, "title"},
        NoteCase{"folderIdNumber", NOTE(R"("folderId":5,)"), nullptr, "folderId"},
        NoteCase{"pinnedText", NOTE(R"("pinned":"true",)"), nullptr, "pinned"},
        NoteCase{"noId", R"({"createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000"})", nullptr,
                 "id"},
        NoteCase{"idNumber", R"({"id":1,"createdAt":"2026-03-01T10:00:00.000","updatedAt":"2026-03-01T10:00:00.000"})",
                 nullptr, "id"},
        NoteCase{"createdAtUnparsable",
                 R"({"id":"n1","createdAt":"soon","updatedAt":"2026-03-01T10:00:00.000"})", nullptr, "createdAt"},
        NoteCase{"noUpdatedAt", R"({"id":"n1","createdAt":"2026-03-01T10:00:00.000"})", nullptr, "updatedAt"}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST_F(NoteClockTest, FailuresNameTheKeyInTheMessage)
{
    const auto messageOf = [](const char* json) {
        try {
            Note::fromJson(Json::parse(json));
        } catch (const RecordReadError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(messageOf(NOTE(R"("capo":"2",)")), R"("capo": expected a number, found text)");
    // The first attachment has nothing but its type and the second lacks only durationMs. The
    // expected message shows that reading stops at the first bad element and reports id before the
    // other missing keys.
    EXPECT_EQ(messageOf(NOTE(R"("attachments":[{"type":"audio"},{"type":"audio","id":"a","createdAt":"2026-03-01","fileName":"f"}],)")),
              R"("attachments[0].id": is required)");
    // A createdAt with a date but no time is accepted, since the error is about the missing
    // durationMs.
    EXPECT_EQ(messageOf(NOTE(R"("attachments":[{"type":"audio","id":"a","createdAt":"2026-03-01","fileName":"f"}],)")),
              R"("attachments[0].durationMs": is required)");
}

TEST_F(NoteClockTest, ConstructorDefaultsGiveNewIdsAndTimesOfNow)
{
    const Note a{.title = QStringLiteral("x")};
    const Note b{};
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.createdAt.toIsoStdString(), kNow);
    EXPECT_EQ(a.updatedAt.toIsoStdString(), kNow);

    Json written = a.toJson();
    // The generated id and the clock's stamps are overwritten with the values in kMinimalWritten,
    // which leaves the title as the one difference to compare.
    written["id"] = "n1";
    written["createdAt"] = written["updatedAt"] = "2026-03-01T10:00:00.000";
    EXPECT_EQ(jsonwrite::dump(written), expectedWith(R"({"title":"x"})"));

    const NoteVersion v{.label = QStringLiteral("A"), .lyrics = QStringLiteral("l")};
    EXPECT_EQ(v.savedAt.toIsoStdString(), kNow);
}

// isEmpty disregards the id and stamps that a new note carries, so this needs no manual clock.
TEST(NoteIsEmpty, OnlyBlankTextsAndNoAttachments)
{
    EXPECT_TRUE(Note{}.isEmpty());
    EXPECT_TRUE((Note{.title = QStringLiteral("  "), .body = QStringLiteral("\n\t"), .lyrics = QStringLiteral(" \r\n ")}.isEmpty()));
    EXPECT_FALSE(Note{.title = QStringLiteral(" x ")}.isEmpty());
    EXPECT_FALSE(Note{.body = QStringLiteral("x")}.isEmpty());
    // Emptiness goes by the raw lyrics: a lone chord token counts as content although plainLyrics
    // would drop it.
    EXPECT_FALSE(Note{.lyrics = QStringLiteral("[Am]")}.isEmpty());
    const Note onlyRecording{.attachments = {AudioAttachment{.fileName = QStringLiteral("a.m4a"), .durationMs = 10}}};
    EXPECT_FALSE(onlyRecording.isEmpty());
    ASSERT_EQ(onlyRecording.audioAttachments().size(), 1);
    EXPECT_EQ(onlyRecording.audioAttachments().first(), onlyRecording.attachments.first());
}

struct PlainCase {
    const char* name;
    const char* lyrics;
    const char* plain;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class NotePlainLyrics : public ::testing::TestWithParam<PlainCase> {};

TEST_P(NotePlainLyrics, DropsBracketTokensAndCollapsesSpaceRuns)
{
    const Note n{.lyrics = QString::fromUtf8(GetParam().lyrics)};
    EXPECT_EQ(n.plainLyrics().toStdString(), GetParam().plain);
}

// A token vanishes with its brackets and content, while an unclosed or stray bracket stays. A run
// of two or more spaces or tabs becomes one space, but a single tab is kept. Line breaks are not
// part of a run, so the spaces on either side of one shrink separately, and nothing is trimmed at
// the ends.
INSTANTIATE_TEST_SUITE_P(
    Lyrics, NotePlainLyrics,
    ::testing::Values(PlainCase{"headerAndChords", "[Verse 1]\n[Am]Hello  [G]world", "\nHello world"},
                      PlainCase{"colonHeaderTabsUnclosed", "Chorus:\n[C]la\t\tla [unclosed", "Chorus:\nla la [unclosed"},
                      PlainCase{"mixedRunSingleTabKept", "a \t b\tc", "a b\tc"},
                      PlainCase{"lineBreaksKept", "one  \n  two", "one \n two"},
                      PlainCase{"emptyAndStrayBrackets", "[]x [a]b] ", "x b] "},
                      PlainCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

// A run of digits keyed to position, so a wrong cut shows which positions came back.
QString digits(qsizetype count, qsizetype from)
{
    // The digits wrap after 9: digits(5, 8) is 89012. A count of zero or less gives an empty
    // string.
    QString s;
    for (qsizetype k = 0; k < count; ++k)
        s += QChar(u'0' + char16_t((from + k) % 10));
    return s;
}

// Puts a mixed-case match at the given position of a line with the given total length: for 10 and
// 91, ten digits, five letters and 76 digits. Each digit is its own position modulo 10, also after
// the match, because the tail starts counting at at + 5. length must be at least at + 5, or the
// line comes out longer than asked.
QString lineWithMatchAt(qsizetype at, qsizetype length)
{
    return digits(at, 0) + QStringLiteral("AbCdE") + digits(length - at - 5, at + 5);
}

struct SnippetCase {
    std::string name;
    QString lyrics;
    QString body;
    QString query;
    QString expected;
};

void PrintTo(const SnippetCase& c, std::ostream* os) { *os << c.name; }

class NoteMatchSnippet : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(NoteMatchSnippet, ShowsTheMatchingLineWithContext)
{
    const SnippetCase& c = GetParam();
    const Note n{.body = c.body, .lyrics = c.lyrics};
    EXPECT_EQ(n.matchSnippet(c.query).toStdString(), c.expected.toStdString());
}

std::vector<SnippetCase> snippetCases()
{
    const QString ell(QChar(0x2026));
    // A line of 91 units is one over the longest that is shown whole. The cut keeps 75 units,
    // beginning 24 before the match but not before the line's start: a match at 10 keeps 0 to 74
    // with an ellipsis after it, and a match at 40 keeps 16 to 90, which reaches the end and so
    // needs only the leading ellipsis.
    const QString at10 = lineWithMatchAt(10, 91);
    const QString at40 = lineWithMatchAt(40, 91);
    const QString exactly90 = lineWithMatchAt(40, 90);
    // 20 emoji are 40 UTF-16 units (20 code points): the line is 91 units long.
    QString emoji;
    for (int k = 0; k < 20; ++k)
        emoji += QString::fromUtf8("😀");
    // Counted in code points, the match would sit at 20 in a line of 71, which would be shown
    // whole. In UTF-16 units it sits at 40 of 91, so the cut is at 16, between the eighth and
    // ninth emoji, and splits no surrogate pair.
    const QString wide = emoji + QStringLiteral("abcde") + digits(46, 0);
    // Plain lyrics are searched before raw lyrics, which is where am finds [Am]la la; the body is
    // tried when the lyrics hold no match. With no match anywhere, or a query that is blank once
    // trimmed, the first plain lyric line with text is given, and the body's line where the lyrics
    // hold nothing but tokens. Lines are trimmed before they are measured, so 90 units with
    // padding still come back whole.
    return {
        {"line90Whole", QStringLiteral("intro\n") + exactly90, {}, QStringLiteral("abcde"), exactly90},
        {"line90PaddedStillWhole", QStringLiteral("   ") + exactly90 + QStringLiteral("  \n"), {},
         QStringLiteral("abcde"), exactly90},
        {"line91MatchAt10", at10, {}, QStringLiteral(" aBcDe "), at10.mid(0, 75) + ell},
        {"line91MatchAt40", at40, {}, QStringLiteral("ABCDE"), ell + at40.mid(16, 75)},
        {"positionsInUtf16Units", wide, {}, QStringLiteral("abcde"), ell + wide.mid(16)},
        {"crlfLines", QStringLiteral("intro\r\nthe second line\r\nend"), {}, QStringLiteral("SECOND"),
         QStringLiteral("the second line")},
        {"plainLyricsFirst", QStringLiteral("[G]hold on,  hold on"), {}, QStringLiteral("hold on"),
         QStringLiteral("hold on, hold on")},
        {"chordOnlyMatchFromRawLyrics", QStringLiteral("[Am]la la\n[G]na"), {}, QStringLiteral("am"),
         QStringLiteral("[Am]la la")},
        {"bodyLast", QStringLiteral("hello"), QStringLiteral("first\n  the bridge idea "), QStringLiteral("bridge"),
         QStringLiteral("the bridge idea")},
        {"emptyQueryFirstPlainLine", QStringLiteral("[Verse]\n\n  [G]First  line\nsecond"), QStringLiteral("notes"),
         QString(), QStringLiteral("First line")},
        {"blankQueryFirstPlainLine", QStringLiteral("[Verse]\nFirst"), {}, QStringLiteral("   "),
         QStringLiteral("First")},
        {"noMatchFirstPlainLine", QStringLiteral("\n  [C]  Hey   you\nnext"), QStringLiteral("b"),
         QStringLiteral("zzz"), QStringLiteral("Hey you")},
        {"noMatchChordOnlyLyricsGiveBody", QStringLiteral("[Am] [G]\n[C]"), QStringLiteral("  remember the bridge \n"),
         QStringLiteral("zzz"), QStringLiteral("remember the bridge")},
        {"nothingAtAll", {}, {}, QStringLiteral("x"), QString()},
    };
}

// The row's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Snippets, NoteMatchSnippet, ::testing::ValuesIn(snippetCases()),
                         [](const ::testing::TestParamInfo<SnippetCase>& info) { return info.param.name; });

} // namespace
