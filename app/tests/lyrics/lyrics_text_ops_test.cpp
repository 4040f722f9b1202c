/*
 * Runs the lyrics text operations on literal and random texts and compares the resulting text,
 * caret and number of change notifications. Table rows go through runCases, which builds a Field
 * around a controller, applies the row's operation and reads the outcome back; the chord scan,
 * highlighting and section numbering are called directly on strings. The controller is the shared
 * state: operations read its text and selection and write through it, so a row also fixes how many
 * separate writes an operation makes. Offsets count UTF-16 units, as QString does.
 */
#include "features/lyrics/lyrics_text_ops.h"

#include "features/lyrics/chord_markup.h"

#include <QSignalSpy>

#include <gmock/gmock.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Converting to std::string lets ElementsAre compare against plain literals and print readable
// text on a mismatch.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// A controller holding the text with a collapsed caret (-1: none), counting its notifications
// from then on.
struct Field {
    // The signal is connected after the first setValue, so filling the field leaves writes at 0.
    // The lambda holds this, so a Field has to stay where it was built.
    Field(const char* text, qsizetype caret)
    {
        controller.setValue(QString::fromUtf8(text), TextSelection::collapsed(caret));
        QObject::connect(&controller, &ChordHighlightController::changed, [this] { ++writes; });
    }

    std::string text() const { return controller.text().toStdString(); }
    // Reads one end of the selection; runCases compares the other end with it to show that the
    // selection is collapsed.
    qsizetype caret() const { return controller.selection().base; }

    ChordHighlightController controller;
    int writes = 0;
};

struct OpCase {
    const char* name;
    const char* text;
    qsizetype caret;
    std::function<void(ChordHighlightController&)> op;
    const char* expected;
    qsizetype expectedCaret;
    // Tells a no-op (0) from a single edit (1) and from a renumbering followed by an insertion
    // (2).
    int expectedWrites;
};

void runCases(const std::vector<OpCase>& cases)
{
    for (const OpCase& c : cases) {
        // A fresh Field for each row keeps the caret and count of one case out of the next.
        Field f(c.text, c.caret);
        c.op(f.controller);
        EXPECT_EQ(f.text(), c.expected) << c.name;
        EXPECT_EQ(f.caret(), c.expectedCaret) << c.name;
        EXPECT_EQ(f.controller.selection().extent, f.caret()) << c.name << ": the caret is collapsed";
        EXPECT_EQ(f.writes, c.expectedWrites) << c.name;
    }
}

auto chordAtCursor(const char* chord)
{
    // The lambda keeps the pointer and converts it when the row runs, so the chord must outlive
    // the table, as a literal does.
    return [chord](ChordHighlightController& c) { insertChordAtCursor(c, QString::fromUtf8(chord)); };
}

auto chordAt(qsizetype offset, const char* chord)
{
    return [=](ChordHighlightController& c) { insertChordAt(c, offset, QString::fromUtf8(chord)); };
}

auto replaceNth(qsizetype index, const char* chord)
{
    return [=](ChordHighlightController& c) { replaceNthChord(c, index, QString::fromUtf8(chord)); };
}

auto section(const char* label)
{
    return [label](ChordHighlightController& c) { insertSectionAtCursor(c, QString::fromUtf8(label)); };
}

} // namespace

TEST(ChordHighlightController, NotifiesOncePerDifferingValue)
{
    ChordHighlightController controller(QStringLiteral("hello"));
    EXPECT_EQ(controller.value(), (TextValue{QStringLiteral("hello"), TextSelection{-1, -1}}));
    QSignalSpy spy(&controller, &ChordHighlightController::changed);

    controller.setValue(QStringLiteral("hello"), TextSelection{-1, -1});
    EXPECT_EQ(spy.count(), 0) << "an equal value is no change";
    controller.setValue(QStringLiteral("hello"), TextSelection::collapsed(2));
    EXPECT_EQ(spy.count(), 1) << "a caret-only move notifies";
    // A selection may run backwards: base 4 and extent 1 give start 1 and end 4.
    controller.setValue(QStringLiteral("hello"), TextSelection{4, 1});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(controller.selection().start(), 1);
    EXPECT_EQ(controller.selection().end(), 4);

    // Offsets beyond the text are clamped on write, so an equal clamped value is no change.
    controller.setValue(QStringLiteral("hi"), TextSelection{1, 99});
    EXPECT_EQ(controller.selection(), (TextSelection{1, 2}));
    EXPECT_EQ(spy.count(), 3);
    controller.setValue(QStringLiteral("hi"), TextSelection{1, 50});
    EXPECT_EQ(spy.count(), 3);

    // The negative base becomes -1 while the extent stays, and one missing end is enough to make
    // the selection invalid. This is the fourth notification, which the count of 5 below relies
    // on.
    controller.setValue(QStringLiteral("hi"), TextSelection{-7, 1});
    EXPECT_EQ(controller.selection(), (TextSelection{-1, 1}));
    EXPECT_FALSE(controller.selection().isValid());

    // Setting only the text drops the selection to {-1, -1}, so a second identical call yields an
    // equal value and no signal.
    controller.setText(QStringLiteral("new"));
    EXPECT_EQ(controller.value(), (TextValue{QStringLiteral("new"), TextSelection{-1, -1}}));
    EXPECT_EQ(spy.count(), 5);
    controller.setText(QStringLiteral("new"));
    EXPECT_EQ(spy.count(), 5);
}

