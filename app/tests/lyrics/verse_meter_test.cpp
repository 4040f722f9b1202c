#include "features/lyrics/verse_meter.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// A block as one readable line: kind ordinal "label" @start [syllables,...].
std::string describe(const VerseBlock& b)
{
    std::string out = b.kind.toStdString() + " " + std::to_string(b.ordinal) + " \"" + b.label.toStdString()
        + "\" @" + std::to_string(b.startOffset) + " [";
    for (qsizetype i = 0; i < b.lines.size(); ++i)
        out += (i ? "," : "") + std::to_string(b.lines[i].syllables);
    return out + "]";
}

std::vector<std::string> describe(const QList<VerseBlock>& blocks)
{
    std::vector<std::string> out;
    for (const VerseBlock& b : blocks)
        out.push_back(describe(b));
    return out;
}

std::string labelOf(const std::optional<VerseBlock>& b)
{
    return b ? b->label.toStdString() : "-";
}

using ::testing::ElementsAre;
using ::testing::IsEmpty;

} // namespace

TEST(VerseMeter, BlocksOpenedByHeadersWithCaretBlockAndReference)
{
    const QString text = QStringLiteral(
        "[Verse 1]\nI walk the line\nso far away\n\n[Verse 2]\nyou walk\n[Chorus]\nla la la");
    const QList<VerseBlock> blocks = verseBlocks(text);
    EXPECT_THAT(describe(blocks), ElementsAre("verse 1 \"Verse 1\" @0 [4,4]", "verse 2 \"Verse 2\" @39 [2]",
                                              "chorus 1 \"Chorus\" @58 [3]"));

    EXPECT_EQ(labelOf(blockAt(blocks, 50)), "Verse 2");
    EXPECT_EQ(labelOf(referenceFor(blocks, *blockAt(blocks, 50))), "Verse 1");
    // The blank line inside a header block does not end it.
    EXPECT_EQ(labelOf(blockAt(blocks, 38)), "Verse 1");
    EXPECT_EQ(labelOf(blockAt(blocks, 0)), "Verse 1");
    EXPECT_EQ(labelOf(referenceFor(blocks, blocks[0])), "-");
    EXPECT_EQ(labelOf(referenceFor(blocks, blocks[2])), "-");
}

TEST(VerseMeter, StanzasWithoutHeaders)
{
    // The chord-only stanza makes no block and no ordinal; offsets are those of the first
    // non-blank line.
    const QList<VerseBlock> blocks = verseBlocks(QStringLiteral("a b\n\nc\n\n[G] [C]\n\n  \n d"));
    EXPECT_THAT(describe(blocks), ElementsAre("stanza 1 \"Stanza 1\" @0 [2]", "stanza 2 \"Stanza 2\" @5 [1]",
                                              "stanza 3 \"Stanza 3\" @20 [1]"));
    EXPECT_EQ(labelOf(referenceFor(blocks, blocks[2])), "Stanza 1");
    // A caret on the blank line between stanzas belongs to the stanza above.
    EXPECT_EQ(labelOf(blockAt(blocks, 4)), "Stanza 1");
    EXPECT_EQ(labelOf(blockAt(blocks, 6)), "Stanza 2");

    const QList<VerseBlock> late = verseBlocks(QStringLiteral("\n\nla"));
    EXPECT_EQ(labelOf(blockAt(late, 1)), "-");
    EXPECT_EQ(labelOf(blockAt(late, 2)), "Stanza 1");
    EXPECT_EQ(labelOf(blockAt({}, 5)), "-");
}

