/*
 * Checks which character ranges ChordHighlighter formats in a text document and in what style. The
 * ranges are read back from the block layouts, so both tests see what would be painted rather than
 * the stored text. One test covers the first pass over existing text, the other an edit and a
 * colour change after that pass.
 */
#include "features/lyrics/chord_highlighter.h"

#include <QCoreApplication>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Per block: "start+length" of each highlighted range, joined by " ".
std::vector<std::string> rangesPerBlock(const QTextDocument& document)
{
    std::vector<std::string> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        std::string line;
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            line += (line.empty() ? "" : " ") + std::to_string(range.start) + "+" + std::to_string(range.length);
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(ChordHighlighter, EveryBracketTokenOfEveryBlockGetsThePrimaryStyle)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("[Verse 1]\nla [G]la [] x] [a\nb]\n[Am7/G]"));
    const QColor primary(0x12, 0x34, 0x56);
    ChordHighlighter highlighter(&document, primary);
    // The highlighter formats the document once the event loop runs, as in the editor.
    QCoreApplication::processEvents();

    // In "la [G]la [] x] [a" the token [G] covers 3 to 5 and the empty pair 9 to 10, giving "3+3
    // 9+2". The closing bracket after x has no partner, and "[a" is closed in the next block, so
    // neither block formats that pair.
    EXPECT_EQ(rangesPerBlock(document), (std::vector<std::string>{"0+9", "3+3 9+2", "", "0+7"}));

    const QTextCharFormat format = document.findBlockByNumber(1).layout()->formats().at(0).format;
    EXPECT_EQ(format.foreground().color(), primary);
    EXPECT_EQ(format.fontWeight(), QFont::ExtraBold);
    EXPECT_EQ(format.fontWeight(), 800);
    // rgb() reports an opaque colour whatever the alpha is, so the background's alpha needs its
    // own check below.
    EXPECT_EQ(format.background().color().rgb(), primary.rgb());
    EXPECT_EQ(format.background().color().alpha(), 36);
}

TEST(ChordHighlighter, FollowsEditsAndColourChanges)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("la la"));
    // Edits are announced only to a laid-out document, as the editor's is.
    document.documentLayout();
    ChordHighlighter highlighter(&document, Qt::red);
    QCoreApplication::processEvents();
    EXPECT_EQ(rangesPerBlock(document), (std::vector<std::string>{""}));

    QTextCursor cursor(&document);
    cursor.setPosition(3);
    cursor.insertText(QStringLiteral("[D]"));
    // No event processing happens between the edit and this check, so the new range must be in
    // place when insertText returns.
    EXPECT_EQ(rangesPerBlock(document), (std::vector<std::string>{"3+3"}));

    highlighter.setPrimaryColor(Qt::blue);
    const QTextCharFormat format = document.firstBlock().layout()->formats().at(0).format;
    EXPECT_EQ(format.foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(format.background().color(), QColor(0, 0, 255, 36));
}