TEST(LyricsTextOps, InsertChordAtCursor)
{
    // The chord goes before the word that holds the caret, and the caret moves behind that word
    // and its space. For "hello world" at 3, the word spans 0 to 5; "[G]" shifts its end to 8 and
    // stepping over the space gives 9. At the end of a text or line a space is added for this,
    // while a caret at a word's start just lands behind the chord.
    runCases({
        {"inside a word", "hello world", 3, chordAtCursor("G"), "[G]hello world", 9, 1},
        {"after a space", "hello world", 6, chordAtCursor("G"), "hello [G]world", 9, 1},
        {"at the text start", "hello", 0, chordAtCursor("G"), "[G]hello", 3, 1},
        {"end of the last word", "hello", 5, chordAtCursor("G"), "[G]hello ", 9, 1},
        {"before a line feed", "hello\nworld", 5, chordAtCursor("G"), "[G]hello \nworld", 9, 1},
        {"after a line feed", "hello\nworld", 6, chordAtCursor("G"), "hello\n[G]world", 9, 1},
        {"before a tab", "hello\tworld", 2, chordAtCursor("G"), "[G]hello\tworld", 8, 1},
        {"second word", "la lo[Am]ve me", 5, chordAtCursor("C"), "la [C]lo[Am]ve me", 15, 1},
        {"no caret", "hello", -1, chordAtCursor("G"), "[G]hello ", 9, 1},
        {"no caret, empty", "", -1, chordAtCursor("G"), "[G]", 3, 1},
        {"caret beyond the text is clamped", "hello", 42, chordAtCursor("G"), "[G]hello ", 9, 1},
        {"chord inserted unchanged", "la", 1, chordAtCursor(" x]y"), "[ x]y]la ", 9, 1},
        {"carriage return is part of a word", "la\rla", 4, chordAtCursor("D"), "[D]la\rla ", 9, 1},
    });
}

TEST(LyricsTextOps, InsertChordAt)
{
    // Here the offset is used without moving to a word start, and the field's own caret has no
    // influence. Offset 99 is clamped to 3 in "abc", so the caret ends at 3 + 4 = 7, just behind
    // "[Am]".
    runCases({
        {"beyond the end appends", "abc", -1, chordAt(99, "Am"), "abc[Am]", 7, 1},
        {"negative inserts at 0", "abc", 2, chordAt(-5, "Am"), "[Am]abc", 4, 1},
        {"inside a word", "love you", -1, chordAt(2, "G"), "lo[G]ve you", 5, 1},
        {"empty chord still writes", "", -1, chordAt(0, ""), "[]", 2, 1},
        // The offset of a word after a mid-word chord ("you" in «lo[G]ve you» starts at 8).
        {"long-press offset", "lo[G]ve you", -1, chordAt(8, "D"), "lo[G]ve [D]you", 11, 1},
    });
}

