/*
 * Pins the built-in English rhyme table and the answers findRhymes draws from it. The first tests
 * fix the families' order, sounds, endings and words; the later ones run queries and often state
 * the expected answer by zero-based index into the same table. Family order is therefore part of
 * the behaviour: it decides the order of near rhymes and which family wins a tie between endings.
 * Inserting or moving a family shifts the indexes used here as well.
 */
#include "features/rhymes/rhyme_dictionary.h"

#include <QRegularExpression>
#include <QSet>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// Splits at every single space, so a doubled space would give an empty word. Where a literal
// continues on the next line, the first piece must end in a space or two words run together.
QStringList words(const char* spaced) { return QString::fromLatin1(spaced).split(u' '); }

TEST(RhymeDictionary, HoldsThe149FamiliesWithTheirFixedSoundsAndEndings)
{
    const QList<RhymeFamily>& families = rhymeFamilies();
    ASSERT_EQ(families.size(), 149);
    // Every family as "sound endings/joined" ("–" when none), in order.
    const QString expected = QStringLiteral(
        "ay eigh/ay/ey; ay ain/ane/eign; ay ake/ache/eak; ay ame/aim; ay ace/ase; ay aight/ate/eight/ait; ee ee/ea; "
        "ee eam/eem/eme; ee eet/eat/ete; ee eal/eel; ee een/ean/ene/ine; eye ight/ite/yte; eye ine/ign; eye igh/ye/uy; "
        "eye ide/ied; eye ife; eye ire/yer; eye ime/yme/imb; oh ough/ow/o; oh one/own/oan; oh old/olled; oh oad/ode; "
        "oh ome/oam; oo ough/ue/ew/oo; oo oon/une; oo oom/ume; uv ove; ar eart/art; ah and; ah ack; ah an; ah ad; "
        "ah ash; eh essed/est; eh ess; eh end; eh ell/el; eh ette/et; eh ead/aid/ed; ih ing; ih ill; ih iss/is; "
        "ih ist; ih in; aw all/awl; or oor/ore/or; or orn; or ong; ow ow; ow own; ow ound; oy oy; uh one/un; uh uck; "
        "uh ust; uh umb/ome/um; ur earn/urn/ern; ur irl/url/earl; air are/air/ere/ear; ear ear/eer/ere/ir; ar ar/arre; "
        "ar arm; ah ap; ah atch; ah ast; ah ance; ah ang; o ock; o ot; o op; o –; ih ick; ih it; ih ip; ih ift; "
        "eye ise/ize; eye ice; eye ike; eye ind; eye ile/yle; ee eep/eap; ee each/eech; ee eek/ique; ee eave/ieve/eive; "
        "eh ense/ence; oh oke/oak; oh ole/oul/oal/oll; oh ose; oh oast; ow oud/owd; ow out/oubt; uh uff; uh ung; "
        "uh ush; uh ud; ur irst/orst/urst; ur ird/eard/urd; ur urt/irt/ert; or ord; or orm; ay ave; ay aze/aise/ays; "
        "ay ail/ale; ay age; uu ood/ould; oo ool/ule; oo oot/ute/uit; oo oove; oo ooze; eh+y eady/eddy; eh+y etty/etti; "
        "eh+y enny/any; eh+y enty/empty; eh+y eavy/evy; eh+y ery/erry/ury; ay+y aby/aybe; ay+y ady; ay+y azy/aisy; "
        "ay+y avy; ee+y eedy; ee+y easy/eezy; ee+y eepy; ee+y eamy; eye+y ighty; oh+y only; oh+y oly/owly; "
        "uh+y unny/oney; uh+y uddy/udy; uh+y ucky; ah+y appy; ah+y andy; ih+y itty/ity; ih+y illy; ih+y icky; "
        "ih+y izzy; or+y ory; oo+y oovy/ovie; eh+er etter; eh+er ever; eh+er ether/eather; uh+er other; uh+er –; "
        "uh+er under; oh+er older/oulder; ay+shun ation; oh+shun otion/ocean; eh+shun ention/ension; ih+shun ition; "
        "ih+shun ision");
    QStringList described;
    // A family without endings can be reached only through its listed words. "lost cost frost" is
    // one: an unlisted word is never placed in it.
    for (const RhymeFamily& f : families)
        described.append(f.sound + u' ' + (f.endings.isEmpty() ? QStringLiteral("–") : f.endings.join(u'/')));
    EXPECT_EQ(described.join(QStringLiteral("; ")).toStdString(), expected.toStdString());
}

TEST(RhymeDictionary, WordsAreUniqueLowerCaseAndTwoToTwentySixAFamily)
{
    const QRegularExpression lowerWord(QStringLiteral("^[a-z]+$"));
    // Shared by all the families, so a word repeated in another family fails too. Uniqueness is
    // what gives a listed word exactly one family to be found in.
    QSet<QString> seen;
    qsizetype total = 0;
    for (const RhymeFamily& f : rhymeFamilies()) {
        EXPECT_GE(f.words.size(), 2) << f.sound.toStdString();
        EXPECT_LE(f.words.size(), 26) << f.sound.toStdString();
        for (const QString& w : f.words) {
            EXPECT_TRUE(lowerWord.match(w).hasMatch()) << w.toStdString();
            EXPECT_FALSE(seen.contains(w)) << "twice: " << w.toStdString();
            EXPECT_TRUE(isSingable(w)) << w.toStdString();
            seen.insert(w);
            ++total;
        }
    }
    EXPECT_EQ(total, 1067);
    EXPECT_FALSE(seen.contains("moonlight"));
    // An unlisted word can still get rhymes through its ending, but it does not count as singable.
    EXPECT_FALSE(isSingable("moonlight"));
}

