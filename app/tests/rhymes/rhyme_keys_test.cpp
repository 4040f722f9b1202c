#include "features/rhymes/rhyme_keys.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

struct KeyCase {
    const char* code; // "el" for Greek
    const char16_t* word;
    const char16_t* perfect; // nullptr: no keys
    const char16_t* near;
};

std::optional<RhymeKeys> keysOf(const KeyCase& c)
{
    if (QStringView(u"el") == QLatin1StringView(c.code))
        return elKeys(QStringView(c.word));
    const LatinSpec* rules = latinSpecFor(QString::fromLatin1(c.code));
    EXPECT_NE(rules, nullptr) << c.code;
    return rules ? latinKeys(QStringView(c.word), *rules) : std::nullopt;
}

TEST(RhymeKeys, KeysOfEveryLanguage)
{
    const KeyCase cases[] = {
        {"es", u"canción", u"on", u"0|on"},
        {"es", u"corazón", u"on", u"0|on"},
        {"es", u"casa", u"asa", u"1|a"},
        {"es", u"reloj", u"ox", u"0|ox"},
        {"es", u"  Casa ", u"asa", u"1|a"},
        {"it", u"amore", u"ore", u"1|e"},
        {"it", u"città", u"a", u"0|a"},
        {"pt", u"coração", u"o", u"0|o"},
        {"pt", u"falam", u"alam", u"1|am"},
        {"de", u"Liebe", u"ibe", u"1|e"},
        {"de", u"Schmerz", u"erts", u"0|erts"},
        {"de", u"brrr", nullptr, nullptr},
        {"de", u"   ", nullptr, nullptr},
        {"tr", u"gönül", u"ül", u"0|ül"},
        {"tr", u"kaç", u"ach", u"0|ach"},
        {"tr", u"ağaç", u"ach", u"0|ach"},
        {"el", u"αγάπη", u"aπi", u"1|i"},
        {"el", u"καρδιά", u"a", u"0|a"},
        {"el", u"ρολόι", u"oi", u"1|i"},
        {"el", u"ΑΓΆΠΗ", u"aπi", u"1|i"},
        {"el", u"κρρ", nullptr, nullptr},
        // A later accent moves the stress mark.
        {"es", u"cántó", u"o", u"0|o"},
        // Without a stress mark the pair is a digraph; a diaeresis on its second letter splits it.
        {"el", u"ρολοι", u"i", u"0|i"},
        {"el", u"καΐκι", u"iκi", u"1|i"},
        // Final sigma reads as sigma; α, ε, ο and consonants of the tail stay Greek.
        {"el", u"λόγος", u"oγοσ", u"1|oσ"},
        // The last group's digraph gives the near key's sound.
        {"el", u"παιδιού", u"u", u"0|u"},
        // The nucleus of a group is its last strong vowel (Spanish), its first letter (German).
        {"es", u"bueno", u"eno", u"1|o"},
        {"de", u"Haus", u"aus", u"0|aus"},
        // Portuguese nasal last group takes the stress over the "penultM" rule.
        {"pt", u"irmãs", u"ãs", u"0|ãs"},
        {"pt", u"homem", u"omem", u"1|em"},
        // Spanish keeps the penult before a vowel, n or s, otherwise the last group.
        {"es", u"cantan", u"antan", u"1|an"},
        {"es", u"papel", u"el", u"0|el"},
        // The normaliser sees the letters from the nucleus on.
        {"es", u"guerra", u"erra", u"1|a"},
        {"it", u"pesce", u"eshe", u"1|e"},
        {"de", u"Schiffe", u"iffe", u"1|e"},
    };
    for (const KeyCase& c : cases) {
        const std::optional<RhymeKeys> keys = keysOf(c);
        const std::string label = std::string(c.code) + " " + utf8(QString::fromUtf16(c.word));
        if (!c.perfect) {
            EXPECT_FALSE(keys.has_value()) << label;
            continue;
        }
        ASSERT_TRUE(keys.has_value()) << label;
        EXPECT_EQ(utf8(keys->perfect), utf8(QString::fromUtf16(c.perfect))) << label;
        EXPECT_EQ(utf8(keys->near), utf8(QString::fromUtf16(c.near))) << label;
    }
}

TEST(RhymeKeys, ASurrogatePairIsOneLetterAndIsLowerCased)
{
    // U+10400 DESERET CAPITAL LONG I lowers to U+10428; split into halves it would stay as it is.
    const LatinSpec& es = *latinSpecFor(u"es");
    const std::optional<RhymeKeys> keys = latinKeys(u"CAS\U00010400", es);
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->perfect, QStringView(u"as\U00010428"));
    EXPECT_EQ(keys->near, QStringView(u"0|as\U00010428"));
}

