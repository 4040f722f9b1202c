#include "features/lyrics/chord_conversion.h"

#include <gmock/gmock.h>

#include <random>
#include <string>

namespace {

std::string opt(const std::optional<QString>& s)
{
    return s ? s->toStdString() : "-";
}

// The sheet as `"text" key= title= artist= chords=`. (Built by appending: GCC 12 at -O3 warns
// falsely about "literal" + std::string.)
std::string show(const ConvertedSheet& s)
{
    std::string out = "\"";
    out += s.text.toStdString();
    out += "\" key=" + opt(s.key);
    out += " title=" + opt(s.title);
    out += " artist=" + opt(s.artist);
    out += " chords=" + std::to_string(s.chordCount);
    return out;
}

// The result of a text that converts to itself with no chords, or to `[text]` with one.
std::string unchanged(const std::string& text)
{
    std::string out = "\"";
    out += text;
    out += "\" key=- title=- artist=- chords=0";
    return out;
}

std::string oneChord(const std::string& chord)
{
    std::string out = "\"[";
    out += chord;
    out += "]\" key=- title=- artist=- chords=1";
    return out;
}

std::string convert(const QString& text)
{
    return show(convertChordsOverLyrics(text));
}

std::string convert(const char* text)
{
    return convert(QString::fromUtf8(text));
}

TEST(ChordConversion, GoldenSheets)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Someone - “Song”\nKey: Am\nCapo: 3\n\nAm      F\nHold me close\nC   G\ntonight\n",
         "\"[Am]Hold me [F]close\n[C]toni[G]ght\" key=Am title=Song artist=Someone chords=4"},
        {"G       C\nAmazing grace", "\"[G]Amazing [C]grace\" key=- title=- artist=- chords=2"},
        {"| Am | % | F G |", "\"[Am] [Am] [F] [G]\" key=- title=- artist=- chords=4"},
        {"Em x2\nHold on", "\"[Em]Hold on  x2\" key=- title=- artist=- chords=1"},
        {"C      G\nHi", "\"[C]Hi     [G]\" key=- title=- artist=- chords=2"},
        // Chord words go in as written; "%" repeats, N.C. clears the chord "%" would repeat.
        {"(Am)  C*\nla la la", "\"[(Am)]la la [C*]la\" key=- title=- artist=- chords=2"},
        {"G N.C. % x3", "\"[G] [N.C.] x3\" key=- title=- artist=- chords=2"},
        {"%  G\nab cd", "\"ab [G]cd\" key=- title=- artist=- chords=1"},
        {"|G  |%  |\nhello world", "\"[G]hell[G]o world\" key=- title=- artist=- chords=2"},
        // Two chord lines in a row: the first stands alone, the second merges.
        {"Am\nC  G\nla la", "\"[Am]\n[C]la [G]la\" key=- title=- artist=- chords=3"},
        // A chord line over a section line or a blank line stands alone.
        {"G\n[Chorus]\n  la", "\"[G]\n[Chorus]\n  la\" key=- title=- artist=- chords=1"},
        {"G\n\nla", "\"[G]\n\nla\" key=- title=- artist=- chords=1"},
        // Blank lines: none at the ends, one for a run.
        {"\n\n  \nla\n\n\n\nli\n\n", "\"la\n\nli\" key=- title=- artist=- chords=0"},
        // Tabs are four columns; CR and CRLF are line breaks.
        {"\tG\r\nabcdefgh\rx", "\"abcd[G]efgh\nx\" key=- title=- artist=- chords=1"},
        {"  [ Verse 1 ]  \nla", "\"[ Verse 1 ]\nla\" key=- title=- artist=- chords=0"},
        {"   indented  \n", "\"   indented\" key=- title=- artist=- chords=0"},
        // The key is found anywhere, across a line break too.
        {"la\nKey:\n F#m7 is it", "\"la\n F#m7 is it\" key=F#m title=- artist=- chords=0"},
        {"MyKey:Bb", "\"MyKey:Bb\" key=Bb title=- artist=- chords=0"},
        {"my key: Bb", "\"my key: Bb\" key=- title=- artist=- chords=0"},
        {"Key: H\nKey: Db", "\"\" key=Db title=- artist=- chords=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.text), c.expected) << c.text;
}