TEST(RhymeDictionary, TheFamiliesGivenWordForWord)
{
    const QList<RhymeFamily>& f = rhymeFamilies();
    // Numbers count from 1 while the list counts from 0, so case 130 reads f[129]. The three
    // checks after the loop use plain indexes: f[112] is family 113.
    struct Case {
        int number;
        const char* words;
    } cases[] = {
        {1, "day way say play stay away today okay gray pray delay display betray sway clay ray bay lay may pay hey "
            "they obey astray decay weigh"},
        {2, "rain pain chain brain train remain explain complain insane lane plane main gain stain vain refrain "
            "sustain hurricane reign"},
        {7, "me see be free tree sea key three agree degree guarantee knee flee plea"},
        {27, "love above dove glove shove"},
        {71, "lost cost frost"},
        {105, "good would could should stood understood wood hood neighborhood"},
        {110, "ready steady already unsteady heady teddy"},
        {111, "petty sweaty confetti spaghetti jetty"},
        {112, "any many penny"},
        {130, "happy snappy unhappy"},
        {131, "candy handy sandy dandy"},
        {142, "lover cover discover recover"},
        {145, "conversation information situation inspiration celebration imagination destination salvation "
              "temptation sensation vibration relation station nation creation expectation hesitation"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f[c.number - 1].words, words(c.words)) << c.number;
    EXPECT_EQ(f[112].words.mid(0, 2), words("plenty twenty"));
    EXPECT_EQ(f[143].words.first(), "older");
    EXPECT_EQ(f[11].words.mid(0, 2), words("night light"));
}

TEST(RhymeDictionary, FindsByWordThenByLongestEnding)
{
    // The query is trimmed and lower-cased, then left out of its own family's words. Near rhymes
    // start with the other "ah+y" family (4 words), then take 16 words from families that share
    // only the "+y" part: 6 from "eady", 5 from "etty", 3 from "enny", and the first 2 from
    // "enty".
    const RhymeResult happy = findRhymes(u"  Happy ");
    EXPECT_THAT(happy.perfect(), ElementsAre("snappy", "unhappy"));
    EXPECT_EQ(happy.near(), words("candy handy sandy dandy ready steady already unsteady heady teddy petty sweaty "
                                  "confetti spaghetti jetty any many penny plenty twenty"));

    const RhymeResult lover = findRhymes(u"lover");
    EXPECT_THAT(lover.perfect(), ElementsAre("cover", "discover", "recover"));
    const QStringList& near = lover.near();
    // Indexes 140 and 142 are the other two "uh+er" families; lover's own is 141. They come in
    // full, ahead of the 16 words that share only "+er".
    const qsizetype sameSound = rhymeFamilies()[140].words.size() + rhymeFamilies()[142].words.size();
    ASSERT_EQ(near.size(), sameSound + 16);
    EXPECT_EQ(near.mid(0, sameSound), rhymeFamilies()[140].words + rhymeFamilies()[142].words);
    // The "+er" families before lover's sound hold 15 words, from "better" to "leather". The
    // sixteenth comes from the next "+er" family after the "uh+er" ones, which are not repeated.
    EXPECT_EQ(near[sameSound], "better");
    EXPECT_EQ(near[sameSound + 14], "leather");
    EXPECT_EQ(near.last(), "older");

    // Not in the dictionary: placed by its longest ending "ight".
    const RhymeResult moonlight = findRhymes(u"moonlight");
    // Nothing is removed from the family here, because the query itself is not one of its words.
    EXPECT_EQ(moonlight.perfect(), rhymeFamilies()[11].words);

    const RhymeResult nation = findRhymes(u"nation");
    // The family has 17 words and the query is dropped. No other family has the sound "ay+shun",
    // so all 16 near rhymes come from those sharing "+shun", beginning with "otion".
    EXPECT_EQ(nation.perfect().size(), 16);
    ASSERT_EQ(nation.near().size(), 16);
    EXPECT_EQ(nation.near().first(), "emotion");
    EXPECT_EQ(nation.near().last(), "addition");

    EXPECT_TRUE(findRhymes(u"xyz").isEmpty());
    EXPECT_TRUE(findRhymes(u"   ").isEmpty());
    // Both calls must return the same object, so the addresses are compared rather than the
    // contents.
    EXPECT_EQ(&RhymeResult::empty(), &RhymeResult::empty());
}

TEST(RhymeDictionary, DayGetsItsFamilyAndTheHundredWordsOfTheOtherAyFamilies)
{
    // Family 1 has 26 words, which leaves 25 without the query. The sound "ay" has no "+" part, so
    // near rhymes come only from the other nine "ay" families, in table order, down to the last
    // word of family 104.
    const RhymeResult day = findRhymes(u"day");
    EXPECT_EQ(day.perfect().size(), 25);
    EXPECT_EQ(day.perfect().first(), "way");
    ASSERT_EQ(day.near().size(), 100);
    EXPECT_EQ(day.near().first(), "rain");
    EXPECT_EQ(day.near().last(), rhymeFamilies()[103].words.last());
}

// Both queries must stay out of the table. A listed word is answered from its own family, and the
// endings would then not be compared at all.
TEST(RhymeDictionary, AnEqualLengthEndingKeepsTheEarlierFamily)
{
    // "ine" ends both "ee een/ean/ene/ine" (11) and "eye ine/ign" (13): the earlier family wins.
    EXPECT_EQ(findRhymes(u"caffeine").perfect(), rhymeFamilies()[10].words);
    // "ough" ends families 19 and 24 alike.
    EXPECT_EQ(findRhymes(u"dough").perfect(), rhymeFamilies()[18].words);
}

} // namespace
