// Chord sheets, chips with their diagram cards, and the chord picker with the recent chords,
// on real widgets in a window with a navigator and the root overlay.
#include "core/preferences.h"
#include "services/tone/tone_player.h"
#include "core/soundfont/soundfont_engine.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/root_overlay.h"
#include "kit/ui/text_scale.h"
#include "features/lyrics/resolve_chord.h"
#include "features/lyrics/ui/chord_chip.h"
#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/recent_chords.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "ui_fixture.h"
#include "painted_region.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <random>

namespace {

class ChordViewsTest : public UiTest
{
protected:
    // Builds a sheet laid out at the given width and tall enough for all its rows. The sizes are
    // set before the text, and the events are settled before returning, so callers can read chord
    // and word rectangles at once. The first page owns the sheet; tests that build many delete
    // them sooner.
    ChordSheet* sheet(const QString& text, double fontSize = 18, std::optional<double> chordSize = std::nullopt,
                      int width = 600)
    {
        auto* s = new ChordSheet(firstPage);
        s->setFontSize(fontSize);
        s->setChordSize(chordSize);
        s->setText(text);
        s->setGeometry(0, 0, width, s->heightForWidth(width));
        s->show();
        settle();
        return s;
    }
};

TEST_F(ChordViewsTest, ChordSizeAndRowHeightFollowTheFontSizes)
{
    struct Case {
        double font;
        std::optional<double> chord;
        double chordSize;
        double row;
    };
    // Without a chord size, 60 gives chords of 30, half the text, while 18 gives 12.5 rather than
    // 9. The rows in both cases are 1.5 times the text: 27 and 90. With a chord size of 40 the row
    // follows the chords instead: 1.2 * 40 + 16 + 4 = 68.
    for (const Case& c : {Case{18, std::nullopt, 12.5, 27}, Case{60, std::nullopt, 30, 90}, Case{20, 40.0, 40, 68}}) {
        ChordSheet s;
        s.setFontSize(c.font);
        s.setChordSize(c.chord);
        EXPECT_DOUBLE_EQ(s.effectiveChordSize(), c.chordSize) << c.font;
        EXPECT_DOUBLE_EQ(s.chordRowHeight(), c.row) << c.font;
    }
    // The user's text scaling grows the chord row with the chords.
    setTextScaleFactor(2.0);
    ChordSheet scaled;
    scaled.setFontSize(20);
    scaled.setChordSize(40.0);
    // Only the text part is scaled: 1.2 * 40 * 2 = 96, plus the unscaled 20, makes 116.
    EXPECT_DOUBLE_EQ(scaled.chordRowHeight(), 1.2 * 40 * 2 + 16 + 4);
    // The factor belongs to no single sheet, so it is put back for whatever is measured next.
    setTextScaleFactor(0);
}

TEST_F(ChordViewsTest, EmptyLinesAreGapsAndAChordAtTheEndStandsAlone)
{
    ChordSheet* one = sheet(QStringLiteral("[G]la"));
    // Split at its line breaks this is the chord line, an empty line, a line of three spaces and a
    // final empty line, so the sheet grows by three gaps of 18, 54 in all.
    ChordSheet* gaps = sheet(QStringLiteral("[G]la\n\n   \n"));
    // Each empty or blank line adds one font size; the trailing line break adds one more line.
    EXPECT_EQ(gaps->heightForWidth(600) - one->heightForWidth(600), 3 * 18);

    // The chord has no word after it. It must still get a chip, placed to the right of the first
    // word on the top row rather than on a row of its own.
    ChordSheet* tail = sheet(QStringLiteral("la [G]"));
    ASSERT_EQ(tail->chordCount(), 1);
    EXPECT_TRUE(tail->wordRect(0).isValid());
    const QRect chip = tail->chordRect(0);
    EXPECT_GT(chip.left(), tail->wordRect(0).left());
    EXPECT_EQ(chip.top(), 0);
}

TEST_F(ChordViewsTest, WordsWrapAndRightAlignmentPutsRowsAtTheEdge)
{
    const QString text = QStringLiteral("[C]one [G]two [Am]three [F]four [C]five [G]six [D]seven");
    // At a width of 160 the seven chords cannot share one row. The checks ask that the last one,
    // index 6, starts lower than the first and that no chip passes the right edge.
    ChordSheet* narrow = sheet(text, 18, std::nullopt, 160);
    EXPECT_GT(narrow->chordRect(6).top(), narrow->chordRect(0).top()) << "the last chord should wrap below";
    for (int i = 0; i < 7; ++i)
        EXPECT_LE(narrow->chordRect(i).right(), 160) << i;

    ChordSheet* right = sheet(QStringLiteral("[C]la"), 18, std::nullopt, 600);
    right->setAlign(Qt::AlignRight);
    right->repaint();
    EXPECT_GT(right->chordRect(0).left(), 500);
}

TEST_F(ChordViewsTest, AnEditedSheetMatchesOneBuiltFromItsText)
{
    // Each step edits the text before it; the edited sheet keeps the lines the edit left alone.
    const QString start = QStringLiteral("[Verse]\n[Am]Salt on the [F]window\n\n[C]Harbour [G]night\nrope and [Em]tide");
    // The steps cover a changed letter, a line added, the same line removed, the first line
    // removed, a line grown past the width, Windows line breaks, the same break as a plain one
    // with a chord at the end, no text at all, and text again after none.
    const QStringList steps{
        QStringLiteral("[Verse]\n[Am]Salt on the [F]windows\n\n[C]Harbour [G]night\nrope and [Em]tide"),
        QStringLiteral("[Verse]\n[Am]Salt on the [F]windows\n[D]new line\n\n[C]Harbour [G]night\nrope and [Em]tide"),
        QStringLiteral("[Verse]\n[Am]Salt on the [F]windows\n\n[C]Harbour [G]night\nrope and [Em]tide"),
        QStringLiteral("[Am]Salt on the [F]windows\n\n[C]Harbour [G]night\nrope and [Em]tide"),
        QStringLiteral("[Am]Salt on the [F]windows\n\n[C]Harbour [G]night\nrope and [Em]tide and a very long line "
                       "that has to wrap onto a second row of the sheet"),
        QStringLiteral("[Am]Salt\r\non the"),
        QStringLiteral("[Am]Salt\non the [Bb]"),
        QString(),
        QStringLiteral("[G]"),
    };
    // The chord counts are asserted first because the loop reads both sheets by the same index. A
    // failed assertion leaves only this lambda, so the remaining steps still run.
    const auto expectSame = [](ChordSheet* edited, ChordSheet* fresh, const QString& text, const std::string& where) {
        EXPECT_EQ(edited->sizeHint(), fresh->sizeHint()) << where;
        ASSERT_EQ(edited->chordCount(), fresh->chordCount()) << where;
        for (int i = 0; i < fresh->chordCount(); ++i) {
            EXPECT_EQ(edited->chordAt(i), fresh->chordAt(i)) << where << " chord " << i;
            EXPECT_EQ(edited->chordRect(i), fresh->chordRect(i)) << where << " chord " << i;
        }
        // Goes through every offset, including those inside chord brackets and at line breaks, so
        // the two sheets must also agree on the places where no word stands.
        for (qsizetype offset = 0; offset < text.size(); ++offset)
            EXPECT_EQ(edited->wordRect(offset), fresh->wordRect(offset)) << where << " offset " << offset;
    };
    ChordSheet* edited = sheet(start, 18, std::nullopt, 300);
    for (const QString& text : steps) {
        edited->setText(text);
        ChordSheet* fresh = sheet(text, 18, std::nullopt, 300);
        settle();
        const std::string where = text.toStdString();
        EXPECT_EQ(edited->heightForWidth(300), fresh->heightForWidth(300)) << where;
        // Asks for a height at a width the sheet does not have. The rectangles compared next show
        // that the question leaves the placement at 300 undisturbed.
        EXPECT_EQ(edited->heightForWidth(120), fresh->heightForWidth(120)) << where;
        expectSame(edited, fresh, text, where);
        // Lines placed at one width are placed again at another, and back, before the next edit.
        ChordSheet* narrow = sheet(text, 18, std::nullopt, 140);
        // Only the width matters to the placement, so the height is left as it is. Going back to
        // 300 afterwards makes the next edit start from lines that were placed twice.
        edited->resize(140, edited->height());
        expectSame(edited, narrow, text, where + " at 140");
        edited->resize(300, edited->height());
        delete narrow;
        delete fresh;
    }
    // An alignment set after edits places every line again.
    const QString last = QStringLiteral("[Am]Salt on the [F]windows\n\n[C]Harbour [G]night");
    edited->setText(last);
    edited->setAlign(Qt::AlignHCenter);
    ChordSheet* centred = sheet(last, 18, std::nullopt, 300);
    centred->setAlign(Qt::AlignHCenter);
    expectSame(edited, centred, last, "centred");
}

TEST_F(ChordViewsTest, AnEditRepaintsItsLinesAndEverythingThatMoved)
{
    // The painted region is recorded; what an edit changed or moved must lie inside it.
    const QString text = QStringLiteral("[Am]Salt on the [F]window\n[C]Harbour [G]night\nrope and [Em]tide\n[D]home");
    struct Case {
        const char* what;
        QString edited;
        qsizetype word; // a word whose cell must repaint, by its offset in the edited text
        int chord;      // a chord whose chip must repaint
    };
    // The offsets follow from the text: the second line starts at 26 and "home" at 67. Inserting
    // the 12 characters of the new line moves "home" to 79 and its chord to index 6; removing the
    // 20 characters of the second line moves it to 47 and index 3. In the first case the x lands
    // inside "Harbour", which starts at 29 under chord 2.
    const Case cases[] = {
        {"a letter that keeps the height", QString(text).insert(30, u'x'), 29, 2},
        {"a line inserted above others", QString(text).insert(26, QStringLiteral("[G]new line\n")), 79, 6},
        {"a line removed above others", QString(text).remove(26, 20), 47, 3},
    };
    for (const Case& c : cases) {
        ChordSheet* s = sheet(text, 18, std::nullopt, 400);
        const QRect oldLast = s->chordRect(s->chordCount() - 1);
        PaintedRegion paints;
        // Installed once the first painting is over, so the region holds only what the edit
        // caused.
        s->installEventFilter(&paints);
        s->setText(c.edited);
        // The height never shrinks here. After a line is removed, the place where the last chord
        // stood is still inside the sheet and can be painted over, which the last check needs.
        s->setGeometry(0, 0, 400, std::max(s->height(), s->heightForWidth(400)));
        settle();
        ASSERT_TRUE(s->wordRect(c.word).isValid()) << c.what;
        EXPECT_TRUE(paints.region.contains(s->wordRect(c.word))) << c.what;
        EXPECT_TRUE(paints.region.contains(s->chordRect(c.chord))) << c.what;
        // Where the last chord stood before is painted over when it moved.
        if (s->chordRect(s->chordCount() - 1) != oldLast) {
            EXPECT_TRUE(paints.region.contains(oldLast)) << c.what;
        }
        s->removeEventFilter(&paints);
        delete s;
    }
}

TEST_F(ChordViewsTest, ASheetWhoseHeightHoldsIsRepaintedWithoutALayoutAndARowMoreLaysOut)
{
    auto* holder = new QWidget(firstPage);
    auto* column = new QVBoxLayout(holder);
    ChordSheet* s = new ChordSheet;
    column->addWidget(s);
    // The stretch takes the spare height of the holder, so the sheet gets the height it asks for
    // and not all 600.
    column->addStretch(1);
    s->setText(QStringLiteral("[Am]Salt on the [F]window\nrope"));
    holder->setGeometry(0, 0, 300, 600);
    holder->show();
    settle();
    const int before = s->height();
    s->setText(QStringLiteral("[Am]Salt on the [F]window\nropes"));
    settle();
    EXPECT_EQ(s->height(), before);
    // The added line has a chord, so the sheet needs more height. Nothing here sets the geometry:
    // the sheet itself has to make the layout ask for its height again.
    s->setText(QStringLiteral("[Am]Salt on the [F]window\nropes\n[G]and tide"));
    settle();
    EXPECT_EQ(s->height(), s->heightForWidth(s->width()));
    EXPECT_GT(s->height(), before);
}

TEST_F(ChordViewsTest, TapsAndHoldsReachTheRightCallbacks)
{
    ChordSheet* s = sheet(QStringLiteral("[C]Hello [G]there\nplain words here"));
    QList<std::pair<int, QString>> taps;
    QList<qsizetype> holds;
    s->setOnChordTap([&](int index, const QString& chord) { taps.append(std::make_pair(index, chord)); });
    s->setOnLyricLongPress([&](qsizetype offset) { holds.append(offset); });

    QTest::mouseClick(s, Qt::LeftButton, {}, s->chordRect(1).center());
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0], std::make_pair(1, QStringLiteral("G")));

    // A hold is a press, 500 on the test clock, and a release at the same point, so no real time
    // passes.
    auto hold = [&](QPoint at) {
        QTest::mousePress(s, Qt::LeftButton, {}, at);
        clock.advance(500);
        QTest::mouseRelease(s, Qt::LeftButton, {}, at);
    };
    // Offset 3 is the H of "Hello", just after "[C]". Holding a word that has a chord counts as a
    // tap on that chord, so the taps grow and the holds do not.
    hold(s->wordRect(3).center()); // "Hello " carries C
    ASSERT_EQ(taps.size(), 2);
    EXPECT_EQ(taps[1], std::make_pair(0, QStringLiteral("C")));
    // The prefix is 24 characters long, so the W of "words" is at 24. The callback gets this
    // offset in the whole text, not the 6 it would be within its line.
    const qsizetype wordsAt = QStringLiteral("[C]Hello [G]there\nplain ").size();
    hold(s->wordRect(wordsAt).center());
    EXPECT_EQ(holds, QList<qsizetype>{wordsAt});
    EXPECT_EQ(taps.size(), 2) << "a hold must not also tap";

    ChordSheet* blank = sheet(QStringLiteral("   "));
    // The -1 entries are markers: if a sheet of spaces reported a tap or a hold, the counts below
    // would change.
    blank->setOnChordTap([&](int, const QString&) { taps.append(std::make_pair(-1, QString())); });
    blank->setOnLyricLongPress([&](qsizetype) { holds.append(-1); });
    hold(QPoint(5, 5));
    QTest::mouseClick(blank, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps.size(), 2);
    EXPECT_EQ(holds.size(), 1);
}

