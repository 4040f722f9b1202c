/*
 * Pins down the chord and section markup rules for lyrics: what counts as a chord symbol, how
 * lines are cut into tokens, how chords are transposed or turned into degree numbers, and how
 * headers, keys and syllables are read from text. Most tests walk a table of inputs and expected
 * strings, and small helpers turn optional values and token lists into text so that a failure
 * prints readably. Random texts from fixed seeds and very long texts cover what a table cannot
 * hold.
 */
#include "features/lyrics/chord_markup.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::string str(const QString& s)
{
    return s.toStdString();
}

// A missing value prints as "-", which keeps it apart from an empty string. The tables below use
// "-" in that sense.
std::string str(const std::optional<QString>& s)
{
    return s ? s->toStdString() : "-";
}

// One parsed line as `[chord]"text"@offset ...`, lines joined by "\n".
std::string show(const QList<QList<ChordToken>>& lines)
{
    QStringList shown;
    for (const QList<ChordToken>& line : lines) {
        QStringList tokens;
        for (const ChordToken& token : line) {
            // A token without a chord prints no brackets at all, while a chord with nothing sung
            // on it prints as [Am]"", so the two cases stay distinct.
            const QString chord = token.chord ? u'[' + *token.chord + u']' : QString();
            tokens.append(chord + u'"' + token.text + QStringLiteral("\"@") + QString::number(token.sourceOffset));
        }
        shown.append(tokens.join(u' '));
    }
    return shown.join(u'\n').toStdString();
}

// Shared with the transposition test below, so an entry added here must also survive being shifted
// and parsed again.
const char* const kChords[] = {"Am", "F#m7", "Bbmaj7", "C(add9)", "Cadd9", "Esus4", "E7#9", "Cø7", "C°",
                               "CΔ7", "A-7", "G/B", "D/F#", "C/9", "B♭m7/D", "Cmno3", "Galt", "C/Eb",
                               "Dm7b5", "C+", "Dsus2/11"};
// Near misses: "Cmajor" fails on the letters after "maj", "C/Bm" because a bass takes no quality,
// and "C/E/G" because one bass is the limit. The sharp sign ♯ is refused although the flat sign ♭
// is accepted, and the last entry ends in a digit outside ASCII.
const char* const kNonChords[] = {"am", "H7", "Cmajor", "N.C.", "x2", "(Am)", "C/E/G", "C♯", "",
                                  "C/", "C/H", "C/Bm", "Am x", "A m", "C١"};

