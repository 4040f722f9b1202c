// The lyrics-and-chords editor in a page, driven by clicks and typing over a real controller,
// temporary preferences and a manual clock.
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/lyrics/ui/recent_chords.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/fakes/fake_speech_to_text.h"
#include "ui_fixture.h"
#include "painted_region.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <random>

namespace {

// Puts a LyricsChordEditor into the first page and works it as a user would, finding buttons by
// object name and sending keys to its LyricsField. Text lives in two places, the controller and
// the box's own document, and the tests check that each follows the other, with writes counting
// the controller's change signals so that needless ones show up. makeEditor() replaces the
// controller that an earlier editor still refers to, so a test that builds several deletes each
// editor before making the next. The later tests turn from text to geometry: which line stands
// where in a scrolled page, and which parts of the box are painted again after an edit.
class LyricsChordEditorTest : public UiTest
{
protected:
    LyricsChordEditorTest() : preferences(dir.filePath(QStringLiteral("preferences.json")))
    {
        // RecentChords is shared by the whole process, so chords left by an earlier test are
        // cleared before this test's preferences are attached.
        RecentChords::instance().reset();
        RecentChords::instance().setPreferences(&preferences);
        // The layout belongs to firstPage. makeEditor() and the scrolling test add their widgets
        // through firstPage->layout(), which would be null without it.
        new QVBoxLayout(firstPage);
    }
    // The shared RecentChords outlives the fixture, and preferences is destroyed right after this
    // body, so the pointer has to be taken back here.
    ~LyricsChordEditorTest() override { RecentChords::instance().setPreferences(nullptr); }

    LyricsChordEditor* makeEditor(const QString& text, LyricsChordEditor::Options options = {},
                                  SpeechToText* speech = nullptr)
    {
        controller = std::make_unique<ChordHighlightController>(text);
        // The spy is attached before the editor exists, so a write made while the editor is being
        // built is counted too.
        writes = std::make_unique<QSignalSpy>(controller.get(), &ChordHighlightController::changed);
        // A null speech stands for a PC without speech recognition, which is the default for these
        // tests.
        auto* editor = new LyricsChordEditor(*controller, std::move(options),
                                             LyricsEditorServices{preferences, clock, speech, {}, {}}, firstPage);
        firstPage->layout()->addWidget(editor);
        settle();
        return editor;
    }
    QAbstractButton* button(const QString& name) const { return window.findChild<QAbstractButton*>(name); }
    // A failed ASSERT leaves just this helper and not the test that called it; the test goes on
    // with the click not made.
    void click(const QString& name)
    {
        QAbstractButton* b = button(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    // A widget that does not exist counts as not visible. isVisibleTo() asks about the widget
    // within the window, so the answer does not depend on the window itself being on screen.
    bool visible(const QString& name) const
    {
        auto* w = window.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&window);
    }

    QTemporaryDir dir;
    Preferences preferences;
    std::unique_ptr<ChordHighlightController> controller;
    std::unique_ptr<QSignalSpy> writes;
};

TEST_F(LyricsChordEditorTest, SkeletonOffersSixHeadersWhileTheTextIsBlank)
{
    struct Case {
        QString text;
        bool offered;
    };
    // A lone space still counts as blank, while a single letter hides the row.
    for (const Case& c : {Case{"", true}, Case{" ", true}, Case{"a", false}}) {
        LyricsChordEditor* editor = makeEditor(c.text);
        EXPECT_EQ(visible(QStringLiteral("lyricsEditor.skeleton")), c.offered) << c.text.toStdString();
        delete editor;
    }
    makeEditor(QString());
    QTest::keyClicks(window.findChild<LyricsField*>(), QStringLiteral("x"));
    EXPECT_FALSE(visible(QStringLiteral("lyricsEditor.skeleton"))) << "the row follows typing";
    // Emptying the text from the host side has to bring the row back, or the click below would
    // find nothing to press.
    controller->setText(QString());
    click(QStringLiteral("lyricsEditor.skeleton"));
    EXPECT_EQ(controller->text(),
              "[Verse 1]\n\n\n[Chorus]\n\n\n[Verse 2]\n\n\n[Chorus]\n\n\n[Bridge]\n\n\n[Chorus]\n");
    // The blocks take 12 + 11 + 12 + 11 + 11 characters with their three line breaks each, and the
    // last one 9 with a single break, 66 in all. The caret at 10 is just past "[Verse 1]\n", on
    // the first empty line to write in.
    EXPECT_EQ(controller->text().size(), 66);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(10));
    EXPECT_EQ(window.findChild<LyricsField*>()->textCursor().position(), 10);
}

TEST_F(LyricsChordEditorTest, ChordSheetPanelFollowsChordsAndRemembersItsFolding)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("[Verse 1]\nla la"));
    EXPECT_FALSE(visible(QStringLiteral("lyricsEditor.sheetHeader"))) << "a header is no chord";
    controller->setText(QStringLiteral("[Verse 1]\n[Am]la la"));
    settle();
    ASSERT_TRUE(visible(QStringLiteral("lyricsEditor.sheetHeader")));
    ASSERT_NE(editor->chordSheet(), nullptr) << "unfolded by default";
    EXPECT_EQ(editor->chordSheet()->text(), controller->text());

    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("lyricsEditor.sheetHeader")), Qt::LeftButton);
    settle();
    // Folding removes the sheet itself, so chordSheet() is null while the header stays.
    EXPECT_EQ(editor->chordSheet(), nullptr);
    EXPECT_EQ(preferences.getBool(QStringLiteral("lyrics.chordSheetOpen")), false);
    delete editor;

    // The choice survives into the next editor (and a restart: it is in the preferences file).
    EXPECT_TRUE(waitFor([&] {
        return Preferences(dir.filePath(QStringLiteral("preferences.json"))).getBool(
                   QStringLiteral("lyrics.chordSheetOpen")) == false;
    }));
    LyricsChordEditor* next = makeEditor(QStringLiteral("[Am]la"));
    EXPECT_TRUE(visible(QStringLiteral("lyricsEditor.sheetHeader")));
    EXPECT_EQ(next->chordSheet(), nullptr);
}