TEST_F(ChordViewsTest, SectionsRestartChordIndicesAndPlainBodiesStayText)
{
    auto* sections = new SectionedSheet(firstPage);
    QList<std::pair<int, QString>> taps;
    SectionedSheet::Options options;
    options.onChordTap = [&](int index, const QString& chord) { taps.append(std::make_pair(index, chord)); };
    // The last argument gives each section a key, in the same order as the sections, by which its
    // top is looked up later. An unknown key gives -1.
    sections->setSections({{QStringLiteral("Verse 1"), QStringLiteral("[C]la [G]la")},
                           {QStringLiteral("Chorus"), QStringLiteral("[Am]oh")},
                           {QStringLiteral("Outro"), QStringLiteral("sing it [x2]")}},
                          options, {QStringLiteral("v"), QStringLiteral("c"), QStringLiteral("o")});
    sections->setGeometry(0, 0, 600, sections->heightForWidth(600));
    sections->show();
    settle();
    ASSERT_NE(sections->sheetOf(1), nullptr);
    EXPECT_EQ(sections->sheetOf(2), nullptr) << "[x2] is no chord";
    ChordSheet* chorus = sections->sheetOf(1);
    QTest::mouseClick(chorus, Qt::LeftButton, {}, chorus->chordRect(0).center());
    ASSERT_EQ(taps.size(), 1);
    // Counted through all the sections this chord would be index 2. Each section has its own sheet
    // and counts from 0, so a handler cannot tell the section from the index.
    EXPECT_EQ(taps[0], std::make_pair(0, QStringLiteral("Am")));
    EXPECT_LT(sections->sectionTop(QStringLiteral("v")), sections->sectionTop(QStringLiteral("c")));
    EXPECT_LT(sections->sectionTop(QStringLiteral("c")), sections->sectionTop(QStringLiteral("o")));
    EXPECT_EQ(sections->sectionTop(QStringLiteral("x")), -1);
}