TEST(LyricsTextOps, ReplaceNthChord)
{
    const char* text = "[Verse 1]\n[]x [Am]la [ G ]la";
    // The index counts chords from 0, passing over section headers and empty brackets, so index 1
    // is "[ G ]" at offset 21 and the caret ends at 21 + 3 = 24. An index without a chord must
    // leave even the caret alone. Replacing a chord with itself still writes if the caret has to
    // move.
    runCases({
        {"skips headers and []", text, 3, replaceNth(1, "C"), "[Verse 1]\n[]x [Am]la [C]la", 24, 1},
        {"first chord", text, -1, replaceNth(0, "F#m7"), "[Verse 1]\n[]x [F#m7]la [ G ]la", 20, 1},
        {"index = count", text, 3, replaceNth(2, "C"), text, 3, 0},
        {"negative index", text, 3, replaceNth(-1, "C"), text, 3, 0},
        {"no chords", "[Verse]\n[x2] [N.C.]", -1, replaceNth(0, "C"), "[Verse]\n[x2] [N.C.]", -1, 0},
        {"bracket across a line is no chord", "[C\n] [D]", -1, replaceNth(0, "E"), "[C\n] [E]", 8, 1},
        {"same chord, caret already after it", "[Am]la", 4, replaceNth(0, "Am"), "[Am]la", 4, 0},
        {"same text, caret moves", "[Am]la", 6, replaceNth(0, "Am"), "[Am]la", 4, 1},
    });
}

TEST(LyricsTextOps, InsertSectionAtCursor)
{
    // A second section first numbers the bare header, then inserts the new one, hence two writes.
    // In the first row the caret goes from 15 to 17 as " 1" is added, then one line feed completes
    // the blank line and "[Chorus 2]\n" adds 11, giving 29.
    runCases({
        {"renumbers a bare header", "[Chorus]\nla la\n", 15, section("Chorus"),
         "[Chorus 1]\nla la\n\n[Chorus 2]\n", 29, 2},
        {"first verse, empty text", "", -1, section("Verse"), "[Verse 1]\n", 10, 1},
        {"mid-line", "hello world", 5, section("Verse"), "hello\n\n[Verse 1]\n world", 17, 1},
        {"spaced lower-case header", "[ chorus ]\nla", 13, section("Chorus"),
         "[Chorus 1]\nla\n\n[Chorus 2]\n", 26, 2},
        {"a numbered header keeps bare ones bare", "[Chorus]\n[Chorus 2]\n", -1, section("Chorus"),
         "[Chorus]\n[Chorus 2]\n\n[Chorus 3]\n", 32, 1},
        {"first chorus is not numbered", "la\n", -1, section(" Chorus "), "la\n\n[Chorus]\n", 13, 1},
        {"after a blank line no prefix", "la\n\n", 4, section("Bridge"), "la\n\n[Bridge]\n", 13, 1},
        {"caret inside the renumbered header stays", "[Verse]\nla", 3, section("Verse"),
         "[Ve\n\n[Verse 2]\nrse 1]\nla", 15, 2},
        {"caret after the renumbered header moves with it", "[Verse]\nla la", 10, section("Verse"),
         "[Verse 1]\nla\n\n[Verse 2]\n la", 24, 2},
        {"caret at the end of the header moves", "x\n[Verse]", 9, section("Verse"),
         "x\n[Verse 1]\n\n[Verse 2]\n", 23, 2},
        {"no caret renumbers, then appends", "[Verse]\nla", -1, section("Verse"),
         "[Verse 1]\nla\n\n[Verse 2]\n", 24, 2},
        {"label with a number", "[Verse 9]", 0, section("Verse 3"), "[Verse 3]\n[Verse 9]", 10, 1},
        {"empty label", "la", -1, section("  "), "la\n\n[]\n", 7, 1},
    });
}

TEST(LyricsTextOps, SectionHeaderSelectionIsKeptAfterTheHeader)
{
    ChordHighlightController controller(QStringLiteral("one two three"));
    // A backward selection from 8 to 4: the header goes in at its start, 4, and the selected "two
    // " stays in the text. The caret ends at 4 + 2 line feeds + 9 for the header line = 15.
    controller.setValue(controller.text(), TextSelection{8, 4});
    insertSectionAtCursor(controller, QStringLiteral("Bridge"));
    EXPECT_EQ(controller.text(), QStringLiteral("one \n\n[Bridge]\ntwo three"));
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(15));
}