TEST_F(LyricsChordEditorTest, TappingTheThirdChordChangesTheThirdTokenAcrossHeaders)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("[Verse]\n[C]one [G]two\n[Chorus]\n[Am]three [F]four"));
    ChordSheet* sheet = editor->chordSheet();
    ASSERT_NE(sheet, nullptr);
    // Chords are numbered from 0 and headers are not counted: C is 0, G is 1, Am is 2. In the text
    // "[Am]" is the fifth bracketed token, so an index that counted headers would change the wrong
    // one.
    ASSERT_EQ(sheet->chordAt(2), "Am");
    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->chordRect(2).center());
    settle();
    ASSERT_NE(window.findChild<ChordPickerSheet*>(), nullptr);
    EXPECT_EQ(window.findChild<ChordPickerSheet*>()->chord(), "Am");
    // The root buttons are numbered in semitones up from C: 2 is D, and further down 7 is G and 9
    // is A.
    click(QStringLiteral("chordPicker.root.2")); // D
    // The picker opened on Am, so major has to be chosen explicitly to end with a plain D.
    click(QStringLiteral("chordPicker.type.maj"));
    click(QStringLiteral("chordPicker.use"));
    EXPECT_TRUE(waitFor([&] { return controller->text() == "[Verse]\n[C]one [G]two\n[Chorus]\n[D]three [F]four"; }))
        << controller->text().toStdString();
}

TEST_F(LyricsChordEditorTest, ChordAtTheCaretLandsBeforeTheWordAndKeepsTheCaret)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("hello world"));
    auto* field = window.findChild<LyricsField*>();
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    // The caret stands in the middle of a word, so the chord has to be placed at 0, the word's
    // start, and not at 3.
    cursor.setPosition(3); // inside "hello"
    field->setTextCursor(cursor);
    settle();
    writes->clear();
    click(QStringLiteral("lyricsEditor.chord"));
    click(QStringLiteral("chordPicker.root.7")); // G
    click(QStringLiteral("chordPicker.use"));
    ASSERT_TRUE(waitFor([&] { return controller->text() == "[G]hello world"; })) << controller->text().toStdString();
    settle();
    // The caret is expected at 9, the start of "world": three characters of "[G]" and six of
    // "hello ". It does not stay between the letters where it stood.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(9));
    EXPECT_EQ(field->textCursor().position(), 9);
    // The chord and the new caret reach the controller as one change, so a listener does not see
    // one without the other.
    EXPECT_EQ(writes->count(), 1);
    // The picker took the focus while it was open; it has to come back so that typing can go on.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(RecentChords::instance().chords(), QStringList{"G"});

    // Holding a word without a chord in the sheet gives it one.
    ChordSheet* sheet = editor->chordSheet();
    ASSERT_NE(sheet, nullptr);
    // wordRect() takes a position in the text, not a word number. In "[G]hello world" the word
    // "world" starts at 9.
    const QPoint world = sheet->wordRect(9).center();
    QTest::mousePress(sheet, Qt::LeftButton, {}, world);
    // The hold is timed by the manual clock, so it has to be advanced between press and release;
    // real waiting would not trigger it.
    clock.advance(500);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, world);
    settle();
    click(QStringLiteral("chordPicker.root.9")); // A
    click(QStringLiteral("chordPicker.type.min"));
    click(QStringLiteral("chordPicker.use"));
    EXPECT_TRUE(waitFor([&] { return controller->text() == "[G]hello [Am]world"; })) << controller->text().toStdString();

    // A dismissed picker changes nothing.
    const TextValue before = controller->value();
    click(QStringLiteral("lyricsEditor.chord"));
    navigator->maybePop();
    settle();
    EXPECT_EQ(controller->value(), before);
}