// A sheet that follows edits measures only the changed lines again; after any edit it must agree
// with a sheet that measured the same text from scratch.
TEST_F(ChordViewsTest, EditedSheetsAgreeWithFreshOnes)
{
    // A short lyric, and one long enough that an edit leaves long stretches alike on both sides.
    const QString verse = QStringLiteral("[Verse 1]\n[G]one two [C]three\n\n[Am]four [F]five\n[Chorus]\n[D]six seven\n");
    for (const int repeats : {1, 12}) {
        QString text = verse.repeated(repeats);
        ChordSheet* edited = sheet(text);
        const QStringList fragments{"a", " ", "\n", "[Am]", "[G7]x ", "la la\n[C]", "\n\n"};
        // A fixed seed gives the same sequence of edits on each run, so a failure can be repeated;
        // the trace holds the text at which it happened.
        std::mt19937 rng(5);
        for (int step = 0; step < 80; ++step) {
            // The remainder runs from 0 to the text size inclusive, so an insertion can also land
            // at the very end, and an empty text still has one valid position. A position may fall
            // inside a bracket, which breaks a chord apart or joins two pieces.
            const auto at = qsizetype(rng() % (text.size() + 1));
            if (rng() % 3 == 0 && !text.isEmpty()) {
                // The start is pulled back to the last character when it lies past it, and the
                // length is cut to what remains. With 10 characters and a position of 10, removal
                // starts at 9 and takes one.
                const auto length = std::min<qsizetype>(1 + rng() % 12, text.size() - std::min(at, text.size() - 1));
                text.remove(std::min(at, text.size() - 1), length);
            } else {
                text.insert(at, fragments[qsizetype(rng() % fragments.size())]);
            }
            SCOPED_TRACE(text.toStdString());
            edited->setText(text);
            edited->setGeometry(0, 0, 600, edited->heightForWidth(600));
            ChordSheet* fresh = sheet(text);
            ASSERT_EQ(edited->heightForWidth(600), fresh->heightForWidth(600));
            ASSERT_EQ(edited->chordCount(), fresh->chordCount());
            for (int i = 0; i < fresh->chordCount(); ++i) {
                ASSERT_EQ(edited->chordAt(i), fresh->chordAt(i)) << i;
                ASSERT_EQ(edited->chordRect(i), fresh->chordRect(i)) << i;
            }
            // Includes the offset just past the last character, where both sheets must agree as
            // well.
            for (qsizetype offset = 0; offset <= text.size(); ++offset)
                ASSERT_EQ(edited->wordRect(offset), fresh->wordRect(offset)) << offset;
            delete fresh;
        }
        delete edited;
    }
}

