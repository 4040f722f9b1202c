// The rhyme lists the build generated from the installed Debian packages, read through the app's
// asset folder.

#include "core/assets.h"
#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/rhyme_keys.h"

#include "support/await.h"

#include <QSet>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

// Blank lines and lines starting with "#" are dropped. Splitting text that ends in a newline
// leaves a last empty piece, so without the blank check every count below would be one too high.
QStringList entryLines(const QString& asset)
{
    QStringList out;
    for (const QString& line : QString::fromUtf8(readAsset(asset)).split(u'\n'))
        if (!line.isEmpty() && !line.startsWith(u'#'))
            out.append(line);
    return out;
}

TEST(GeneratedRhymeLists, HoldTheExpectedEntries)
{
    const QStringList en = entryLines(QStringLiteral("rhymes/en_rhymes.txt"));
    qsizetype words = 0;
    QSet<QString> keys;
    for (const QString& line : en) {
        // Everything after the first bar is the group's word list. The entry "AE-IY AE P IY|happy
        // scrappy snappy unhappy" adds 4 to words, and its key is the text before the first space,
        // "AE-IY".
        words += line.section(u'|', 1).split(u' ').size();
        keys.insert(line.section(u' ', 0, 0));
    }
    // These totals are exact, so lists generated from different source data fail here until the
    // numbers are updated.
    EXPECT_EQ(en.size(), 12138);
    EXPECT_EQ(words, 38832);
    EXPECT_EQ(keys.size(), 727);
    EXPECT_TRUE(en.contains(QStringLiteral("AE-IY AE P IY|happy scrappy snappy unhappy")));

    const struct {
        const char* code;
        qsizetype entries;
    } lists[] = {{"es", 86014}, {"it", 108202}, {"pt", 416177}, {"de", 355647}, {"tr", 362790}, {"el", 808668}};
    for (const auto& l : lists) {
        const QString asset = QStringLiteral("rhymes/%1_words.txt").arg(QLatin1StringView(l.code));
        // The heading is checked on the raw asset because entryLines drops it.
        EXPECT_TRUE(QString::fromUtf8(readAsset(asset)).startsWith(QStringLiteral("# %1_words.txt from ").arg(QLatin1StringView(l.code))));
        const QStringList entries = entryLines(asset);
        EXPECT_EQ(entries.size(), l.entries) << l.code;
        if (QLatin1StringView(l.code) == u"el") {
            EXPECT_TRUE(entries.contains(QStringLiteral("αγάπη")));
        }
    }
}

TEST(GeneratedRhymeLists, EveryLanguageFindsRhymesSharingTheWordsKey)
{
    RhymeEngine engine(readAsset);
    const RhymeResult happy = await(engine.find(QStringLiteral("happy")));
    // The entry lists scrappy before snappy, but words of the built-in dictionary come first in an
    // answer, so scrappy moves to the end.
    EXPECT_THAT(happy.perfect(), ElementsAre("snappy", "unhappy", "scrappy"));

    const struct {
        const char* code;
        const char16_t* word;
    } cases[] = {{"es", u"canción"}, {"it", u"amore"}, {"pt", u"coração"}, {"de", u"Liebe"}, {"tr", u"gönül"}, {"el", u"αγάπη"}};
    for (const auto& c : cases) {
        const QString word = QString::fromUtf16(c.word);
        const QString code = QString::fromLatin1(c.code);
        const RhymeResult r = await(engine.find(word, code));
        ASSERT_FALSE(r.perfect().isEmpty()) << c.code;
        // There is no Latin rule set for "el", so a null here selects the Greek key function.
        const LatinSpec* rules = latinSpecFor(code);
        auto keysOf = [&](const QString& w) { return rules ? latinKeys(w, *rules) : elKeys(w); };
        const std::optional<RhymeKeys> own = keysOf(word);
        ASSERT_TRUE(own.has_value());
        // Each rhyme's key is computed afresh and compared with the query's own. For "amore" the
        // perfect key is "ore" and the near key is "1|e".
        for (const QString& rhyme : r.perfect())
            EXPECT_EQ(keysOf(rhyme)->perfect, own->perfect) << c.code << " " << rhyme.toStdString();
        for (const QString& rhyme : r.near())
            EXPECT_EQ(keysOf(rhyme)->near, own->near) << c.code << " " << rhyme.toStdString();
    }
}

} // namespace
