// The writing rail (tiles, buttons, showing, dragging) and the rhyme panel (targets, padding,
// latest answer wins) beside the lyrics-and-chords editor.
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/lyrics/ui/editor/rhyme_panel.h"
#include "features/lyrics/ui/editor/rhyme_targets.h"
#include "features/lyrics/ui/editor/writing_rail.h"
#include "features/lyrics/ui/recent_chords.h"
#include "ui_fixture.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace {

// Chords come from the text first, the last one in it leading, then the key's quick picks, with
// four tiles at most and no chord twice. "[A]a [B]b [C]c [D]d [E]e" gives E, D, C, B, so A drops
// out; "[Am]x" in C gives Am and then C, F, G. With neither chords nor a key there are no tiles.
TEST(WritingRailTiles, LastChordsThenTheKeysQuickPicks)
{
    struct Case {
        QString text;
        QString key;
        QStringList tiles;
    };
    const Case cases[] = {
        {"", "", {}},
        {"", "G", {"G", "C", "D", "Em"}},
        {"[A]a [B]b [C]c [D]d [E]e", "", {"E", "D", "C", "B"}},
        {"[Am]x", "C", {"Am", "C", "F", "G"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WritingRail::tilesFor(c.text, c.key), c.tiles) << c.text.toStdString() << " / " << c.key.toStdString();
}

// The order of the buttons is fixed and state only adds, swaps or removes some. "done" needs an
// onDone action, "stop" shows while dictating, and "rhyme" shows when the rail is expanded or its
// panel is open. Expanding also turns "more" into "less".
TEST(WritingRailButtons, FollowDoneExpandedDictatingAndRhyme)
{
    struct Case {
        bool done, expanded, dictating, rhymeOpen;
        QStringList labels;
    };
    const Case cases[] = {
        {false, false, false, false, {"chord", "section", "more"}},
        {true, false, false, false, {"done", "chord", "section", "more"}},
        {false, false, true, false, {"chord", "section", "stop", "more"}},
        {false, false, false, true, {"chord", "section", "rhyme", "more"}},
        {false, true, false, false, {"chord", "section", "rhyme", "speak", "less"}},
    };
    for (const Case& c : cases) {
        WritingRail::Actions actions;
        // Set in every case, though "speak" is expected only in the expanded row: having the
        // action is not enough to show its button while collapsed.
        actions.onDictate = [] {};
        if (c.done)
            actions.onDone = [] {};
        WritingRail rail(actions);
        // The state takes dictating before expanded, the reverse of their order in Case, so match
        // by name when adding a row.
        rail.setState({c.dictating, c.expanded, c.rhymeOpen, {}});
        EXPECT_EQ(rail.buttonLabels(), c.labels);
    }
}

// Lines are read upwards from the one above the caret, and the caret line's own last word comes
// after them, up to four in all. With six lines, "five" to "two" fill the list and the caret
// line's "six" is left out. Chord marks are cut out, so "clo[G]se," gives "close"; section
// headings, blank lines and a lone "a" give nothing, and "Love" and "love" count once.
TEST(RhymeTargets, EndWordsOfTheLinesAboveThenTheCaretLine)
{
    struct Case {
        QString text;
        QStringList targets;
    };
    const Case cases[] = {
        {"the night is long\nwe hum the", {"long", "the"}},
        {"[Am]Drive on [G]slowly\n", {"slowly"}},
        {"[Verse 1]\n", {}},
        {"we keep rollin'!\n", {"rollin'"}},
        {"give me a\nA\n", {}},
        {"Love\nlove\n", {"love"}},
        {"", {}},
        {"one\ntwo\nthree\nfour\nfive\nsix", {"five", "four", "three", "two"}},
        {"hold me [C]clo[G]se,\n\n\nnear", {"close", "near"}},
        {"\nfar", {"far"}},
    };
    // An empty selection names no caret, so the whole text counts and its last line is taken as
    // the caret line.
    for (const Case& c : cases)
        EXPECT_EQ(rhymeTargets(c.text, {}), c.targets) << c.text.toStdString();
    // The caret cuts the text: lines below it do not count.
    EXPECT_EQ(rhymeTargets("moon\nsoon\nJune", TextSelection::collapsed(4)), QStringList{"moon"});
}

// A space is added only where a word would touch the new one. "so good" at 2 needs one before
// "song" but already has one after it, so the caret lands at 2 + 1 + 4 = 7; "long " at 5 needs
// none and ends at 9. A caret of -1 in an empty text still inserts.
TEST(InsertRhyme, PadsOnlyWhereANeighbourNeedsIt)
{
    struct Case {
        QString text;
        qsizetype caret;
        QString result;
        qsizetype after;
    };
    const Case cases[] = {
        {"long", 4, "long song", 9},
        {"long ", 5, "long song", 9},
        {"so good", 2, "so song good", 7},
        {"", -1, "song", 4},
    };
    for (const Case& c : cases) {
        ChordHighlightController controller(c.text);
        controller.setValue(c.text, TextSelection::collapsed(c.caret));
        int writes = 0;
        // Connected after setValue, so the set-up is not counted. The new text and the moved caret
        // must then reach listeners as one change, not two.
        QObject::connect(&controller, &ChordHighlightController::changed, [&] { ++writes; });
        insertRhyme(controller, QStringLiteral("song"));
        EXPECT_EQ(controller.text(), c.result);
        EXPECT_EQ(controller.selection(), TextSelection::collapsed(c.after));
        EXPECT_EQ(writes, 1);
    }
}

// Opens one gate per word; each lookup answers when its gate opens.
class Gates : public QObject
{
    Q_OBJECT
public:
    QHash<QString, QObject*> gates;
    // Made on first request, so a lookup and a call to open() can come in either order without a
    // null gate. The gates are children of this object and go with it.
    QObject* gate(const QString& word)
    {
        if (!gates.contains(word))
            gates.insert(word, new QObject(this));
        return gates.value(word);
    }
    RhymeLookup lookup()
    {
        // The word is taken by value because the coroutine's frame must keep it across the wait,
        // long after the caller's string may be gone.
        return [this](QString word) -> QCoro::Task<RhymeResult> {
            QObject* g = gate(word);
            // The signal is waited for, not the name. A lookup that starts after its gate was
            // opened would wait on, since nothing more is emitted.
            co_await qCoro(g, &QObject::objectNameChanged);
            if (word.trimmed().isEmpty())
                co_return RhymeResult();
            co_return RhymeResult({word + QStringLiteral("-perfect")}, {});
        };
    }
    // Qt emits objectNameChanged only when the name really changes, so each gate opens once and a
    // second call does nothing.
    void open(const QString& word) { gate(word)->setObjectName(QStringLiteral("open")); }
};

class RailTest : public UiTest
{
protected:
    RailTest() : preferences(dir.filePath(QStringLiteral("preferences.json")))
    {
        // The recent chords are shared by the whole process; without this, chords used in an
        // earlier test would still be there.
        RecentChords::instance().reset();
        new QVBoxLayout(firstPage);
        // Gives focus somewhere to go when a test needs it to leave the lyrics field.
        focusSink = new QLineEdit(firstPage);
        firstPage->layout()->addWidget(focusSink);
    }

    // Replaces the controller and so destroys the one before it. A test that makes a second editor
    // deletes the first beforehand, as that one was built on the old controller.
    LyricsChordEditor* makeEditor(const QString& text, RhymeLookup rhymes = {})
    {
        controller = std::make_unique<ChordHighlightController>(text);
        auto* editor = new LyricsChordEditor(*controller, {}, LyricsEditorServices{preferences, clock, nullptr, {}, rhymes},
                                             firstPage);
        firstPage->layout()->addWidget(editor);
        settle();
        return editor;
    }
    void focusLyrics(LyricsChordEditor* editor)
    {
        // A widget gets keyboard focus only in the active window, so the window is activated
        // first.
        window.activateWindow();
        editor->field()->setFocus();
        settle();
    }

    // Must stay above preferences: members are built in this order, and the constructor takes the
    // preferences path from this directory.
    QTemporaryDir dir;
    Preferences preferences;
    std::unique_ptr<ChordHighlightController> controller;
    QLineEdit* focusSink;
};

TEST_F(RailTest, ShowsWithFocusAndGoes200msAfterItLeaves)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("la"));
    EXPECT_EQ(editor->railLayer(), nullptr);
    focusLyrics(editor);
    ASSERT_NE(editor->railLayer(), nullptr);
    // No stored place: the middle of the right edge.
    RailLayer* layer = editor->railLayer();
    const QRect row = layer->row()->geometry();
    EXPECT_EQ(row.right() + 1, layer->area().right() + 1);
    EXPECT_NEAR(row.center().y(), layer->area().center().y(), 1);

    focusSink->setFocus();
    settle();
    // One millisecond short of the 200 after which the rail goes.
    clock.advance(199);
    EXPECT_NE(editor->railLayer(), nullptr);
    editor->field()->setFocus(); // back in time
    settle();
    // 199 + 50 = 249 ms since focus first left, past the first deadline. The rail is still up, so
    // coming back cancelled that countdown and did not just delay the check.
    clock.advance(50);
    EXPECT_NE(editor->railLayer(), nullptr);

    focusSink->setFocus();
    settle();
    clock.advance(200);
    EXPECT_EQ(editor->railLayer(), nullptr);

    // An open rhyme panel keeps it up.
    focusLyrics(editor);
    editor->toggleRhyme();
    // Focus leaves as before, but with the panel open even 500 ms must not take the rail away.
    focusSink->setFocus();
    settle();
    clock.advance(500);
    EXPECT_NE(editor->railLayer(), nullptr);
}