TEST(VerseMeter, WhichLinesOpenBlocks)
{
    struct Case {
        const char* text;
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        // Header straight after header: an empty block that still takes its ordinal.
        {"[Verse]\n[Verse]\nla", {"verse 1 \"Verse\" @0 []", "verse 2 \"Verse\" @8 [1]"}},
        {"[Prechorus]\nla\n[Pre-Chorus]\nla",
         {"prechorus 1 \"Prechorus\" @0 [1]", "pre-chorus 1 \"Pre-Chorus\" @15 [1]"}},
        // A space after "[" is no header; otherwise the label is the content as written, trimmed,
        // and the kind the first word before whitespace or digits.
        {"  [ Chorus x2 ]  \nla", {"stanza 1 \"Stanza 1\" @0 [1]"}},
        {"  [Chorus x2 ]  \nla", {"chorus 1 \"Chorus x2\" @0 [1]"}},
        {"[VERSE2]\nla", {"verse 1 \"VERSE2\" @0 [1]"}},
        {"[outro-ish]\nla", {"stanza 1 \"Stanza 1\" @0 [1]"}},
        // Not headers of this rule: counted (or skipped) as lyric lines.
        {"Chorus:\nla", {"stanza 1 \"Stanza 1\" @0 [2,1]"}},
        {"[Capo 2]\nla la", {"stanza 1 \"Stanza 1\" @0 [2]"}},
        {"[Am]\nla", {"stanza 1 \"Stanza 1\" @0 [1]"}},
        {"[Verse] la\nla", {"stanza 1 \"Stanza 1\" @0 [1,1]"}},
        // A header closes a stanza above it; blank lines after a header are passed over.
        {"oh\n[Bridge]\n\n\nla\n\nla", {"stanza 1 \"Stanza 1\" @0 [1]", "bridge 1 \"Bridge\" @3 [1,1]"}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(verseBlocks(QString::fromUtf8(c.text))), c.blocks) << c.text;
}

TEST(VerseMeter, LinesAreCountedWithoutTheirBrackets)
{
    struct Case {
        const char* line;
        int syllables;
    };
    const Case cases[] = {
        {"lo[G]ve", 2},          // the bracket becomes a space: "lo ve"
        {"[]love[Am7]", 1},
        {"[a[b]beautiful", 3},   // "[a[b]" is one bracket
        {"[unclosed love", 4},   // the "[" stays
        {"la]la", 2},
    };
    for (const Case& c : cases) {
        const QList<VerseBlock> blocks = verseBlocks(QString::fromUtf8(c.line));
        ASSERT_EQ(blocks.size(), 1) << c.line;
        EXPECT_THAT(blocks[0].lines, ElementsAre(VerseLineMeter{c.syllables})) << c.line;
    }
}

TEST(VerseMeter, OnlyLineFeedsSplitLines)
{
    // A carriage return stays in the line (and in the offsets); as whitespace it does not stop a
    // header, but a bracket does not run across it.
    const QList<VerseBlock> blocks = verseBlocks(QStringLiteral("[Verse 1]\r\nla\r\n\r\n[Verse 2]\r\nla [a\rb] la"));
    EXPECT_THAT(describe(blocks), ElementsAre("verse 1 \"Verse 1\" @0 [1]", "verse 2 \"Verse 2\" @17 [4]"));
}

TEST(VerseMeter, ReferenceNeedsAFirstBlockWithLines)
{
    const QList<VerseBlock> blocks = verseBlocks(QStringLiteral("[Verse]\n[Chorus]\nla\n[Verse]\nla\n[Verse]\nla"));
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(labelOf(referenceFor(blocks, blocks[2])), "-");
    EXPECT_EQ(labelOf(referenceFor(blocks, blocks[3])), "-");

    const VerseBlock stray{
        .kind = QStringLiteral("chorus"), .label = QStringLiteral("x"), .ordinal = 2, .startOffset = 0, .lines = {}};
    EXPECT_EQ(labelOf(referenceFor(blocks, stray)), "Chorus");
    EXPECT_THAT(verseBlocks(QStringLiteral("[G]\n\n[C]")), IsEmpty());
}

TEST(VerseMeter, HostileTextsFollowTheRules)
{
    // One long line of unmatched brackets (a quadratic scan would not finish), NUL and lone
    // surrogates.
    const QString brackets(1'000'000, u'[');
    const QList<VerseBlock> a = verseBlocks(brackets + QStringLiteral(" love"));
    ASSERT_EQ(a.size(), 1);
    EXPECT_THAT(a[0].lines, ElementsAre(VerseLineMeter{1}));

    QString odd = QStringLiteral("[Verse]\nla");
    odd += QChar(0xD800);
    odd += QChar(u'\0');
    odd += QStringLiteral("la\n[");
    odd += QChar(0xDC00);
    odd += QStringLiteral("]la");
    EXPECT_THAT(describe(verseBlocks(odd)), ElementsAre("verse 1 \"Verse\" @0 [2,1]"));

    QString big;
    for (int i = 0; i < 200'000; ++i)
        big += QStringLiteral("[Verse]\nI [Am]walk the line\n\n");
    const QList<VerseBlock> many = verseBlocks(big);
    ASSERT_EQ(many.size(), 200'000);
    EXPECT_EQ(many.back().ordinal, 200'000);
    EXPECT_EQ(many.back().startOffset, big.size() - 29);
}