TEST(ChordConversion, DropsEveryKindOfNoiseLine)
{
    const QString site = kTabSiteDomain.toString();
    const QString dropped[] = {
        QStringLiteral("```"),
        QStringLiteral("```text"),
        QStringLiteral("Tuning: E A D G B E"),
        QStringLiteral("  TUNING half step down"),
        QStringLiteral("Album: Songs"),
        QStringLiteral("Tabbed from ") + site,
        QStringLiteral("see WWW.") + site.toUpper() + QStringLiteral("/song"),
        QStringLiteral("https://example.org/x?y=1"),
        QStringLiteral("http://a"),
        QStringLiteral("key: G"),
        QStringLiteral("KEY :Am"),
        QStringLiteral("Capo: 3"),
        QStringLiteral("capo\t:"),
    };
    for (const QString& line : dropped) {
        EXPECT_EQ(convert(QStringLiteral("la\n") + line + QStringLiteral("\nli")),
                  "\"la\nli\" key=- title=- artist=- chords=0")
            << line.toStdString();
    }
    // Near misses stay.
    const QString kept[] = {
        QStringLiteral("Keys of the night"),
        QStringLiteral("Capo 3"),
        QStringLiteral("visit https://example.org now"),
        QStringLiteral("http://"),
        QStringLiteral("`` code"),
        QStringLiteral("my album: songs"),
    };
    for (const QString& line : kept)
        EXPECT_EQ(convert(line), unchanged(line.toStdString())) << line.toStdString();

    // A dropped line under a chord line leaves the chord line alone.
    EXPECT_EQ(convert(QStringLiteral("G  C\nCapo: 2\nla")), "\"[G] [C]\nla\" key=- title=- artist=- chords=2");
}

TEST(ChordConversion, ArtistAndTitleOnlyBeforeAnyOutput)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\n  The Band — \"Night Song\"  \nla", "\"la\" key=- title=Night Song artist=The Band chords=0"},
        {"AB–“x”", "\"\" key=- title=x artist=AB chords=0"},
        {"A-\"x\"", "\"A-\"x\"\" key=- title=- artist=- chords=0"},  // an artist has 2 characters at least
        {"A - \"x\"", "\"\" key=- title=x artist=A  chords=0"},       // ... and the blank makes two
        {"AB-CD - \"x\"", "\"\" key=- title=x artist=AB-CD chords=0"},    // the shortest artist that fits
        {"AB - \"a\" - \"b\"", "\"\" key=- title=a\" - \"b artist=AB chords=0"},
        {"la\nX - \"y\"", "\"la\nX - \"y\"\" key=- title=- artist=- chords=0"},
        {"G\n\nXY - \"y\"", "\"[G]\n\nXY - \"y\"\" key=- title=- artist=- chords=1"},
        {"Key: C\nXY - \"y\"\nZW - \"v\"", "\"ZW - \"v\"\" key=C title=y artist=XY chords=0"},
        {"XY - \"\"", "\"XY - \"\"\" key=- title=- artist=- chords=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.text), c.expected) << c.text;

    const QString longArtist = QString(61, u'a') + QStringLiteral(" - \"t\"");
    EXPECT_EQ(convert(longArtist), unchanged(longArtist.toStdString()));
    const QString sixty = QString(60, u'a') + QStringLiteral(" - \"t\"");
    EXPECT_EQ(convert(sixty), "\"\" key=- title=t artist=" + std::string(60, 'a') + " chords=0");
}

// Chord cores of the sheet grammar, seen through whether a one-word line is a chord line.
TEST(ChordConversion, ChordGrammarOfSheets)
{
    const char* cores[] = {"Am7b5", "C7sus4", "Gadd9", "E7#9", "Dm/F", "(Am)", "C*", "Cmaj7", "Bbm",
                           "F#m7b5", "Csus2", "C13", "Cadd11", "Cm7b9#11", "G/F#", "(C#m7)*", "C+", "Db"};
    for (const char* core : cores)
        EXPECT_EQ(convert(core), oneChord(core)) << core;
    const char* notCores[] = {"H", "Cm7(b5)", "C6/9", "B♭", "Am123", "C/9", "am", "C#b", "Cmaj123", "((C))"};
    for (const char* word : notCores)
        EXPECT_EQ(convert(word), unchanged(word)) << word;
    // Bars, "%" and repeat marks alone are no chord line; no-chord marks are.
    EXPECT_EQ(convert("| % x2 ||"), "\"| % x2 ||\" key=- title=- artist=- chords=0");
    EXPECT_EQ(convert("(N.C.) NC N.C"), "\"[N.C.] [N.C.] [N.C.]\" key=- title=- artist=- chords=3");
    EXPECT_EQ(convert("G la"), "\"G la\" key=- title=- artist=- chords=0");
}