TEST_F(LyricsChordEditorTest, SectionSheetInsertsTheChosenHeader)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("la la"));
    // The caret is put behind the last letter, so the header is inserted from the end of a line
    // that already has words.
    controller->setValue(controller->text(), TextSelection::collapsed(5));
    editor->pickSection();
    settle();
    ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("sectionSheet.Chorus")), nullptr);
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("sectionSheet.Chorus")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->text().contains(QStringLiteral("[Chorus]"))) << controller->text().toStdString();
}

TEST_F(LyricsChordEditorTest, PastedSheetIsOfferedOnceAndConverts)
{
    // Chord lines stand above the words they belong to, the layout that the banner offers to
    // convert into bracketed chords inside the lines.
    const QString sheetText = QStringLiteral("Key: G\nG        C\nHello my old friend\nD        G\nSing it again\n");
    makeEditor(QString());
    controller->setText(sheetText);
    settle();
    ASSERT_NE(snackBars->currentBanner().isClosed(), true);
    click(QStringLiteral("lyricsEditor.bannerNotNow"));
    EXPECT_TRUE(snackBars->currentBanner().isClosed());
    // The text changes but remains a chord sheet, so the earlier refusal still holds and no banner
    // may return.
    controller->setText(sheetText + QStringLiteral("more\n"));
    settle();
    EXPECT_TRUE(snackBars->currentBanner().isClosed()) << "\"Not now\" holds while it still looks like a sheet";

    // Plain words end the refusal. The very same sheet set afterwards counts as a new one and is
    // offered again.
    controller->setText(QStringLiteral("just words"));
    settle();
    controller->setText(sheetText);
    settle();
    ASSERT_FALSE(snackBars->currentBanner().isClosed()) << "offered again after it stopped looking like one";
    click(QStringLiteral("lyricsEditor.bannerConvert"));
    EXPECT_TRUE(controller->text().contains(QStringLiteral("[G]"))) << controller->text().toStdString();
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(controller->text().size()));
    // The message starts with the number of chords, which this test leaves open; just its ending
    // and the key are checked.
    EXPECT_TRUE(snackBars->current().text().endsWith(QStringLiteral(" chords converted · key G")))
        << snackBars->current().text().toStdString();
}

TEST_F(LyricsChordEditorTest, TextRoundTripsThroughTheBoxUntouched)
{
    // Holds characters that QTextDocument::toPlainText() would alter: it turns a no-break space
    // into a space and a line separator into a line break. The tab and the emoji, two UTF-16 units
    // long, must survive as well.
    const QString kept = QStringLiteral("a\u00A0b\u2028c\td 🎸 [Am]x");
    makeEditor(kept);
    auto* field = window.findChild<LyricsField*>();
    EXPECT_EQ(field->rawText(), kept);
    EXPECT_EQ(controller->text(), kept);
    EXPECT_EQ(writes->count(), 0) << "showing the text writes nothing back";

    // Both "\r\n" and a lone "\r" become "\n". The editor writes the normalised text back to the
    // controller, which makes the second change counted below.
    controller->setText(QStringLiteral("one\r\ntwo\rthree"));
    settle();
    EXPECT_EQ(controller->text(), "one\ntwo\nthree");
    EXPECT_EQ(writes->count(), 2) << "the host's write, then the normalised text once";

    field->setFocus();
    field->moveCursor(QTextCursor::End);
    settle();
    // Moving the caret may itself reach the controller, so the count starts again just before the
    // keystroke.
    writes->clear();
    QTest::keyClicks(field, QStringLiteral("!"));
    EXPECT_EQ(controller->text(), "one\ntwo\nthree!");
    EXPECT_EQ(writes->count(), 1) << "one keystroke, one write";
}