TEST(ResolveChord, NamesTheDatasetUses)
{
    struct Case {
        const char* chord;
        std::optional<ResolvedChord> expected;
    };
    // Flat roots become sharps, so Bb gives A# and Eb gives D#, while Cb gives B and E# stays. A
    // bass after the slash is dropped, outer spaces are ignored and a bare root is major. The sign
    // ♭ is not read as a flat: it stays behind as the suffix of B. A number in place of the root
    // gives nothing.
    const Case cases[] = {
        {"Bbmaj7", ResolvedChord{"A#", "maj7"}}, {"Am7/G", ResolvedChord{"A", "m7"}},
        {"Dmin", ResolvedChord{"D", "minor"}},   {"B♭", ResolvedChord{"B", "♭"}},
        {"1m", std::nullopt},                    {" C ", ResolvedChord{"C", "major"}},
        {"Ebmin7", ResolvedChord{"D#", "m7"}},   {"E#", ResolvedChord{"E#", "major"}},
        {"Cb", ResolvedChord{"B", "major"}},     {"G13", ResolvedChord{"G", "13"}},
    };
    // The flat sign takes several bytes, so the text has to be read as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(resolveChord(QString::fromUtf8(c.chord)), c.expected) << c.chord;
}

TEST_F(ChordViewsTest, DiagramCardFollowsThePointerAndKeepsOnScreen)
{
    auto* high = new ChordChip(QStringLiteral("Am"), {}, true, 14, firstPage);
    high->move(400, 10);
    high->show();
    auto* right = new ChordChip(QStringLiteral("1m"), {}, true, 14, firstPage);
    right->move(780, 500);
    right->show();
    auto* quiet = new ChordChip(QStringLiteral("G"), {}, false, 14, firstPage);
    quiet->move(200, 400);
    quiet->show();
    settle();

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(high, &enter);
    ASSERT_NE(high->diagramCard(), nullptr);
    EXPECT_TRUE(high->diagramCard()->hasDiagram());
    // QRect's bottom is the last row inside the rectangle, so 1 leads to the edge and 6 is the
    // gap. This chip sits at 10, where a card placed 286 above it, as for the second chip, would
    // start off the screen.
    EXPECT_EQ(high->diagramCard()->box().top(), high->geometry().bottom() + 1 + 6) << "near the top: below the chip";
    EXPECT_EQ(high->diagramCard()->box().width(), 220);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(high, &leave);
    settle();
    EXPECT_EQ(high->diagramCard(), nullptr);

    QCoreApplication::sendEvent(right, &enter);
    ASSERT_NE(right->diagramCard(), nullptr);
    EXPECT_FALSE(right->diagramCard()->hasDiagram()) << "a Nashville number has no diagram";
    // The chip stands at 780, so a card 220 wide cannot simply follow it; it is held 8 from the
    // right edge of the overlay. At a top of 500 there is room above, and the card starts at 214.
    EXPECT_EQ(right->diagramCard()->box().right() + 1, overlay->width() - 8);
    EXPECT_EQ(right->diagramCard()->box().top(), right->geometry().top() - 286);

    // This chip was built with false as its third argument, and the same enter event opens no card
    // for it.
    QCoreApplication::sendEvent(quiet, &enter);
    EXPECT_EQ(quiet->diagramCard(), nullptr);
}