TEST(LyricsTextOps, NextSectionLabel)
{
    struct Case {
        const char* text;
        const char* label;
        const char* expected;
    };
    // A label that already ends in a number is returned as it is. Otherwise the next number
    // follows the highest one found, or the count of headers if none has a number: "[Verse 1]" and
    // "[Verse 3]" give 4, two bare "[Verse]" give 3. With no header yet, Verse starts at 1 and
    // Chorus stays bare.
    const Case cases[] = {
        {"", "Verse", "Verse 1"},
        {"", "VERSE", "VERSE 1"},
        {"", "Chorus", "Chorus"},
        {"", "  ", ""},
        {"[Chorus]", "Chorus", "Chorus 2"},
        {"[Chorus]\n[Chorus 2]", "Chorus", "Chorus 3"},
        {"[Verse 1]\n[Verse 3]", "Verse", "Verse 4"},
        {"[Verse]\n[Verse]", "Verse", "Verse 3"},
        {"[Verse 9]", "Verse 3", "Verse 3"},
        {"", "Verse 2b", "Verse 2b"},
        {"", "Verse 2bc", "Verse 2bc"},
        {"", "Verse2", "Verse2"},
        // Headers: any case, spaces and tabs around the parts, one letter after the number.
        {" \t[ verse\t2 ] \nla", "Verse", "Verse 3"},
        {"[Verse2]\n[VERSE 5b]", "Verse", "Verse 6"},
        {"[Verse 2bb]", "Verse", "Verse 1"},
        {"[Chorus] la\nChorus:\n[Chorus x2]", "Chorus", "Chorus"},
        // Zero counts as no number: the count of headers decides.
        {"[Chorus 0]\n[Chorus]", "Chorus", "Chorus 3"},
        {"[Chorus 007]", "Chorus", "Chorus 8"},
        // Numbers of any length, no overflow.
        {"[Verse 99999999999999999999]", "Verse", "Verse 100000000000000000000"},
        {"[Verse 18446744073709551615]\n[Verse 2]", "Verse", "Verse 18446744073709551616"},
        // The label is literal text, not a pattern.
        {"[A+B]\n[AAB]", "A+B", "A+B 2"},
        {"[Chorus]\r\n", "Chorus", "Chorus"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextSectionLabel(QString::fromUtf8(c.text), QString::fromUtf8(c.label)).toStdString(), c.expected)
            << c.text << " / " << c.label;
    }
}

TEST(LyricsTextOps, NumberBareSections)
{
    const auto [shifts, text] =
        numberBareSections(QStringLiteral("  [ chorus ]\t\nla\n[Chorus]\n[CHORUS]"), QStringLiteral(" Chorus "));
    // The label is trimmed and its spelling replaces that of the headers, along with the blanks
    // around them.
    EXPECT_EQ(text, QStringLiteral("[Chorus 1]\nla\n[Chorus 2]\n[Chorus 3]"));
    // Each shift holds a header line's end in the old text and the change in length, last header
    // first. Added in this order, an offset of 34 becomes 36, 38 and then 35, the new length.
    // Starting with -3 would give 31, which no longer reaches the later positions 25 and 34
    // correctly.
    EXPECT_THAT(shifts, ElementsAre(TextShift{34, 2}, TextShift{25, 2}, TextShift{13, -3}));

    // A numbered header, an empty label or no header of the label: nothing to do.
    const QString numbered = QStringLiteral("[Chorus]\n[Chorus 2]");
    const std::pair<QList<TextShift>, QString> unchanged{{}, numbered};
    EXPECT_EQ(numberBareSections(numbered, QStringLiteral("Chorus")), unchanged);
    EXPECT_EQ(numberBareSections(numbered, QStringLiteral("")), unchanged);
    EXPECT_EQ(numberBareSections(numbered, QStringLiteral("Verse")), unchanged);
}

TEST(LyricsTextOps, SongChordsIn)
{
    // Chords are listed by their last occurrence, latest first and without repeats, so the second
    // "[Am]" puts Am ahead of G.
    EXPECT_THAT(strings(songChordsIn(QStringLiteral("[Am]la [G]la [Am]la [F]"))), ElementsAre("F", "Am", "G"));
    EXPECT_THAT(strings(songChordsIn(QStringLiteral("[A]x [B]x [C]x [D]x [E]x [F]x"), 4)),
                ElementsAre("F", "E", "D", "C"));
    // Blanks inside the brackets are trimmed before comparing, and "[am]" adds no entry of its
    // own.
    EXPECT_THAT(strings(songChordsIn(QStringLiteral("[Am] [ Am ] [am]"))), ElementsAre("Am"));
    EXPECT_THAT(strings(songChordsIn(QStringLiteral("[C] [Verse 1] [] [ ] [x2] [C\n] [D/F#]"))),
                ElementsAre("D/F#", "C"));
    EXPECT_THAT(songChordsIn(QStringLiteral("[Verse 1]\nla")), IsEmpty());
    EXPECT_THAT(songChordsIn(QStringLiteral("[A] [B]"), 0), IsEmpty());
    EXPECT_THAT(songChordsIn(QStringLiteral("[A] [B]"), -3), IsEmpty());

    // Nine different chords against the default limit of eight: the one used longest ago, A, drops
    // out.
    QString nine;
    for (const char* c : {"A", "B", "C", "D", "E", "F", "G", "Am", "Bm"})
        nine += u'[' + QString::fromUtf8(c) + QStringLiteral("]la ");
    EXPECT_THAT(strings(songChordsIn(nine)), ElementsAre("Bm", "Am", "G", "F", "E", "D", "C", "B"));
}