// The box says where the caret went before it says what the text became; the controller must
// still hear one keystroke as one change, its text and caret together.
TEST_F(LyricsChordEditorTest, AKeystrokeMidTextIsOneWriteOfItsTextAndCaret)
{
    struct Case {
        const char* what;
        Qt::Key key;
        QString typed;
        QString expected;
        qsizetype caret;
    };
    // The first line is 17 characters long: 9 for "salt and ", 4 for "[Am]" and 4 for "rope". A
    // letter therefore leaves the caret at 18, a backspace at 16, and a line break at 18, the
    // start of the new empty line.
    const Case cases[] = {
        {"a letter at a line's end", Qt::Key_S, "s", "salt and [Am]ropes\nferry [G]home", 18},
        {"a backspace at a line's end", Qt::Key_Backspace, {}, "salt and [Am]rop\nferry [G]home", 16},
        {"a line break", Qt::Key_Return, "\r", "salt and [Am]rope\n\nferry [G]home", 18},
    };
    for (const Case& c : cases) {
        LyricsChordEditor* editor = makeEditor(QStringLiteral("salt and [Am]rope\nferry [G]home"));
        LyricsField* field = editor->field();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        settle();
        writes->clear();
        // Every write as the editor's listeners see it.
        QList<std::pair<QString, TextSelection>> seen;
        // The text and caret are read inside the signal, so a half-finished change would be
        // recorded as it was at that moment. With the field as context the connection ends when
        // the editor is deleted, before seen goes out of scope.
        QObject::connect(controller.get(), &ChordHighlightController::changed, field,
                         [&] { seen.append({controller->text(), controller->selection()}); });
        // Built by hand so that the key and its text are both set, including "\r" for Return, and
        // delivered directly to the field.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.typed);
        QApplication::sendEvent(field, &press);
        settle();
        ASSERT_EQ(seen.size(), 1) << c.what;
        EXPECT_EQ(seen[0].first, c.expected) << c.what;
        EXPECT_EQ(seen[0].second, TextSelection::collapsed(c.caret)) << c.what;
        delete editor;
    }
}

TEST_F(LyricsChordEditorTest, EveryKindOfEditReachesTheControllerAsTheBoxHoldsIt)
{
    makeEditor(QStringLiteral("[Verse 1]\nsalt on the [Am]window\nharbour\u00A0night 🎸\n").repeated(6));
    auto* field = window.findChild<LyricsField*>();
    field->setFocus();
    // toRawText() separates paragraphs with U+2029, which is turned into "\n" to match the
    // controller. A line separator, U+2028, stays as it is because it is a character within a
    // line.
    const auto boxText = [field] {
        return field->document()->toRawText().replace(QChar(QChar::ParagraphSeparator), u'\n');
    };
    // The list mixes plain letters, several lines, a chord, a line separator, an emoji, a block of
    // 80 lines and an empty paste, which over a selection can only remove text or leave it.
    const QStringList pastes{"x", "two\nlines", "[G]", "\u2028", "🎸", QStringLiteral("long\n").repeated(80), ""};
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing step
    // number points to the same edits on the next run.
    std::mt19937 rng(26);
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor = field->textCursor();
        // characterCount() includes the separator that ends the document, so the last place for a
        // caret is one less. The modulus below is length + 1 so that this place can be drawn too.
        const int length = field->document()->characterCount() - 1;
        cursor.setPosition(int(rng() % std::uint32_t(length + 1)));
        // About one step in three selects up to 29 characters ahead, cut off at the end of the
        // text, so that edits also replace and delete ranges.
        if (rng() % 3 == 0)
            cursor.setPosition(std::min(length, cursor.position() + int(rng() % 30)), QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
        switch (rng() % 7) {
        case 0: QTest::keyClick(field, Qt::Key_Backspace); break;
        case 1: QTest::keyClick(field, Qt::Key_Delete); break;
        case 2: QTest::keyClick(field, Qt::Key_Return); break;
        case 3: field->insertPlainText(pastes[qsizetype(rng() % std::uint32_t(pastes.size()))]); break;
        case 4: field->undo(); break;
        case 5: field->redo(); break;
        default: QTest::keyClicks(field, QStringLiteral("la ")); break;
        }
        // There is no settle() before the check: the controller must match as soon as the edit
        // returns, not after the event loop has run.
        ASSERT_EQ(controller->text(), boxText()) << "step " << step;
        ASSERT_EQ(field->rawText(), boxText()) << "step " << step;
    }
}