TEST_F(RailTest, DragsClampAndTheEndIsStored)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("la"));
    focusLyrics(editor);
    RailLayer* layer = editor->railLayer();
    ASSERT_NE(layer, nullptr);
    QWidget* rail = editor->writingRail()->rail();
    const QPoint start(rail->width() / 2, 3);
    QTest::mousePress(rail, Qt::LeftButton, {}, start);
    // Built by hand so that it reports the left button as held during the move, which is what
    // makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(start) + QPointF(-30, 0), rail->mapToGlobal(QPointF(start) + QPointF(-30, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rail, &move);
    // Far beyond the left and bottom edges, so the rail must stop at the corner.
    QMouseEvent far(QEvent::MouseMove, QPointF(start) + QPointF(-5000, 5000),
                    rail->mapToGlobal(QPointF(start) + QPointF(-5000, 5000)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(rail, &far);
    QTest::mouseRelease(rail, Qt::LeftButton, {}, start);
    ASSERT_TRUE(editor->railPosition());
    // The place is stored as fractions of the free room, not pixels: 0 is the left edge and 1 the
    // bottom.
    EXPECT_EQ(*editor->railPosition(), QPointF(0, 1));
    EXPECT_EQ(layer->row()->x(), layer->area().left());
    // The stored value is waited for, as it need not be there as soon as the button is released.
    ASSERT_TRUE(waitFor([&] { return preferences.getDouble(QStringLiteral("rail.fy")) == 1.0; }));
    EXPECT_EQ(preferences.getDouble(QStringLiteral("rail.fx")), 0.0);

    // The next editor shares only the preferences with this one, so a matching place must have
    // come from there.
    delete editor;
    LyricsChordEditor* next = makeEditor(QStringLiteral("la"));
    ASSERT_TRUE(next->railPosition());
    EXPECT_EQ(*next->railPosition(), QPointF(0, 1));
}

TEST_F(RailTest, TilesInsertAtTheCaretAndKeepTheRail)
{
    LyricsChordEditor* editor = makeEditor(QStringLiteral("[G]one two"));
    focusLyrics(editor);
    QTextCursor cursor = editor->field()->textCursor();
    // The brackets count: "[G]" takes 0 to 2, "one" 3 to 5 and the space 6, so 7 is just before
    // the "t".
    cursor.setPosition(7); // in "two"
    editor->field()->setTextCursor(cursor);
    settle();
    auto* tile = window.findChild<QAbstractButton*>(QStringLiteral("writingRail.tile.G"));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    // Longer than the 200 ms delay, so a rail that had lost its hold on focus through the click
    // would be gone by now.
    clock.advance(300);
    EXPECT_EQ(controller->text(), "[G]one [G]two");
    EXPECT_NE(editor->railLayer(), nullptr);
    EXPECT_EQ(RecentChords::instance().chords(), QStringList{"G"});
}

TEST_F(RailTest, RhymePanelShowsOnlyTheLatestAnswerAndInserts)
{
    Gates gates;
    LyricsChordEditor* editor = makeEditor(QStringLiteral("the night is long\nwe hum the"), gates.lookup());
    focusLyrics(editor);
    editor->toggleRhyme();
    settle();
    RhymePanel* panel = editor->rhymePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->field()->text(), "long");
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("rhymePanel.target.long")), nullptr);
    EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("rhymePanel.target.the")), nullptr);

    // Two quick edits on top of the opening word "long" leave older questions behind. The gates
    // then open newest first, so an old answer that was let in would overwrite "longer-perfect".
    panel->field()->setText(QStringLiteral("lon"));
    panel->field()->setText(QStringLiteral("longer"));
    gates.open(QStringLiteral("longer"));
    settle();
    gates.open(QStringLiteral("lon"));
    gates.open(QStringLiteral("long"));
    settle();
    EXPECT_EQ(panel->result().perfect(), QStringList{"longer-perfect"});

    // "the night is long" is 17 characters, so the caret sits just before the line break. The
    // insert needs a space before the word but none after it.
    controller->setValue(controller->text(), TextSelection::collapsed(17)); // after "long"
    auto* word = window.findChild<QWidget*>(QStringLiteral("rhymePanel.word.longer-perfect"));
    ASSERT_NE(word, nullptr);
    QTest::mouseClick(word, Qt::LeftButton);
    settle();
    EXPECT_EQ(controller->text(), "the night is long longer-perfect\nwe hum the");
    EXPECT_EQ(editor->rhymePanel(), nullptr);
}