TEST(LyricsTextOps, NeedsPad)
{
    EXPECT_EQ(needsPad(std::nullopt), QString());
    for (QChar c : {QChar(u' '), QChar(u'\n'), QChar(u'\t')})
        EXPECT_EQ(needsPad(c), QString()) << int(c.unicode());
    // A carriage return and a no-break space (0x00A0) count as ordinary characters here, unlike
    // space, line feed and tab.
    for (QChar c : {QChar(u'a'), QChar(u','), QChar(u']'), QChar(u'\r'), QChar(0x00A0)})
        EXPECT_EQ(needsPad(c), QStringLiteral(" ")) << int(c.unicode());
}

TEST(LyricsTextOps, HighlightRuns)
{
    struct Case {
        QString text;
        std::vector<HighlightRun> runs;
    };
    // A run is a start and a length including both brackets. It begins at the first open bracket,
    // so "[a[b]" is one run of 5, and a line feed discards what was open. Carriage return, U+2028
    // and a lone surrogate do not break a run.
    const Case cases[] = {
        {QStringLiteral("[Verse 1]\nla [G]la [] x] [a\nb]"), {{0, 9}, {13, 3}, {19, 2}}},
        {QStringLiteral("[a[b] [[c]"), {{0, 5}, {6, 4}}},
        {QStringLiteral("[[[[\n[x]"), {{5, 3}}},
        {QStringLiteral("no brackets ] here ["), {}},
        {QString(), {}},
        {QStringLiteral("[") + QChar(0xD800) + QStringLiteral("]\r[\u2028]"), {{0, 3}, {4, 3}}},
    };
    for (const Case& c : cases) {
        const QList<HighlightRun> runs = chordHighlightRuns(c.text);
        EXPECT_EQ(std::vector<HighlightRun>(runs.begin(), runs.end()), c.runs) << c.text.toStdString();
    }
}

// A lone surrogate must not hide the chords of the rest of the text.
TEST(LyricsTextOps, LoneSurrogatesDoNotHideChords)
{
    const QString text = QStringLiteral("[Am]la ") + QChar(0xDC00) + QStringLiteral(" [G]la");
    EXPECT_THAT(strings(songChordsIn(text)), ElementsAre("G", "Am"));
    ChordHighlightController controller(text);
    // Index 1 is the chord behind the surrogate, so the scan has to get past it. The result is
    // compared as QString because a lone surrogate has no valid UTF-8 form.
    replaceNthChord(controller, 1, QStringLiteral("D"));
    EXPECT_EQ(controller.text(), QStringLiteral("[Am]la ") + QChar(0xDC00) + QStringLiteral(" [D]la"));
}