// Opens the chord picker from a coroutine and keeps its answer in the fixture, so a test can
// click, wait for done and read the result. The recent chords are one shared object, so they are
// emptied and pointed at a preferences file in a temporary directory before each test.
class ChordPickerTest : public UiTest
{
protected:
    ChordPickerTest() : preferences(dir.filePath(QStringLiteral("preferences.json")))
    {
        RecentChords::instance().reset();
        RecentChords::instance().setPreferences(&preferences);
    }
    ~ChordPickerTest() override
    {
        // A picker still open would answer into this fixture after it is gone.
        navigator->popUntilFirst();
        // The run is empty when a test never opened the picker, and then there is nothing to wait
        // for. Only after this may the recent chords let go of the preferences, which are
        // destroyed with the fixture.
        waitFor([&] { return done || !run; });
        RecentChords::instance().setPreferences(nullptr);
    }

    // Opens the picker over the first page; answer is filled when it closes.
    void open(QStringList songChords, ChordPickerOptions options = {})
    {
        done = false;
        answer.reset();
        // Everything is passed as a parameter because the lambda object is gone after this
        // statement while its coroutine still waits. Parameters live in the coroutine; captures
        // would not. The two references lead to fixture members, which outlast the wait.
        run = [](QWidget* page, QStringList chords, ChordPickerOptions o, std::optional<QString>& out,
                 bool& finished) -> QCoro::Task<> {
            out = co_await pickChord(page, chords, o);
            finished = true;
        }(firstPage, std::move(songChords), std::move(options), answer, done);
        settle();
    }
    ChordPickerSheet* picker() const { return window.findChild<ChordPickerSheet*>(); }
    void click(const QString& name)
    {
        auto* button = window.findChild<QAbstractButton*>(name);
        // A missing button ends only this helper, not the calling test, so the test goes on and
        // may report further failures.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    QTemporaryDir dir;
    Preferences preferences;
    std::optional<QCoro::Task<>> run;
    std::optional<QString> answer;
    bool done = false;
};

TEST_F(ChordPickerTest, OpensOnTheRootAndTypeOfTheChordBeingChanged)
{
    struct Case {
        std::optional<QString> initial;
        QString key;
        QString root;
        QString suffix;
    };
    // An unknown type falls back to the plain chord, as Am7b5 opens on A, and an unknown root
    // falls back to C but keeps its type, as Fbm opens on C with m. Flats are spelled as sharps
    // unless the key calls for them: Bbm without a key gives A#, but Ebmaj7 in Bb stays Eb.
    const Case cases[] = {
        {std::nullopt, "", "C", ""}, {"Am7b5", "", "A", ""}, {"Bbm", "", "A#", "m"},
        {"Fbm", "", "C", "m"},       {"Ebmaj7", "Bb", "Eb", "maj7"}, {"x", "", "C", ""},
    };
    for (const Case& c : cases) {
        ChordPickerSheet sheet(c.initial, {}, c.key);
        EXPECT_EQ(sheet.root(), c.root) << c.initial.value_or("none").toStdString();
        EXPECT_EQ(sheet.suffix(), c.suffix) << c.initial.value_or("none").toStdString();
    }
    ChordPickerSheet bbm(QStringLiteral("Bbm"), {}, {});
    bbm.setFlats(true);
    EXPECT_EQ(bbm.root(), "Bb");
    EXPECT_EQ(bbm.chord(), "Bbm");
    // The roots go up in semitones from C, so index 10 is the note between A and B. F spells it as
    // a flat, A minor as a sharp.
    EXPECT_EQ(ChordPickerSheet(std::nullopt, {}, QStringLiteral("F")).roots().value(10), "Bb");
    EXPECT_EQ(ChordPickerSheet(std::nullopt, {}, QStringLiteral("Am")).roots().value(10), "A#");
}

TEST_F(ChordPickerTest, HearsTheChordInTheOctaveFromC3)
{
    // Lengths are compared first, so a missing or extra note fails before any index is read. The
    // tolerance of 0.01 absorbs the rounding of the written frequencies.
    auto near = [](const std::vector<double>& got, std::vector<double> want) {
        if (got.size() != want.size())
            return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i] - want[i]) > 0.01)
                return false;
        return true;
    };
    EXPECT_TRUE(near(chordListenFrequencies("A", ""), {220.0, 277.18, 329.63}));
    EXPECT_TRUE(near(chordListenFrequencies("C", "5"), {130.81, 196.00, 261.63}));
    // A type without notes of its own here sounds as the plain major chord, while an unknown root
    // such as H gives no notes at all.
    EXPECT_TRUE(near(chordListenFrequencies("D", "7b9"), chordListenFrequencies("D", "")));
    EXPECT_TRUE(chordListenFrequencies("H", "").empty());

    // The hear button plays through the sheet's own player, made on first use.
    auto engine = std::make_shared<FakePlaybackEngine>();
    // Static because the picker is still open when the test body ends. The fixture closes it
    // later, and by then a local engine would be gone while the player made with it could still
    // exist.
    static SoundFontEngine noBank(QStringLiteral("/nonexistent/bank.sf2"));
    int made = 0;
    ChordPickerOptions options;
    options.makeTones = [&] {
        ++made;
        return std::make_unique<TonePlayer>(ToneVoice::guitar, engine, noBank);
    };
    open({}, options);
    click(QStringLiteral("chordPicker.type.min"));
    click(QStringLiteral("chordPicker.hear"));
    click(QStringLiteral("chordPicker.hear"));
    // The second press must reuse the player made by the first.
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(waitFor([&] { return !engine->loads().empty(); }));
}

