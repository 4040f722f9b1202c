#include "features/rhymes/en_index.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(EnIndex, ParsingSkipsLinesAndKeysGroupsByTheSoundUpToItsFirstSpace)
{
    const EnIndex index = parseEn(QStringLiteral(
        "# festlex-cmu\n"
        "\n"
        "no bar on this line\n"
        "AE-IY AE P IY|happy snappy\n"
        " AE-IY|lead space\n"
        "EH-IY|  many   any \n"
        "AE-IY AE N D IY|candy happy\n"));
    ASSERT_EQ(index.groups.size(), 4);
    EXPECT_EQ(index.groupKeys, (QStringList{"AE-IY", "", "EH-IY", "AE-IY"}));
    // Trimmed at both ends, then split at every single space: runs of spaces give empty words.
    EXPECT_EQ(index.groups[2], (QStringList{"many", "", "", "any"}));
    EXPECT_EQ(index.groupsOfKey.value("AE-IY"), (QList<int>{0, 3}));
    EXPECT_EQ(index.groupsOfKey.value(""), (QList<int>{1}));
    // A word listed twice maps to its last group.
    EXPECT_EQ(index.groupOfWord.value("happy"), 3);
    EXPECT_EQ(index.groupOfWord.value("snappy"), 0);
}

TEST(EnIndex, SingableWordsLeadAndTheSecondPassTakesPositionZeroThenOne)
{
    // snappy, candy and handy are dictionary words; the x/y words are not.
    const EnIndex index = parseEn(QStringLiteral(
        "K A|zeta xomega snappy\n"
        "K B|xa candy xb\n"
        "K C|handy yc\n"
        "K D|yd\n"
        "L A|lonely\n"));
    const RhymeResult r = index.find("zeta");
    EXPECT_THAT(r.perfect(), ElementsAre("snappy", "xomega"));
    EXPECT_THAT(r.near(), ElementsAre("candy", "handy", "xa", "yd", "yc"));
    EXPECT_TRUE(index.find("nothere").isEmpty());
    // A word alone in its group under a key of its own: nothing.
    EXPECT_TRUE(index.find("lonely").isEmpty());
}

TEST(EnIndex, PerfectStopsAt120AndNearAt60)
{
    QStringList big{"query"};
    for (int i = 0; i < 130; ++i)
        big.append(QStringLiteral("w%1").arg(i));
    QString text = QStringLiteral("K A|") + big.join(u' ') + u'\n';
    for (int g = 0; g < 70; ++g)
        text += QStringLiteral("K G%1|g%1a g%1b\n").arg(g);
    const EnIndex index = parseEn(text);
    const RhymeResult r = index.find("query");
    ASSERT_EQ(r.perfect().size(), 120);
    EXPECT_EQ(r.perfect().last(), "w119");
    ASSERT_EQ(r.near().size(), 60);
    EXPECT_EQ(r.near().first(), "g0a");
    EXPECT_EQ(r.near().last(), "g59a");
}

TEST(EnIndex, NearNeverRepeatsAWordOfThePerfectList)
{
    const EnIndex index = parseEn(QStringLiteral("K A|one two\nK B|two three\n"));
    const RhymeResult r = index.find("one");
    EXPECT_THAT(r.perfect(), ElementsAre("two"));
    EXPECT_THAT(r.near(), ElementsAre("three"));
    EXPECT_THAT(parseEn(QStringLiteral("K A|solo\n")).find("solo").near(), IsEmpty());
}

} // namespace