TEST(RhymeKeys, NormalisersRunTheirStepsInOrderWithPlaceholders)
{
    struct Case {
        std::span<const ReplaceStep> steps;
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {kEsNorm, u"chica", u"chika"},      // "ch" survives "c→k" through its placeholder
        {kEsNorm, u"guiso", u"giso"},       // "gui" is not taken by "gi→xi"
        {kEsNorm, u"gente", u"xente"},
        {kEsNorm, u"llueve", u"yuebe"},
        {kEsNorm, u"hacha", u"acha"},
        {kEsNorm, u"niño", u"ninyo"},
        {kItNorm, u"sciame", u"shiame"},
        {kItNorm, u"gnocchi", u"nyokki"},
        {kItNorm, u"figli", u"filyi"}, // "gli" is held as "Li" past "gi→Ji"
        {kItNorm, u"cielo", u"chielo"},
        {kItNorm, u"giorno", u"jiorno"},
        {kPtNorm, u"filho", u"filyo"},
        {kPtNorm, u"chave", u"shave"},
        {kPtNorm, u"coração", u"korasão"},
        {kDeNorm, u"schön", u"shoen"},
        {kDeNorm, u"bäume", u"boyme"},
        {kDeNorm, u"nacht", u"nakht"},
        {kDeNorm, u"wasser", u"vasser"},
        {kTrNorm, u"çocuk", u"chojuk"},
        {kTrNorm, u"dağ", u"da"},
        {kElTailNorm, u"μπουντ", u"bud"},
        {kElTailNorm, u"γγαικ", u"geκ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(applySteps(c.steps, QStringView(c.in))), utf8(QString::fromUtf16(c.out))) << utf8(QString::fromUtf16(c.in));
    EXPECT_EQ(elNormalizeTail(u"σουη"), QStringView(u"σui"));
}

TEST(RhymeKeys, LatinRulesCoverTheFiveLanguagesInTableOrder)
{
    QStringList codes;
    for (const LatinSpecEntry& e : latinSpecs())
        codes.append(QString::fromUtf16(e.code.data(), qsizetype(e.code.size())));
    EXPECT_EQ(codes, (QStringList{"es", "it", "pt", "de", "tr"}));
    EXPECT_EQ(latinSpecFor(u"en"), nullptr);
    EXPECT_EQ(latinSpecFor(u"el"), nullptr);
    EXPECT_EQ(latinSpecFor(u"ES"), nullptr);
}

TEST(RhymeKeys, DefaultStressFollowsEachRule)
{
    const std::vector<VowelGroup> two = {{1, 1}, {3, 1}};
    const std::vector<VowelGroup> one = {{1, 1}};
    struct Case {
        const char* code;
        std::u32string_view letters;
        const std::vector<VowelGroup>* groups;
        qsizetype stressed;
    } cases[] = {
        {"es", U"casa", &two, 0},  {"es", U"cases", &two, 0}, {"es", U"cabal", &two, 1},
        {"es", U"cal", &one, 0},   {"pt", U"falam", &two, 0}, {"pt", U"falar", &two, 1},
        {"pt", U"maçã", &two, 1},  {"it", U"parlar", &two, 0}, {"de", U"haben", &two, 0},
        {"tr", U"kasa", &two, 1},
    };
    for (const Case& c : cases) {
        const LatinSpec* rules = latinSpecFor(QString::fromLatin1(c.code));
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(defaultLatinStress(c.letters, *c.groups, *rules), c.stressed) << c.code << " " << c.stressed;
    }
}

TEST(RhymeKeys, LowerCasingMatchesQStringToLowerForEveryCodePoint)
{
    std::u16string ours;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString s = QString::fromUcs4(&cp, 1);
        ours.clear();
        appendLowerCase(s, ours);
        const QString expected = s.toLower();
        ASSERT_EQ(QStringView(ours.data(), qsizetype(ours.size())), expected) << "U+" << std::hex << unsigned(cp);
    }
    EXPECT_TRUE(lowerCaseEquals(u"Herz", u"herz"));
    EXPECT_FALSE(lowerCaseEquals(u"Herz", u"Herz"));
    EXPECT_FALSE(lowerCaseEquals(u"Herzen", u"herz"));
}

} // namespace
