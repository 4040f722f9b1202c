#include "features/rhymes/word_index.h"

#include <QStringList>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

LatinIndex spanish(const QString& text) { return parseLatin({QStringLiteral("es"), text}); }

TEST(WordIndex, ParsingSkipsCommentsBlanksAndVowellessEntriesAndTrims)
{
    const LatinIndex index = spanish(QStringLiteral("# wspanish 1.0\n\n   \ncasa\n  masa \t\nbrrr\n#nota\r\ncosa\nbrrr masa\n"));
    ASSERT_EQ(index.words.entryCount(), 4);
    EXPECT_EQ(index.words.entry(0), u"casa");
    EXPECT_EQ(index.words.entry(1), u"masa");
    EXPECT_EQ(index.words.entry(2), u"cosa");
    EXPECT_EQ(index.words.entry(3), u"brrr masa");

    // File order in both lists; the word itself is never offered; "brrr masa" is a short phrase
    // rhyming like its last word.
    const RhymeResult r = index.find(u"casa");
    EXPECT_THAT(r.perfect(), ElementsAre("masa", "brrr masa"));
    EXPECT_THAT(r.near(), ElementsAre("cosa"));
}

TEST(WordIndex, VowellessOrBlankWordsFindNothing)
{
    const LatinIndex index = spanish(QStringLiteral("casa\nmasa\n"));
    EXPECT_TRUE(index.find(u"brrr").isEmpty());
    EXPECT_TRUE(index.find(u"").isEmpty());
    EXPECT_TRUE(index.find(u"zzzasa").perfect().size() == 2);
}

TEST(WordIndex, PerfectListStopsAt120AndNearAt60WithOverflowTakenInFileOrder)
{
    // 130 entries with perfect key "asa" (near "1|a"), then 70 with "ata" (also near "1|a").
    const QString consonants = QStringLiteral("bdfkmnprt");
    QStringList asa, ata;
    for (QChar a : consonants)
        for (QChar b : consonants)
            for (QChar c : consonants) {
                if (asa.size() < 130)
                    asa.append(QString(a) + b + c + QStringLiteral("asa"));
                if (ata.size() < 70)
                    ata.append(QString(a) + b + c + QStringLiteral("ata"));
            }
    const LatinIndex index = spanish(asa.join(u'\n') + u'\n' + ata.join(u'\n'));
    const RhymeResult r = index.find(asa[0]);
    ASSERT_EQ(r.perfect().size(), 120);
    EXPECT_EQ(r.perfect().first(), asa[1]);
    EXPECT_EQ(r.perfect().last(), asa[120]);
    ASSERT_EQ(r.near().size(), 60);
    // The nine "asa" entries past the cap come first in the near list, in file order.
    EXPECT_EQ(r.near().mid(0, 9), asa.mid(121, 9));
    EXPECT_EQ(r.near().mid(9), ata.mid(0, 51));
}

TEST(WordIndex, AGermanNounCountsAsTheQueryWordWhenItsLowerCaseFormIsTheWord)
{
    const LatinIndex index = parseLatin({QStringLiteral("de"), QStringLiteral("Schmerz\nHerz\nScherz\n")});
    const RhymeResult r = index.find(u"schmerz");
    EXPECT_THAT(r.perfect(), ElementsAre("Herz", "Scherz"));
    EXPECT_THAT(r.near(), IsEmpty());
    // An entry lower-cased is not the query word lower-cased the other way round: "herz" keeps "Herz".
    EXPECT_THAT(index.find(u"herz").perfect(), ElementsAre("Schmerz", "Scherz"));
}

TEST(WordIndex, NearListNeverRepeatsAnEntry)
{
    // "mesa" twice in the list: the second is already used when the near list reaches it.
    const LatinIndex index = spanish(QStringLiteral("casa\nmesa\nmesa\nrosa\n"));
    const RhymeResult r = index.find(u"tasa");
    EXPECT_THAT(r.perfect(), ElementsAre("casa"));
    EXPECT_THAT(r.near(), ElementsAre("mesa", "rosa"));
}

TEST(WordIndex, GreekIndexFilesEntriesByGreekKeys)
{
    const ElIndex index = parseEl(QStringLiteral("# hunspell-el\nαγάπη\nσκάπη\nκαρδιά\nματιά\nβράδυ\nκρρ\n"));
    EXPECT_EQ(index.words.entryCount(), 5);
    const RhymeResult love = index.find(u"αγάπη");
    EXPECT_THAT(love.perfect(), ElementsAre("σκάπη"));
    EXPECT_THAT(love.near(), ElementsAre("βράδυ"));
    EXPECT_THAT(index.find(u"καρδιά").perfect(), ElementsAre("ματιά"));
}

TEST(WordIndex, UnknownLanguageCodeIsRefused)
{
    EXPECT_THROW(parseLatin({QStringLiteral("en"), QStringLiteral("a\n")}), std::invalid_argument);
}

} // namespace