TEST_F(RailTest, TargetChipsFollowTheTypedLine)
{
    Gates gates;
    LyricsChordEditor* editor = makeEditor(QStringLiteral("moon\nsoon\nwe"), gates.lookup());
    focusLyrics(editor);
    QTextCursor cursor = editor->field()->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor->field()->setTextCursor(cursor);
    editor->toggleRhyme();
    settle();
    // Reads the words back from the object names; 18 is the length of "rhymePanel.target.".
    // Sorted, because the order of child widgets need not be the order on screen.
    const auto chipNames = [&] {
        QStringList names;
        for (QWidget* chip : window.findChildren<QWidget*>(QRegularExpression("^rhymePanel\\.target\\.")))
            names.append(chip->objectName().mid(18));
        names.sort();
        return names;
    };
    EXPECT_EQ(chipNames(), (QStringList{"moon", "soon", "we"}));

    // The key goes straight to the field. The caret line's "we" becomes "wet", and its chip must
    // follow without the panel being opened again.
    QTest::keyClick(editor->field(), Qt::Key_T);
    settle();
    EXPECT_EQ(chipNames(), (QStringList{"moon", "soon", "wet"}));
    auto* wet = window.findChild<QWidget*>(QStringLiteral("rhymePanel.target.wet"));
    ASSERT_NE(wet, nullptr);
    // The relabelled chip took the room its longer word needs.
    EXPECT_EQ(wet->size(), wet->sizeHint());
    QTest::mouseClick(wet, Qt::LeftButton);
    EXPECT_EQ(editor->rhymePanel()->field()->text(), "wet");

    // Removes all of "wet". The caret line is then empty and loses its chip, while those of the
    // lines above stay.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(editor->field(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(controller->text(), "moon\nsoon\n");
    EXPECT_EQ(chipNames(), (QStringList{"moon", "soon"}));
}

TEST_F(RailTest, AnEmptyContextAsksForAWord)
{
    Gates gates;
    LyricsChordEditor* editor = makeEditor(QString(), gates.lookup());
    focusLyrics(editor);
    editor->toggleRhyme();
    // A lookup for the empty word would wait at a gate like the rest; once open, it answers with
    // an empty result.
    gates.open(QString());
    settle();
    auto* note = window.findChild<QLabel*>(QStringLiteral("rhymePanel.empty"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Type a word to rhyme.");
}

} // namespace

#include "rail_and_rhymes_test.moc"