TEST_F(LyricsChordEditorTest, ALongLyricInAScrolledPageShowsAndTakesEachLineWhereItStands)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("line %1 of salt and rope").arg(i);
    // Built without makeEditor(), because here the editor has to sit inside a scrolling page
    // instead of directly in the first page.
    controller = std::make_unique<ChordHighlightController>(lines.join(u'\n'));
    auto* scroll = new QScrollArea(firstPage);
    // Lets the body follow the page's width and grow with its contents, so that the page does the
    // scrolling over the full height of the lyric.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    new QVBoxLayout(body);
    auto* editor = new LyricsChordEditor(*controller, {}, LyricsEditorServices{preferences, clock, nullptr, {}, {}});
    body->layout()->addWidget(editor);
    scroll->setWidget(body);
    firstPage->layout()->addWidget(scroll);
    settle();
    LyricsField* field = editor->field();
    const QTextDocument* document = field->document();
    // One height serves for every line, which holds as long as the lines have no chords and none
    // of them wraps.
    const qreal lineHeight = document->documentLayout()->blockBoundingRect(document->firstBlock()).height();
    const int textTop = field->contentsRect().top() + int(document->documentMargin());
    // The line drawn at a height of the box, the way the box is laid out unscrolled.
    const auto lineAt = [&](int y) { return std::min(document->blockCount() - 1, int((y - textTop) / lineHeight)); };
    // The part of the box that the page shows, in the box's own coordinates. It is empty when the
    // box is scrolled out of sight altogether.
    const auto shownOfBox = [&] {
        const QRect page(field->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        return page & field->rect();
    };

    QScrollBar* pageBar = scroll->verticalScrollBar();
    for (const double at : {0.0, 0.37, 0.8, 1.0}) {
        pageBar->setValue(int(at * pageBar->maximum()));
        settle();
        const QRect shown = shownOfBox();
        ASSERT_FALSE(shown.isEmpty()) << at;
        // The box's inner viewport need not cover the full box, but it must cover the part on
        // show, or that part would neither paint nor take clicks.
        EXPECT_TRUE(field->viewport()->geometry().contains(shown & field->contentsRect())) << at;
        // The outer two heights lie one line inside the edges, so the clicks do not land on a line
        // cut off by the page.
        for (const int y : {shown.top() + int(lineHeight), shown.center().y(), shown.bottom() - int(lineHeight)}) {
            const QPoint inBox(40, y);
            // The height is chosen in the box's coordinates but the click goes to the viewport,
            // whose origin may lie elsewhere in the box, so the point has to be mapped.
            QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->mapFrom(field, inBox));
            EXPECT_EQ(field->textCursor().blockNumber(), lineAt(y)) << at << " y " << y;
        }
    }

    // Jumps far off the page with the keyboard: the page goes to the caret, drawn at its line.
    for (const auto& [key, block] : {std::pair{Qt::Key_End, 399}, std::pair{Qt::Key_Home, 0}}) {
        QTest::keyClick(field, key, Qt::ControlModifier);
        settle();
        ASSERT_EQ(field->textCursor().blockNumber(), block);
        // cursorRect() is relative to the viewport. It is moved into the box's coordinates to be
        // compared with what the page shows and with the line expected at that height.
        const QRect at(field->viewport()->mapTo(field, field->cursorRect().topLeft()), field->cursorRect().size());
        EXPECT_TRUE(shownOfBox().contains(at.center())) << block;
        EXPECT_EQ(lineAt(at.center().y()), block);
        EXPECT_TRUE(field->viewport()->geometry().contains(shownOfBox() & field->contentsRect())) << block;
    }

    // Typing new lines past the bottom of the page: the page follows the caret, which stays
    // drawn at its own line.
    pageBar->setValue(pageBar->maximum() / 3);
    settle();
    const QRect shown = shownOfBox();
    // Starts on the last fully shown line, so the very first new lines already push the caret
    // beyond the page.
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {},
                      field->viewport()->mapFrom(field, QPoint(40, shown.bottom() - int(lineHeight))));
    const int from = field->textCursor().blockNumber();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(field->textCursor().blockNumber(), from + 40);
    const QRect caret(field->viewport()->mapTo(field, field->cursorRect().topLeft()), field->cursorRect().size());
    EXPECT_TRUE(shownOfBox().contains(caret.center()));
    EXPECT_EQ(lineAt(caret.center().y()), from + 40);
    // 400 lines joined together hold 399 breaks, and each Return adds one, which shows that no key
    // was lost while the page scrolled.
    EXPECT_EQ(controller->text().count(u'\n'), 399 + 40);

    // New lines at the very end: the box grows and the page follows it on every key.
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    settle();
    for (int i = 1; i <= 30; ++i) {
        QTest::keyClick(field, Qt::Key_Return);
        // Checked after each key without settle(), and with the caret's full rectangle instead of
        // its centre, so the page may not lag behind or cut the caret off.
        const QRect end(field->viewport()->mapTo(field, field->cursorRect().topLeft()), field->cursorRect().size());
        ASSERT_TRUE(shownOfBox().contains(end)) << "line " << i;
    }
}