TEST(ChordSymbol, AcceptsTheGrammarAndRejectsTheRest)
{
    for (const char* chord : kChords) {
        EXPECT_TRUE(isChordSymbol(QString::fromUtf8(chord))) << chord;
        // Blanks around the symbol are ignored, whereas a blank inside it, as in "A m", makes it
        // no chord.
        EXPECT_TRUE(isChordSymbol(QString::fromUtf8(" \t") + QString::fromUtf8(chord) + u'\n')) << chord;
    }
    for (const char* text : kNonChords)
        EXPECT_FALSE(isChordSymbol(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(isChordSymbol(QString::fromUtf8("C#b#bb"))) << "quality pieces repeat freely";
}

// The hand-written matcher must accept exactly the language of the markup's chord-shape pattern.
TEST(ChordSymbol, AgreesWithTheChordShapePatternOnRandomTexts)
{
    // Without the Unicode property option \d matches ASCII digits only, so the Arabic digit among
    // the pieces below must be rejected by both sides.
    const QRegularExpression shape(QString::fromUtf8(
        "^[A-G](?:#|b|♭)?(?:maj|Maj|min|dim|aug|sus|add|no|alt|M|m|b|#|♭|\\+|-|°|ø|Δ|\\d|\\(|\\))*"
        "(?:/(?:[A-G](?:#|b|♭)?|\\d+))?$"));
    ASSERT_TRUE(shape.isValid());
    // Broken pieces such as "mi" and "al" sit beside whole ones to catch a matcher that accepts a
    // prefix. The slash is listed twice to make basses, and double basses, more frequent.
    const QStringList pieces = QString::fromUtf8(
        "A B C G H a m M maj Maj mi min dim aug sus add no alt al # b ♭ ♯ + - ° ø Δ 0 7 9 ( ) / / x ٣")
        .split(u' ');
    std::mt19937 rng(20240607);
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        QString text;
        // One to six pieces are drawn, and about three texts in four get a leading letter from A
        // to G. Without that letter few samples would get past the root, and the quality and bass
        // rules would hardly be compared.
        const int count = 1 + int(rng() % 6);
        if (rng() % 4 != 0)
            text += QChar(char16_t(u'A' + rng() % 7));
        for (int i = 0; i < count; ++i)
            text += pieces[int(rng() % pieces.size())];
        const bool expected = shape.match(text).hasMatch();
        accepted += expected;
        ASSERT_EQ(isChordSymbol(text), expected) << str(text);
    }
    EXPECT_GT(accepted, 1000);  // the sample reaches both answers
}

TEST(ChordMarkers, ScanTheWholeTextAcrossLineBreaks)
{
    struct Case {
        const char* text;
        bool has;
    } cases[] = {
        {"[Verse 1] [x2] [(Am)]", false},
        {"la [Am]la", true},
        {"[Am\n]", true},  // the whole-text scan lets the content cross a line break
        {"[ Am ]", true},
        {"[]Am]", false},
        {"[[Am]", false},  // the token is "[[Am]", whose content "[Am" is no chord
        {"[x][Am", false},
        {"]Am[", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasChordMarkers(QString::fromUtf8(c.text)), c.has) << c.text;
    // The same text that counts as holding a marker above gives no chord here, because the parser
    // cuts lines first. The bracket halves become plain words, the second at offset 4, after "[Am"
    // and the line break.
    EXPECT_EQ(show(parseChordPro(QStringLiteral("[Am\n]"), 0)), "\"[Am\"@0\n\"]\"@4");
}

// A word token keeps one space behind it, and further spaces become tokens of their own unless
// they directly follow a chord. A chord with no text takes the offset just past its bracket and
// any spaces after it, so "la [G] " gives 7. An empty line still yields one token, with empty text
// and offset -1.
TEST(ParseChordPro, CutsLinesIntoChordAndWordTokens)
{
    // Offsets count units after line breaks are made uniform. In "[C]a\r\nb\rc" the pair \r\n
    // counts as one unit, so b is at 5 and c at 7. In "ab[C]cd[D]ef" the first chord moves back to
    // the start of its word at 0, while the second cuts the word where it stands, at 10.
    struct Case {
        const char* text;
        int shift;
        // With a key the chords come out as degrees: in G, "D7/F#" becomes "57/7", which is degree
        // 5 with the quality 7 over degree 7. Without a key and with shift 0 a chord keeps even
        // its inner blanks, as in "[ Am ]", while a real shift drops them.
        std::optional<QString> key;
        const char* expected;
    } cases[] = {
        {"Hello [C]world", 0, {}, "\"Hello \"@0 [C]\"world\"@9"},
        {"love[G] you", 0, {}, "\"love \"@0 [G]\"you\"@8"},
        // A chord inside a word heads the whole word; later words keep their own offsets.
        {"lo[G]ve you", 0, {}, "[G]\"love \"@0 \"you\"@8"},
        {"x lo[G]ve you too", 0, {}, "\"x \"@0 [G]\"love \"@2 \"you \"@10 \"too\"@14"},
        {"ab[C]cd[D]ef", 0, {}, "[C]\"abcd\"@0 [D]\"ef\"@10"},
        {"[C][G]go", 0, {}, "[C]\"\"@3 [G]\"go\"@6"},
        {"[Am]", 0, {}, "[Am]\"\"@4"},
        {"la [G]", 0, {}, "\"la \"@0 [G]\"\"@6"},
        {"[Verse 1] la", 0, {}, "\"[Verse \"@0 \"1] \"@7 \"la\"@10"},
        {"[x2] [Am]la", 0, {}, "\"[x2] \"@0 [Am]\"la\"@9"},
        {"[ Am ]la [Bb]da", 0, {}, "[ Am ]\"la \"@6 [Bb]\"da\"@13"},
        {"[ Am ]la [Bb]da", 2, {}, "[Bm]\"la \"@6 [C]\"da\"@13"},
        {"[G]Amazing [C]grace [D7/F#]how", 0, QStringLiteral("G"),
         "[1]\"Amazing \"@3 [4]\"grace \"@14 [57/7]\"how\"@27"},
        {"[G]la", 5, QStringLiteral("G"), "[1]\"la\"@3"},      // a key wins over the shift
        {"[G]la", 5, QStringLiteral("Gm"), "[G]\"la\"@3"},     // unknown key: as written
        {"a  b", 0, {}, "\"a \"@0 \" \"@2 \"b\"@3"},
        {"a   [C]b", 0, {}, "\"a \"@0 \" \"@2 \" \"@3 [C]\"b\"@7"},
        {"[C]  la", 0, {}, "[C]\"la\"@5"},
        {"[C]\tla", 0, {}, "[C]\"la\"@4"},
        {"la\t[G]x", 0, {}, "[G]\"la\tx\"@0"},  // only spaces separate words
        {"la [G] ", 0, {}, "\"la \"@0 [G]\"\"@7"},
        {"", 0, {}, "\"\"@-1"},
        {"a\n\nb", 0, {}, "\"a\"@0\n\"\"@-1\n\"b\"@3"},
        {"[C]a\r\nb\rc", 0, {}, "[C]\"a\"@3\n\"b\"@5\n\"c\"@7"},
        {"a\n", 0, {}, "\"a\"@0\n\"\"@-1"},
        {"[Am\n]la", 0, {}, "\"[Am\"@0\n\"]la\"@4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(parseChordPro(QString::fromUtf8(c.text), c.shift, c.key)), c.expected)
            << c.text << " shift " << c.shift << " key " << str(c.key);
    }
}

// Shift 0 returns the text untouched, so "Fb" and " Am " stay as they are, but a shift of 12
// respells "Eb" as "D#". A numeric bass is not a note and does not move: "C/9" by 2 gives "D/9".
// Text that is no chord symbol comes back unchanged.
TEST(TransposeChord, SpellsWithSharpsForAnyShift)
{
    // The extreme shifts check the reduction modulo 12. INT_MAX leaves 7, which takes C to G.
    // INT_MIN leaves 4 once the remainder is made positive, which takes C to E, and INT_MIN + 4
    // leaves 8, which takes G to D#.
    struct Case {
        const char* chord;
        int shift;
        const char* expected;
    } cases[] = {
        {"Bb", 1, "B"},           {"Bb", 2, "C"},        {"Eb", 12, "D#"},     {"Bb", 12, "A#"},
        {"Am7", -2, "Gm7"},       {"D/F#", 1, "D#/G"},   {"C/9", 2, "D/9"},    {"Bb", 0, "Bb"},
        {" Am ", 0, " Am "},      {" Am ", 2, "Bm"},     {"B♭m7", 1, "Bm7"},   {"Cb", 1, "C"},
        {"B#", -1, "B"},          {"Fb", 0, "Fb"},       {"E#sus4", 1, "F#sus4"},
        {"C", -13, "B"},          {"C", INT_MAX, "G"},   {"C", INT_MIN, "E"},  {"G", INT_MIN + 4, "D#"},
        {"C/E/G", 1, "C/E/G"},    {"x2", 3, "x2"},       {"", 1, ""},         {" D/ 9 ", 2, "E/9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(transposeChord(QString::fromUtf8(c.chord), c.shift)), c.expected)
            << c.chord << " by " << c.shift;
    }
}

TEST(TransposeChord, ShiftsAddUpOverChordSymbols)
{
    const int shifts[] = {1, 2, 5, 7, 11, 12, 13, -1, -5, -12, -25, 100};
    for (const char* text : kChords) {
        const QString chord = QString::fromUtf8(text);
        for (int a : shifts) {
            for (int b : shifts) {
                // A round trip need not restore the spelling: "Bb" up 1 and down 1 ends as "A#",
                // while a single shift by 0 keeps "Bb".
                if (a + b == 0)
                    continue;
                EXPECT_EQ(transposeChord(transposeChord(chord, a), b), transposeChord(chord, a + b))
                    << text << " " << a << " " << b;
            }
        }
    }
}

// The degree is the distance in semitones above the key's root, and quality text is appended as
// written. In A, C lies 3 semitones up and gives "b3", and "E7" gives "57", meaning degree 5 and
// then the 7. Different spellings of one pitch agree, so B in the key of Cb is "1".
TEST(NashvilleChord, CountsDegreesFromTheKeyRoot)
{
    struct Case {
        const char* key;
        const char* chord;
        const char* expected;
    } cases[] = {
        {"C", "Am7", "6m7"}, {"C", "G/B", "5/7"},  {"C", "Bb", "b7"},     {"A", "Am", "1m"},
        {"A", "C", "b3"},    {"A", "E7", "57"},    {"Bb", "F/A", "5/7"},  {"F#", "C#m", "5m"},
        {"Cb", "B", "1"},    {"B#", "C", "1"},     {"C", "D/9", "2/9"},   {"C", "C/E/G", "C/E/G"},
        // Keys are looked up exactly as given.
        {"Am", "Am", "Am"},  {"", "C", "C"},       {"H", "C", "C"},       {" C", "C", "C"},
        {"B♭", "Bb", "Bb"},  {"c", "C", "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(nashvilleChord(QString::fromUtf8(c.chord), QString::fromUtf8(c.key))), c.expected)
            << c.chord << " in " << c.key;
    }
}

// A header is a known section name with an optional number, either in brackets or ending in a
// colon, and nothing else on the line. Case is ignored and the label gets a fixed spelling, so
// "prechorus:" gives "Pre-Chorus". The number is kept as text, which preserves the zero in "02"
// and lets twenty digits through without overflow.
TEST(SectionLabel, ReadsBracketAndColonHeaders)
{
    // "[VERſE]" holds a long s, which Unicode case folding equates with s. It must not match, so a
    // matcher with full Unicode folding would fail here.
    struct Case {
        const char* line;
        const char* label;
    } cases[] = {
        {"[Verse 1]", "Verse 1"},       {"  [ PRECHORUS ]", "Pre-Chorus"}, {"Pre-Chorus 2:", "Pre-Chorus 2"},
        {"prechorus:", "Pre-Chorus"},   {"[chorus 02]", "Chorus 02"},      {"VERSE", "-"},
        {"[Verse 1]  \t", "Verse 1"},   {"Chorus :", "Chorus"},            {"[ Instrumental\t3 ]", "Instrumental 3"},
        {"Ending:", "Ending"},          {"[Tag]", "Tag"},                  {"[Verse 99999999999999999999]", "Verse 99999999999999999999"},
        {"Verse1:", "-"},               {"[Verse1]", "-"},                 {"Chorus", "-"},
        {"Pre Chorus:", "-"},           {"[Verse 1] la", "-"},             {"[Verse 1a]", "-"},
        {"[Verse:]", "-"},              {"Verse]", "-"},                   {"[Chorus", "-"},
        {"[Versed]", "-"},              {"[Am]", "-"},                     {"", "-"},
        {"[Chorus x2]", "-"},           {"(Chorus)", "-"},                 {"[VERſE]", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(sectionLabel(QString::fromUtf8(c.line))), c.label) << c.line;
    EXPECT_EQ(str(sectionLabel(QString::fromUtf8("\u00A0[Bridge]\u2003"))), "Bridge") << "Unicode blanks";
}

// Text before the first header forms a section without a label, but only if it is not blank. A
// header directly followed by another keeps its place with an empty body, as "Chorus|" shows.
// Trimming removes whole blank lines at the edges, so the indent of "  la" survives.
TEST(SplitSections, GroupsLinesUnderTheirHeaders)
{
    auto split = [](const char* text) {
        std::vector<std::string> out;
        for (const LyricSection& s : splitSections(QString::fromUtf8(text)))
            out.push_back(str(s.label) + "|" + str(s.body));
        return out;
    };
    EXPECT_THAT(split("intro words\n[Verse 1]\n\n  la\n\n[Chorus]\n[Bridge]\nx\n"),
                ElementsAre("-|intro words", "Verse 1|  la", "Chorus|", "Bridge|x"));
    EXPECT_THAT(split(""), ElementsAre());
    EXPECT_THAT(split("\n \n\t"), ElementsAre());
    EXPECT_THAT(split("a\n\nb"), ElementsAre("-|a\n\nb"));
    // Whitespace-only lines are trimmed at the edges and kept inside.
    EXPECT_THAT(split("Chorus:\r\n  \r\nla\r\n \r\nla\r\n\t"), ElementsAre("Chorus|la\n \nla"));
    // A lone carriage return ends a line too, so "Verse 2:" is still recognised as a header.
    EXPECT_THAT(split("[Verse]\nx\rVerse 2:\ry"), ElementsAre("Verse|x", "Verse 2|y"));
}

// Detection passes over brackets that hold no chord, such as [Verse] and [x2], and searches the
// whole text, so "[Am\n]" yields A although parseChordPro finds no chord there. The flat sign
// becomes a plain b, but the root is not respelled: Cb stays Cb.
TEST(KeyRoots, DetectAndNormalize)
{
    struct Detect {
        const char* lyrics;
        const char* root;
    } detects[] = {
        {"[Verse]\n[B♭m7/D]la", "Bb"}, {"la [x2] [ F#m ]", "F#"}, {"[Am\n]", "A"},
        {"[Cb]", "Cb"},                {"[Verse 1]\nno chords", "-"}, {"", "-"},
    };
    for (const Detect& d : detects)
        EXPECT_EQ(str(detectKeyRoot(QString::fromUtf8(d.lyrics))), d.root) << d.lyrics;

    // Typed keys are read more loosely than chords: the letter may be lower case, and what follows
    // the root is ignored, so "f# minor" gives "F#".
    struct Normalize {
        const char* key;
        const char* root;
    } normalizes[] = {
        {"am", "A"}, {"Bbm", "Bb"}, {"f# minor", "F#"}, {" b♭ ", "Bb"}, {"E", "E"},
        {"H", "-"},  {"", "-"},     {"  ", "-"},        {"#A", "-"},    {"Cmaj7", "C"},
    };
    for (const Normalize& n : normalizes)
        EXPECT_EQ(str(normalizeKeyRoot(QString::fromUtf8(n.key))), n.root) << n.key;
}

// A silent final e is not counted in "love" but is counted in "table". A word without vowels such
// as "tsk" still counts as 1, while empty or purely Greek text gives 0. Bracketed chords are not
// skipped, so "[Am]la la" gives 3.
TEST(EstimateSyllables, CountsVowelRunsPerWord)
{
    struct Case {
        const char* text;
        int count;
    } cases[] = {
        {"love", 1},  {"table", 2},    {"beautiful", 3},   {"rhythm", 1},      {"", 0},
        {"café", 1},  {"don't", 2},    {"καλημέρα", 0},    {"tsk", 1},         {"the", 1},
        {"be", 1},    {"LOVE TABLE", 3}, {"I walk the line", 4}, {"[Am]la la", 3},
        {"aeiouaeiouxaxaxaxaxaxaxaxaxaxa", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(estimateSyllables(QString::fromUtf8(c.text)), c.count) << c.text;
}

// Random texts of brackets, chord pieces, blanks, line breaks, accents, Greek and surrogates.
TEST(ChordMarkupRandom, OffsetsPointAtTokenTextsAndNothingBreaks)
{
    // Splitting at spaces also cuts "[ G ]" into three pieces and "[Verse 1]" into two. No piece
    // holds a plain space, so spaces reach the text only through the extra pick below.
    const QStringList pieces = QString::fromUtf8(
        "[ ] [Am] [ G ] [C/9] [x2] [Verse 1] lo ve é καλή ♭ # b / Am F#m7 Bb \t \n \r \r\n "
        "Chorus: [ [] ]] Cmaj7 🎸 \u00A0")
        .split(u' ');
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        QString text;
        const int count = int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            // Four picks beyond the list stand for the two lone surrogates, the null character and
            // the space. Surrogates drawn high then low form a valid pair, so both broken and
            // whole pairs occur.
            const int pick = int(rng() % (pieces.size() + 4));
            if (pick < pieces.size())
                text += pieces[pick];
            else if (pick == pieces.size())
                text += QChar(0xD83C);  // lone high surrogate
            else if (pick == pieces.size() + 1)
                text += QChar(0xDFB8);  // lone low surrogate
            else if (pick == pieces.size() + 2)
                text += QChar(u'\0');
            else
                text += u' ';
        }
        // Token offsets refer to this text and not to the raw one, where each \r\n before a token
        // would push the index off by one.
        const QString normalized = normalizeLineBreaks(text);
        const int shift = int(rng() % 25) - 12;
        const std::optional<QString> key = rng() % 3 == 0 ? std::optional<QString>(QStringLiteral("Eb")) : std::nullopt;
        const auto lines = parseChordPro(text, shift, key);
        // The count holds for empty text as well, which has no break and parses to one line.
        ASSERT_EQ(lines.size(), normalized.count(u'\n') + 1) << str(text);
        for (const auto& line : lines) {
            ASSERT_FALSE(line.isEmpty());
            for (const ChordToken& token : line) {
                // Such tokens have no first character to compare, and their offset may be -1 or
                // equal the text's length, as for a closing "[Am]".
                if (token.text.isEmpty())
                    continue;
                ASSERT_GE(token.sourceOffset, 0) << str(text);
                ASSERT_LT(token.sourceOffset, normalized.size()) << str(text);
                // Only the first unit is compared, because a chord inside a word is cut out:
                // "lo[G]ve" gives the text "love", which is not contiguous in the source.
                ASSERT_EQ(normalized[token.sourceOffset], token.text[0]) << str(text);
            }
        }
        (void)hasChordMarkers(text);
        (void)detectKeyRoot(text);
        (void)splitSections(text);
        (void)estimateSyllables(text);
        (void)normalizeKeyRoot(text);
        (void)sectionLabel(text);
    }
}

TEST(ChordMarkupRandom, HugeAndOddInputsFinish)
{
    // One repeat is 14 units and gives three tokens: "la ", the chord with "la ", and "[x] ".
    // Token 299998 is therefore the chord of the last repeat, 3 * 99999 + 1, and its text starts 7
    // units into that repeat.
    const QString oneLine = QStringLiteral("la [Am]la [x] ").repeated(100000);  // 1.4 M units, one line
    const auto lines = parseChordPro(oneLine, 1);
    ASSERT_EQ(lines.size(), 1);
    ASSERT_EQ(lines[0].size(), 300000);
    EXPECT_EQ(lines[0][299998].chord, QStringLiteral("A#m"));
    EXPECT_EQ(lines[0][299998].sourceOffset, 14 * 99999 + 7);
    EXPECT_TRUE(hasChordMarkers(oneLine));

    // Searching to the end of the text again from each bracket would take about 5 * 10^11 steps
    // here, so the scans must stay close to linear.
    const QString unmatched = QString(1000000, u'[');
    EXPECT_FALSE(hasChordMarkers(unmatched));
    EXPECT_EQ(show(parseChordPro(unmatched, 0)).size(), 1000000 + 4);  // one token: "[[[…"@0

    // The final break opens one more, empty line, hence 1000001. With no header in the text
    // everything falls into a single section.
    const QString manyLines = QStringLiteral("[G]la\r").repeated(1000000);
    EXPECT_EQ(parseChordPro(manyLines, 0).size(), 1000001);
    EXPECT_EQ(splitSections(manyLines).size(), 1);
}

} // namespace