TEST(LyricsTextOps, LargeTexts)
{
    QString big;
    for (int i = 0; i < 250'000; ++i)
        big += QStringLiteral("[Chorus]\n[Am]la [G]la\n");
    EXPECT_THAT(strings(songChordsIn(big)), ElementsAre("G", "Am"));
    // Three brackets per repetition, the header included: 3 * 250,000.
    EXPECT_EQ(chordHighlightRuns(big).size(), 750'000);
    EXPECT_EQ(nextSectionLabel(big, QStringLiteral("Chorus")), QStringLiteral("Chorus 250001"));
    const auto [shifts, renumbered] = numberBareSections(big, QStringLiteral("Chorus"));
    EXPECT_EQ(shifts.size(), 250'000);
    EXPECT_TRUE(renumbered.endsWith(QStringLiteral("[Chorus 250000]\n[Am]la [G]la\n")));

    // With no closing bracket, a scan that starts again at each "[" would read about n * n / 2
    // characters, some 500 billion here.
    const QString line(1'000'000, u'[');
    EXPECT_THAT(chordHighlightRuns(line), IsEmpty());
    ChordHighlightController controller(line);
    replaceNthChord(controller, 0, QStringLiteral("C"));
    insertChordAtCursor(controller, QStringLiteral("C"));
    // No chord exists to replace, so the length grows just by the inserted "[C]" and the space
    // behind the single long word.
    EXPECT_EQ(controller.text().size(), 1'000'004);
}

// Random texts of brackets, chord fragments, blanks, line breaks, accents, Greek and surrogates:
// every operation keeps its caret in the text, and the text changes exactly by the token.
TEST(LyricsTextOps, RandomTextsKeepCaretsInTheText)
{
    const QStringList fragments = {
        QStringLiteral("["), QStringLiteral("]"), QStringLiteral("Am"), QStringLiteral("F#m7"), QStringLiteral("B♭"),
        QStringLiteral("/"), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral("é"), QStringLiteral("καλη"), QStringLiteral("\U0001F3B5"), QStringLiteral("Verse"),
        QStringLiteral("chorus"), QStringLiteral("2"), QStringLiteral("la"), QString(QChar(0xD800)),
    };
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may differ between libraries.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int n = std::uniform_int_distribution(0, 30)(rng);
        for (int i = 0; i < n; ++i)
            text += fragments[std::uniform_int_distribution<qsizetype>(0, fragments.size() - 1)(rng)];
        // Reaches two places past either end, so clamping is exercised too.
        const qsizetype caret = std::uniform_int_distribution<qsizetype>(-2, text.size() + 2)(rng);
        const auto inText = [](const ChordHighlightController& c) {
            const TextSelection s = c.selection();
            return s.base >= -1 && s.base <= c.text().size() && s.extent >= -1 && s.extent <= c.text().size();
        };

        ChordHighlightController a(text);
        a.setValue(text, TextSelection::collapsed(caret));
        insertChordAtCursor(a, QStringLiteral("G"));
        ASSERT_TRUE(inText(a)) << round;
        ASSERT_GE(a.selection().base, 3) << round;
        QString stripped = a.text();
        // No fragment contains a G, so the first "[G]" found is the inserted one.
        stripped.remove(stripped.indexOf(QStringLiteral("[G]")), 3);
        // What remains is the original text, or one character more when a space was added behind
        // the word.
        ASSERT_TRUE(stripped == text || stripped.size() == text.size() + 1) << round;

        ChordHighlightController b(text);
        // At most 30 fragments make up a text, so a limit of 1000 cannot cut the list and distort
        // the comparison.
        const qsizetype chordsBefore = songChordsIn(text, 1000).size();
        const qsizetype runsBefore = chordHighlightRuns(text).size();
        replaceNthChord(b, std::uniform_int_distribution(-1, 3)(rng), QStringLiteral("Dm"));
        ASSERT_TRUE(inText(b)) << round;
        // One bracket takes the place of another, or nothing happens for an index without a chord,
        // so the number of runs stays.
        ASSERT_EQ(chordHighlightRuns(b.text()).size(), runsBefore) << round;
        // The list holds distinct chords: Dm may be new while the replaced chord still occurs
        // elsewhere, which adds one at most.
        ASSERT_LE(songChordsIn(b.text(), 1000).size(), chordsBefore + 1) << round;

        ChordHighlightController c(text);
        // The two ends are drawn independently, so backward and half-missing selections occur as
        // well.
        c.setValue(text, TextSelection{caret, std::uniform_int_distribution<qsizetype>(-1, text.size())(rng)});
        const bool verse = std::uniform_int_distribution(0, 1)(rng) == 1;
        // Both labels can also arise from the fragments, so some texts may already hold headers to
        // count or renumber.
        insertSectionAtCursor(c, verse ? QStringLiteral("Verse") : QStringLiteral("Chorus"));
        ASSERT_TRUE(inText(c)) << round;
        // The caret must sit directly behind the inserted header line.
        ASSERT_TRUE(c.text().mid(0, c.selection().base).endsWith(u"]\n")) << round;

        for (const HighlightRun& run : chordHighlightRuns(text)) {
            ASSERT_TRUE(run.start >= 0 && run.start + run.length <= text.size()) << round;
            ASSERT_EQ(text[run.start], QChar(u'['));
            ASSERT_EQ(text[run.start + run.length - 1], QChar(u']'));
        }
        for (const QString& chord : songChordsIn(text))
            ASSERT_TRUE(isChordSymbol(chord)) << round;
    }
}