// A line typed alone repaints only where its text ran before and runs now: the floating rail and
// rhyme panel stand over the far end of the box.
TEST_F(LyricsChordEditorTest, AnEditRepaintsWhereTheLineRanBeforeAndRunsNow)
{
    struct Case {
        const char* name;
        QString line;
        std::vector<std::pair<Qt::Key, QString>> keys;
        bool narrow; // the text stays in the left half of the box
    };
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    const std::vector<Case> cases{
        {"a letter", "salt and [Am]rope", {{Qt::Key_S, "s"}}, true},
        {"a word taken back", "salt and [Am]rope harbour", {{Qt::Key_Backspace, {}}}, true},
        {"a chord closed", "salt and rope ", {{Qt::Key_BracketLeft, "["}, {Qt::Key_G, "G"}, {Qt::Key_BracketRight, "]"}},
         true},
        {"right to left", hebrew, {{Qt::Key_A, QStringLiteral("\u05D0")}}, true},
    };
    for (const Case& c : cases) {
        LyricsChordEditor* editor = makeEditor(c.line + QStringLiteral("\nferry home"));
        LyricsField* field = editor->field();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        // The first edit of a line repaints it whole; the ones after know where it ran.
        QTest::keyClick(field, Qt::Key_Space);
        settle();
        // A line of lyrics may be laid out as several visual lines, so their text extents are
        // united. Rounding goes outwards, so no part of a glyph falls outside the rectangle.
        const auto textRect = [&] {
            const QTextBlock block = field->document()->firstBlock();
            QRectF rect;
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                rect |= block.layout()->lineAt(i).naturalTextRect();
            return rect.toAlignedRect();
        };
        const QRect before = textRect();
        // updateRequest carries the area that the box asks to have repainted. The spy is created
        // after the preparing keys, so just the edit under test is recorded.
        QSignalSpy repaints(field, &QPlainTextEdit::updateRequest);
        QRect dirty;
        for (const auto& [key, text] : c.keys) {
            // With Ctrl held, Backspace removes a word at a time, which leaves a wide stretch of
            // old text to be cleared.
            const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backspace ? Qt::ControlModifier : Qt::NoModifier;
            QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
            QApplication::sendEvent(field, &press);
        }
        // What was repainted across the typed line, in the text's own x.
        const int lineY = field->cursorRect().center().y();
        for (const QList<QVariant>& args : repaints) {
            const QRect rect = args[0].toRect();
            // Requests that do not cross the height of the typed line are left out, so that other
            // repaints do not make the area look wider than it was.
            if (rect.top() <= lineY && rect.bottom() >= lineY)
                dirty |= rect;
        }
        const QRect after = textRect();
        // Guards the test itself: if the edit left the extent unchanged, the comparisons below
        // would prove nothing about old and new text.
        EXPECT_NE(before, after) << c.name;
        // Both extents must be covered. When a line gets shorter, covering just the new one would
        // leave the removed letters standing on screen.
        for (const QRect& text : {before, after}) {
            EXPECT_LE(dirty.left(), text.left()) << c.name;
            EXPECT_GE(dirty.right(), text.right()) << c.name;
        }
        if (c.narrow) {
            // The opposite bound: repainting the full width would satisfy the checks above, but
            // would also reach what floats over the far end.
            EXPECT_LT(dirty.right(), field->viewport()->width() / 2) << c.name;
        }
        delete editor;
    }
}