TEST_F(ChordPickerTest, PicksGoToTheRecentChordsAndDismissalsDoNot)
{
    open({QStringLiteral("G"), QStringLiteral("D")});
    ASSERT_NE(window.findChild<QAbstractButton*>(QStringLiteral("chordPicker.song.D")), nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("chordPicker.recent.G")), nullptr);
    click(QStringLiteral("chordPicker.song.D"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(answer, "D");

    // These picks follow the D chosen above. A chord picked again moves to the front instead of
    // appearing twice: D moves ahead of A, B and C, later A moves ahead of G, and Bm comes last,
    // which leaves eight names, newest first.
    for (const char* chord : {"A", "B", "C", "D", "E", "F", "G", "A", "Bm"}) {
        ChordPickerOptions options;
        options.initial = QString::fromLatin1(chord);
        open({}, options);
        // The picker opens on the given chord, so using it at once answers that chord unchanged.
        click(QStringLiteral("chordPicker.use"));
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    const QStringList expected{"Bm", "A", "G", "F", "E", "D", "C", "B"};
    EXPECT_EQ(RecentChords::instance().chords(), expected);
    EXPECT_EQ(preferences.getStringList(QStringLiteral("chords.recent")), expected);

    // With no song chords and no key, the recent ones are offered; a dismissal records nothing.
    open({});
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("chordPicker.recent.Bm")), nullptr);
    navigator->maybePop();
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(RecentChords::instance().chords(), expected);

    // A key gives its chords and hides the recent ones.
    ChordPickerOptions keyed;
    // The spaces around the key must not matter: A minor still offers its own chord Dm.
    keyed.songKey = QStringLiteral(" Am ");
    open({}, keyed);
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("chordPicker.key.Dm")), nullptr);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("chordPicker.recent.Bm")), nullptr);
    click(QStringLiteral("chordPicker.key.Dm"));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(answer, "Dm");
}

} // namespace