TEST(ChordConversion, RecognisesSheets)
{
    struct Case {
        const char* text;
        bool sheet;
    } cases[] = {
        {"G       C\nAmazing grace", false},
        {"G       C\nAmazing grace\nD  G\nhow sweet", true},
        {"G\n\nC\n\nD\n", true},             // three chord lines with blank or missing followers
        {"G C\nD\n", false},                // two chord followers
        {"G\nC\nD", true},
        {"|G|\nla\n% x2\nla\nG\nla", true},
        {"% x2\nla\n| |\nla", false},
        {"", false},
        {"la\nli", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeChordsOverLyrics(QString::fromUtf8(c.text)), c.sheet) << c.text;
}

TEST(ChordConversion, OddInputsGiveResults)
{
    QString odd = QStringLiteral("G  C\n");
    odd += QChar(0xD800);
    odd += QStringLiteral("la\0li\rAB - \"");
    odd += QChar(0xDC00);
    odd += u'"';
    EXPECT_EQ(convertChordsOverLyrics(odd).chordCount, 2);
    EXPECT_FALSE(looksLikeChordsOverLyrics(odd));

    const QString longLine = QStringLiteral("G ").repeated(500000);
    const ConvertedSheet sheet = convertChordsOverLyrics(longLine + u'\n' + QString(10, u'x'));
    EXPECT_EQ(sheet.chordCount, 500000);
    EXPECT_TRUE(looksLikeChordsOverLyrics(longLine + u'\n' + longLine + u'\n' + longLine));
    // One 1 MB word of extensions and one of chord-sheet bars.
    EXPECT_EQ(convertChordsOverLyrics(u'C' + QStringLiteral("b5#9").repeated(250000)).chordCount, 1);
    EXPECT_EQ(convertChordsOverLyrics(QString(1000000, u'|') + QStringLiteral(" G")).chordCount, 1);

    const QString blanks = QString(1000000, u' ') + QStringLiteral("x\"y\" - \"");
    EXPECT_EQ(convertChordsOverLyrics(blanks).text.size(), blanks.size());
    EXPECT_EQ(convertChordsOverLyrics(QString(1000000, u' ') + QStringLiteral("xy - \"z\"")).artist, QStringLiteral("xy"));
}

} // namespace

TEST(ChordConversion, TheRememberingCheckAgreesWithTheWholeTextOnEveryEdit)
{
    // Successive versions of one text, as typing and pasting make them.
    const QStringList versions{
        QStringLiteral("Am   G\nSalt on the window"),
        QStringLiteral("Am   G\nSalt on the window\nC    F"),
        QStringLiteral("Am   G\nSalt on the window\nC    F\nHarbour night"),
        QStringLiteral("Am   G\nSalt on the windows\nC    F\nHarbour night"),
        QStringLiteral("Salt on the windows\nC    F\nHarbour night"),
        QStringLiteral("Am\nG\nC"),
        QStringLiteral("Am\nGx\nC"),
        QStringLiteral(""),
        QStringLiteral("Am G\n\nC F\n\nG D\n"),
    };
    ChordsOverLyricsCheck check;
    for (const QString& text : versions)
        EXPECT_EQ(check(text), looksLikeChordsOverLyrics(text)) << text.toStdString();

    // Seeded edits that join, split, empty and refill lines of a sheet long enough that the
    // unchanged head and tail are compared in blocks.
    const QStringList inserts{"Am", "G", "\n", " ", "\n\n", "salt", "C    F\n", "x", ""};
    std::mt19937 rng(7);
    QString text = QStringLiteral("Am   G\nSalt on the window\n").repeated(40);
    ChordsOverLyricsCheck typing;
    int flips = 0;
    bool last = typing(text);
    for (int step = 0; step < 3000; ++step) {
        const qsizetype at = qsizetype(rng() % std::uint32_t(text.size() + 1));
        const qsizetype cut = std::min<qsizetype>(text.size() - at, qsizetype(rng() % 4) * (step % 5 == 0 ? 40 : 1));
        text.replace(at, cut, inserts[qsizetype(rng() % std::uint32_t(inserts.size()))]);
        if (text.size() > 4000)
            text.truncate(qsizetype(rng() % 200));
        const bool verdict = typing(text);
        ASSERT_EQ(verdict, looksLikeChordsOverLyrics(text)) << step << ": " << text.toStdString();
        flips += verdict != last;
        last = verdict;
    }
    EXPECT_GT(flips, 10); // the edits do move the answer both ways
}