// Edits that change a line's height or reach past its line: everything drawn differently
// afterwards, where it was and where it is, is painted again.
TEST_F(LyricsChordEditorTest, AnEditThatReshapesLinesRepaintsWhatMovedOrChanged)
{
    const QString words = QStringLiteral("salt and rope on the [Am]harbour wall ").repeated(3);
    struct Case {
        const char* what;
        QString text;
        int block;    // the caret's line, at its end
        int selectUp; // characters selected back from the caret
        std::vector<std::pair<Qt::Key, QString>> keys; // an unknown key pastes its text
    };
    // At the fixed width of 520 the first case grows a line from 92 to 104 characters and the
    // second shrinks one from 100 to 88, so that each passes the wrapping point while keys are
    // sent one by one. The third turns "[F]" into "[F", which is no longer a chord.
    const Case cases[] = {
        {"a line typed until it wraps", words.left(92) + QStringLiteral("\nferry [G]home\nlast"), 0, 0,
         std::vector<std::pair<Qt::Key, QString>>(12, {Qt::Key_W, "w"})},
        {"a wrapped line taken back to one", words.left(100) + QStringLiteral("\nferry [G]home\nlast"), 0, 0,
         std::vector<std::pair<Qt::Key, QString>>(12, {Qt::Key_Backspace, {}})},
        {"a backspace over a line of chords", QStringLiteral("rope [F]\n[C]ferry [G]home\n[Am]last"), 0, 0,
         {{Qt::Key_Backspace, {}}}},
        {"two lines pasted over two", QStringLiteral("salt [Am]rope\n[F]ferry home\nlast"), 1, 20,
         {{Qt::Key_unknown, QStringLiteral("x\n[D]y")}}},
    };
    for (const Case& c : cases) {
        LyricsChordEditor* editor = makeEditor(c.text);
        editor->setFixedWidth(520);
        LyricsField* field = editor->field();
        field->setFocus();
        settle();
        QTextCursor cursor(field->document()->findBlockByNumber(c.block));
        cursor.movePosition(QTextCursor::EndOfBlock);
        // In the paste case the caret is at 27, the end of the second line, and 20 back is 7,
        // between the "A" and "m" of the first line's chord. The paste thus breaks that chord as
        // well as replacing text on two lines.
        cursor.setPosition(cursor.position() - c.selectUp, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
        settle();
        // Each line's text as drawn: its characters, formats and where its lines stand (the
        // caret's place at the line's start gives where the box draws the line).
        const auto drawn = [field] {
            std::vector<std::pair<QString, QRect>> lines;
            for (QTextBlock block = field->document()->firstBlock(); block.isValid(); block = block.next()) {
                const QTextLine first = block.layout()->lineAt(0);
                const QRect caret = field->cursorRect(QTextCursor(block));
                // The difference between where the box shows the caret and where the layout places
                // it gives the shift from layout to viewport coordinates. It is taken for each
                // line because the lines above may have changed in height.
                const QPointF box(caret.left() - first.cursorToX(0), caret.top() - first.y());
                QRectF text;
                // Each visual line is trimmed by 2 pixels on every side before being united, so
                // the check asks about the letters and not about the last pixels of the margin
                // around them.
                for (int i = 0; i < block.layout()->lineCount(); ++i)
                    text |= block.layout()->lineAt(i).naturalTextRect().adjusted(2, 2, -2, -2);
                QString formats;
                // The start and length of each format are added to the text, so a line whose
                // characters stayed the same but whose highlighting now covers a different range
                // counts as changed.
                for (const QTextLayout::FormatRange& range : block.layout()->formats())
                    formats += QStringLiteral("%1+%2 ").arg(range.start).arg(range.length);
                lines.emplace_back(block.text() + u'|' + formats, text.translated(box).toAlignedRect());
            }
            return lines;
        };
        for (const auto& [key, text] : c.keys) {
            const auto before = drawn();
            // A fresh record for each key, so a line painted for an earlier key cannot hide one
            // that was missed for this key.
            PaintedRegion paints;
            field->viewport()->installEventFilter(&paints);
            // insertPlainText() makes the paste one edit that replaces the selection, which single
            // key presses would not do.
            if (key == Qt::Key_unknown) {
                field->insertPlainText(text);
            } else {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                QApplication::sendEvent(field, &press);
            }
            // Painting is done from the event loop, so the filter must stay installed until this
            // has returned.
            settle();
            field->viewport()->removeEventFilter(&paints);
            const auto after = drawn();
            const QRect shown = field->viewport()->rect();
            // Lines are compared by number. After a line is added or removed, those below stand at
            // other numbers and places and so count as changed; the larger count includes lines
            // that exist on one side only.
            for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
                if (i < before.size() && i < after.size() && before[i] == after[i])
                    continue;
                for (const auto* lines : {&before, &after}) {
                    if (i < lines->size()) {
                        // Clipped to the viewport, since text beyond its edges is not painted and
                        // cannot be asked for.
                        EXPECT_TRUE(paints.region.contains((*lines)[i].second & shown))
                            << c.what << ": line " << i << " " << (*lines)[i].first.toStdString();
                    }
                }
            }
        }
        delete editor;
    }
}

