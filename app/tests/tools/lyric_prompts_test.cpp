/*
 * Checks the prompt list that lyricPrompt() serves by index. One pass holds length bounds and
 * uniqueness while counting prompts by punctuation mark; the totals and some exact texts are then
 * compared with fixed values, so an edit to the list has to be matched here.
 */
#include "features/tools/lyric_prompts.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(LyricPromptsTest, ListInvariants)
{
    QSet<QString> seen;
    int quoted = 0, apostrophes = 0, dashes = 0;
    for (int i = 0; i < int(kLyricPrompts.size()); ++i) {
        const QString prompt = lyricPrompt(i);
        EXPECT_GE(prompt.size(), 31) << i;
        EXPECT_LE(prompt.size(), 83) << i;
        EXPECT_FALSE(seen.contains(prompt)) << i;
        seen.insert(prompt);
        // A bool adds 0 or 1, so this counts the prompts that hold a mark, not the marks
        // themselves.
        quoted += prompt.contains(QLatin1Char('"'));
        apostrophes += prompt.contains(QLatin1Char('\''));
        dashes += prompt.contains(QChar(0x2014));
    }
    EXPECT_EQ(quoted, 4);
    EXPECT_EQ(apostrophes, 32);
    EXPECT_EQ(dashes, 1);
    EXPECT_TRUE(lyricPrompt(15).contains(QChar(0x2014)));
    // Given the total of 4 above, these are the only quoted prompts, and two marks apiece make one
    // closed quotation.
    for (int i : {7, 10, 56, 80})
        EXPECT_EQ(lyricPrompt(i).count(QLatin1Char('"')), 2) << i;

    // Fixed by position as well as wording: a prompt inserted ahead of one of these shifts it and
    // fails the test.
    const QList<std::pair<int, QString>> fixed{
        {0, QStringLiteral("Write about the last thing someone left at your place.")},
        {1, QStringLiteral("A conversation you rehearsed but never had.")},
        {2, QStringLiteral("The view from the passenger seat at night.")},
        {3, QStringLiteral("Someone is packing a single suitcase. What goes in, what stays?")},
        {4, QStringLiteral("Write the phone call you should have made.")},
        {5, QStringLiteral("A song that starts at the end of the story.")},
        {6, QStringLiteral("The smell that takes you straight back.")},
        {28, QStringLiteral("The key change is the moment they decide. Decide what?")},
        {29, QStringLiteral("A song set entirely in a kitchen at 2 a.m.")},
        {200, QStringLiteral("The band photo where everyone is laughing at something off-camera.")},
    };
    for (const auto& [index, text] : fixed)
        EXPECT_EQ(lyricPrompt(index), text) << index;
}