TEST_F(LyricsChordEditorTest, DictateWithoutASpeechFacilitySaysSo)
{
    makeEditor(QStringLiteral("la"));
    click(QStringLiteral("lyricsEditor.dictate"));
    EXPECT_EQ(snackBars->current().text(),
              "Speech recognition isn’t set up on this PC. It needs an installed speech model and a working input "
              "device in the desktop's sound settings.");
    EXPECT_EQ(controller->text(), "la");
}

TEST_F(LyricsChordEditorTest, DictatingShowsTheHintAndLandsPhrasesAtTheCaret)
{
    FakeSpeechToText speech;
    // The language is offered by the fake but not yet chosen, so the button first reads "device
    // default".
    speech.setLanguages({{QStringLiteral("en-US"), QStringLiteral("English (United States)")}});
    LyricsChordEditor* first = makeEditor(QStringLiteral("la la"), {}, &speech);
    QAbstractButton* dictate = button(QStringLiteral("lyricsEditor.dictate"));
    EXPECT_FALSE(visible(QStringLiteral("lyricsEditor.dictationHint")));
    click(QStringLiteral("lyricsEditor.dictate"));
    EXPECT_EQ(dictate->text(), QStringLiteral("Listening…"));
    EXPECT_TRUE(visible(QStringLiteral("lyricsEditor.dictationHint")));
    EXPECT_EQ(button(QStringLiteral("lyricsEditor.dictationLanguage"))->text(),
              QStringLiteral("Language: device default"));
    // Clicking the button must not keep the focus, so that the user can go on typing between
    // phrases.
    EXPECT_TRUE(first->field()->hasFocus());

    controller->setValue(controller->text(), TextSelection::collapsed(5));
    writes->clear();
    speech.sayResult(QStringLiteral("hello there"), true);
    settle();
    EXPECT_EQ(controller->text(), QStringLiteral("la la hello there"));
    EXPECT_EQ(writes->count(), 1);
    // The caret moves from 5 past the added space and the 11 characters of "hello there" to 17, in
    // the box as well as in the controller.
    EXPECT_EQ(first->field()->textCursor().position(), 17);

    // The language button opens the sheet; a choice is shown and stored.
    click(QStringLiteral("lyricsEditor.dictationLanguage"));
    ASSERT_TRUE(waitFor([this] { return button(QStringLiteral("dictationSheet.en-US")) != nullptr
                                     || window.findChild<QWidget*>(QStringLiteral("dictationSheet.en-US")); }));
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("dictationSheet.en-US")), Qt::LeftButton);
    // Storing the choice takes a moment, so the name is waited for; by then the button must
    // already show it.
    ASSERT_TRUE(waitFor([this] {
        return preferences.getString(QStringLiteral("dictation.localeName")) == u"English (United States)";
    }));
    EXPECT_EQ(button(QStringLiteral("lyricsEditor.dictationLanguage"))->text(),
              QStringLiteral("Language: English (United States)"));

    // Tapping again stops.
    click(QStringLiteral("lyricsEditor.dictate"));
    EXPECT_EQ(dictate->text(), QStringLiteral("Dictate"));
    EXPECT_FALSE(visible(QStringLiteral("lyricsEditor.dictationHint")));
    delete first; // before the recogniser, which in the app outlives every editor
}

} // namespace
