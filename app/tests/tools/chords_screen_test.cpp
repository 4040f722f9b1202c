/*
 * Drives the chords page through its named widgets and checks what it shows, plays and answers.
 * The dictionary tests cover the starting root and instrument, the type row, the diagrams and the
 * sound; the identify tests go from tapped frets or keys to a chord name. Page and player are
 * real, while playback ends in a fake engine that records the name of what it is given. Helpers
 * settle the event loop after a click, so the next check sees the updated page.
 */
#include "tools_fixture.h"

#include "core/assets.h"
#include "kit/furniture/elided_label.h"
#include "core/soundfont/soundfont_engine.h"
#include "services/tone/tone_player.h"
#include "kit/ui/button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "features/chords/screens/chord_position_card.h"
#include "features/chords/screens/chord_dictionary_tab.h"
#include "features/chords/screens/chord_identify_tab.h"
#include "features/chords/screens/chords_screen.h"
#include "models/user_profile.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTest>

namespace {

// A dataset whose only chord has no positions and a type the formula table does not know.
class BareShapes final : public ChordShapeDataset
{
public:
    std::vector<std::string> roots(Instrument) const override { return {"C", "D"}; }
    // C has an ordinary type and a slash chord, which the type row must leave out. D has no
    // chords, which gives the empty row.
    std::vector<ChordShapes> chords(Instrument, std::string_view root) const override
    {
        if (root == "C")
            return {ChordShapes{"mystery", {}}, ChordShapes{"/E", {}}};
        return {};
    }
    std::vector<DiagramPosition> positions(Instrument, std::string_view, std::string_view) const override { return {}; }
};

class ChordsScreenTest : public ToolsTest
{
protected:
    static SoundFontEngine& bank()
    {
        // Built on first use and shared by the tests that follow, so the sound font is loaded
        // once.
        static SoundFontEngine engine(assetPath(QString::fromLatin1(kSoundFontAsset)));
        return engine;
    }
    ChordsScreen* open(bool pick, const QString& songKey, const QString& instrument = QStringLiteral("guitar"))
    {
        UserProfile profile;
        profile.defaultInstrument = instrument;
        auto* screen = new ChordsScreen(scope, profile, std::make_unique<TonePlayer>(ToneVoice::guitar, engine, bank()),
            pick, songKey);
        pushPage(screen, QStringLiteral("chords"));
        return screen;
    }
    // Finds a descendant by object name and puts that name in the failure message on a miss, since
    // a bare null would not tell which widget was absent.
    template<class T = QAbstractButton>
    T* part(QWidget* root, const QString& name)
    {
        T* found = root->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QString text(QWidget* root, const QString& name) { return part<QLabel>(root, name)->text(); }
    void click(QWidget* root, const QString& name)
    {
        QTest::mouseClick(part(root, name), Qt::LeftButton);
        settle();
    }

    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
};

TEST_F(ChordsScreenTest, PickModeOpensOnTheSongKeyAndAnswersTheChord)
{
    PageOutcome outcome;
    UserProfile profile;
    // Built by hand instead of through the open helper because the answer has to be recorded when
    // the page closes.
    auto* screen = new ChordsScreen(scope, profile, std::make_unique<TonePlayer>(ToneVoice::guitar, engine, bank()),
        true, QStringLiteral("F#m"));
    QCoro::Task<> waiting = pushAndRecord(navigator, screen, QStringLiteral("chords"), outcome);
    settle();
    ChordDictionaryTab* tab = screen->dictionary();
    // The root comes from the song key, but its minor quality is not taken over: F#m opens on F#
    // major.
    EXPECT_EQ(tab->root(), QStringLiteral("F#"));
    EXPECT_EQ(part<Button>(tab, QStringLiteral("chords.use"))->text(), QStringLiteral("Use F#"));
    click(tab, QStringLiteral("chords.type.minor"));
    EXPECT_EQ(part<Button>(tab, QStringLiteral("chords.use"))->text(), QStringLiteral("Use F#m"));
    // Going back to major must drop the suffix again, so the answer is F# and not F#m.
    click(tab, QStringLiteral("chords.type.major"));
    click(tab, QStringLiteral("chords.use"));
    await(std::move(waiting));
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.result.toString(), QStringLiteral("F#"));
}

TEST_F(ChordsScreenTest, UnreadableSongKeysKeepRootC)
{
    // A key has to be readable as a whole: "A minor" does not count as A, and a lone "m" has no
    // root. The button for using a chord is absent outside pick mode.
    for (const QString& key : {QString(), QStringLiteral("H"), QStringLiteral("A minor"), QStringLiteral("m")}) {
        ChordsScreen* screen = open(false, key);
        EXPECT_EQ(screen->dictionary()->root(), QStringLiteral("C")) << key.toStdString();
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("chords.use")), nullptr);
        navigator->pop();
        settle();
    }
}

TEST_F(ChordsScreenTest, ProfileInstrumentAndComputedShapes)
{
    ChordsScreen* banjo = open(false, {}, QStringLiteral("banjo"));
    EXPECT_EQ(banjo->dictionary()->instrument(), Instrument::banjo);
    // The note marks a computed shape. The guitar below has several positions of its own and must
    // not show it.
    EXPECT_EQ(text(banjo, QStringLiteral("chords.note")), QStringLiteral("Suggested shape — shows where the chord tones sit."));
    EXPECT_EQ(text(banjo, QStringLiteral("chords.instrumentLabel")), QStringLiteral("BANJO"));
    navigator->pop();
    settle();

    // An instrument name the page does not know falls back to guitar.
    ChordsScreen* other = open(false, {}, QStringLiteral("kazoo"));
    EXPECT_EQ(other->dictionary()->instrument(), Instrument::guitar);
    EXPECT_GT(other->findChildren<ChordPositionCard*>().size(), 1);
    EXPECT_EQ(other->findChild<QWidget*>(QStringLiteral("chords.note")), nullptr);
    // A card enlarges in a dialog named after the chord and its position.
    QTest::mouseClick(other->findChildren<ChordPositionCard*>().first(), Qt::LeftButton);
    settle();
    // Searched from the window because the enlarged diagram opens in a dialog, not inside the
    // page. A click on the dialog itself closes it, and after settling its widgets must be gone.
    auto* zoomTitle = window.findChild<QLabel*>(QStringLiteral("chords.zoom.title"));
    ASSERT_NE(zoomTitle, nullptr);
    EXPECT_EQ(zoomTitle->text(), QStringLiteral("C  ·  Open / position 1"));
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("chords.zoom")), Qt::LeftButton);
    settle();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("chords.zoom.title")), nullptr);
    click(other, QStringLiteral("chords.instrument.mandolin"));
    const QList<ChordPositionCard*> cards = other->findChildren<ChordPositionCard*>();
    // The mandolin gets a single card, and changing the instrument keeps the chosen root.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->label(), QStringLiteral("Open / position 1"));
    EXPECT_EQ(other->dictionary()->root(), QStringLiteral("C"));
}

TEST_F(ChordsScreenTest, TypeRowHasNoSlashChordsAndMajorReadsMaj)
{
    ChordsScreen* screen = open(false, {});
    QStringList types;
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
        if (b->objectName().startsWith(QStringLiteral("chords.type.")))
            types << b->objectName().mid(12);
    EXPECT_EQ(types.size(), 42);
    for (const QString& t : types)
        EXPECT_FALSE(t.contains(QLatin1Char('/'))) << t.toStdString();
    EXPECT_EQ(part(screen, QStringLiteral("chords.type.major"))->text(), QStringLiteral("maj"));
    EXPECT_EQ(part(screen, QStringLiteral("chords.type.minor"))->text(), QStringLiteral("min"));
}

TEST_F(ChordsScreenTest, PianoShowsAVoicingAndUnknownDiagramsSayNoDiagram)
{
    ChordsScreen* screen = open(false, {}, QStringLiteral("piano"));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("pianoChord")), nullptr);
    EXPECT_TRUE(text(screen, QStringLiteral("chords.pianoNote")).startsWith(QStringLiteral("Left hand plays")));
    navigator->pop();
    settle();

    // Declared before the page that is built on it, and kept for the rest of the test.
    BareShapes shapes;
    auto* bare = new ChordsScreen(scope, UserProfile{}, nullptr, false, {}, shapes);
    pushPage(bare);
    // The dataset lists two types for C; the slash chord is filtered out and the remaining one is
    // selected.
    EXPECT_EQ(bare->dictionary()->suffixes(), QStringList{QStringLiteral("mystery")});
    EXPECT_EQ(bare->dictionary()->suffix(), QStringLiteral("mystery"));
    EXPECT_EQ(text(bare, QStringLiteral("chords.noDiagram")), QStringLiteral("No diagram for this chord."));
    // A root without chords keeps the type and leaves the type row empty.
    click(bare, QStringLiteral("chords.root.D"));
    EXPECT_TRUE(bare->dictionary()->suffixes().isEmpty());
    EXPECT_EQ(bare->dictionary()->suffix(), QStringLiteral("mystery"));
    EXPECT_EQ(text(bare, QStringLiteral("chords.noDiagram")), QStringLiteral("No diagram for this chord."));
}

TEST_F(ChordsScreenTest, PlaySoundsTheChordInTheInstrumentsVoice)
{
    ChordsScreen* screen = open(false, {});
    // The names hold voice and MIDI notes. C major starts at 48 for guitar and piano, an octave
    // below the 60 of the others, and adds 4 and 7 semitones: 48, 52, 55.
    const QList<std::pair<QString, std::string>> cases{
        {"guitar", "sf_guitar_48_52_55"},
        {"piano", "sf_piano_48_52_55"},
        {"ukulele", "sf_ukulele_60_64_67"},
        {"mandolin", "sf_mandolin_60_64_67"},
        {"banjo", "sf_banjo_60_64_67"},
    };
    for (const auto& [instrument, key] : cases) {
        click(screen, QStringLiteral("chords.instrument.") + instrument);
        // Counted before the click, so a load that arrives while the click settles is not missed.
        // The loop then waits up to 20 s of real time for rendering.
        const std::size_t before = engine->loads().size();
        click(screen, QStringLiteral("chords.play"));
        QElapsedTimer t;
        t.start();
        while (engine->loads().size() == before && t.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Ends the test if nothing was loaded, before the last entry is read.
        ASSERT_GT(engine->loads().size(), before) << instrument.toStdString();
        EXPECT_EQ(engine->loads().back().name, key);
    }
}

class IdentifyTest : public ChordsScreenTest
{
protected:
    ChordIdentifyTab* openIdentify(bool pick)
    {
        ChordsScreen* screen = open(pick, {});
        // Index 1 is the identify tab; settling lets it appear before the widgets in it are
        // clicked.
        screen->tabs()->setCurrentIndex(1);
        settle();
        return screen->identify();
    }
    QString headline(ChordIdentifyTab* tab) { return text(tab, QStringLiteral("identify.headline")); }
    QString line(ChordIdentifyTab* tab) { return text(tab, QStringLiteral("identify.line")); }
};

TEST_F(IdentifyTest, GuitarShapeNamesTheChord)
{
    ChordIdentifyTab* tab = openIdentify(false);
    EXPECT_EQ(headline(tab), QStringLiteral("—"));
    EXPECT_EQ(line(tab), QStringLiteral("Build a shape above"));
    EXPECT_FALSE(part(tab, QStringLiteral("identify.reset"))->isEnabled());
    // The names read string, then fret, with the low E as string 0. On standard tuning this gives
    // C, E, G, C and E, and the untouched low string stays silent.
    for (const char* fret : {"identify.fret.1.3", "identify.fret.2.2", "identify.fret.3.0", "identify.fret.4.1",
             "identify.fret.5.0"})
        click(tab, QString::fromLatin1(fret));
    EXPECT_EQ(headline(tab), QStringLiteral("C"));
    EXPECT_EQ(line(tab), QStringLiteral("Exact match"));
    EXPECT_TRUE(part(tab, QStringLiteral("identify.reset"))->isEnabled());
    // Outside pick mode the button does not exist at all; in pick mode it exists and is hidden
    // until there is a chord to use.
    EXPECT_EQ(tab->findChild<QWidget*>(QStringLiteral("identify.use")), nullptr);
    // Tapping the selected fret again silences the string; × on a silent string changes nothing.
    click(tab, QStringLiteral("identify.fret.1.3"));
    // -1 stands for a silent string, as 0 is already the open one.
    EXPECT_EQ(tab->frets()[1], -1);
    click(tab, QStringLiteral("identify.fret.1.x"));
    EXPECT_EQ(tab->frets()[1], -1);
}

TEST_F(IdentifyTest, FretWindowBoundsAndFretsOutsideIt)
{
    ChordIdentifyTab* tab = openIdentify(false);
    EXPECT_EQ(text(tab, QStringLiteral("identify.window")), QStringLiteral("Frets 1–4"));
    EXPECT_FALSE(part(tab, QStringLiteral("identify.windowDown"))->isEnabled());
    // Four steps move the window from frets 1–4 to 5–8, which brings fret 7 within reach.
    for (int i = 0; i < 4; ++i)
        click(tab, QStringLiteral("identify.windowUp"));
    click(tab, QStringLiteral("identify.fret.2.7"));
    EXPECT_EQ(text(tab, QStringLiteral("identify.note.2")), QStringLiteral("A"));
    for (int i = 0; i < 4; ++i)
        click(tab, QStringLiteral("identify.windowDown"));
    // Moving the window keeps the note. Once its fret is out of view, the label puts the fret
    // number in front: 7 semitones above the open D is A. One note alone names no chord.
    EXPECT_EQ(text(tab, QStringLiteral("identify.note.2")), QStringLiteral("7 A"));
    EXPECT_EQ(tab->frets()[2], 7);
    EXPECT_EQ(headline(tab), QStringLiteral("Unknown chord"));
    // Calls the method directly, since a disabled button would swallow the clicks and hide whether
    // the method keeps its own limit. 14 steps reach the last window, 15–18; the other 6 must
    // change nothing.
    for (int i = 0; i < 20; ++i)
        tab->moveWindow(1);
    EXPECT_EQ(text(tab, QStringLiteral("identify.window")), QStringLiteral("Frets 15–18"));
    EXPECT_FALSE(part(tab, QStringLiteral("identify.windowUp"))->isEnabled());
}

TEST_F(IdentifyTest, PianoKeysModesAndReset)
{
    ChordIdentifyTab* tab = openIdentify(true);
    click(tab, QStringLiteral("identify.fret.1.3"));
    click(tab, QStringLiteral("identify.mode.1"));
    EXPECT_EQ(tab->mode(), ChordIdentifyTab::Mode::piano);
    // The modes keep separate selections, so the C tapped on the guitar does not count on the
    // piano.
    EXPECT_EQ(headline(tab), QStringLiteral("—"));
    click(tab, QStringLiteral("identify.key.0"));
    EXPECT_EQ(headline(tab), QStringLiteral("Unknown chord"));
    // A single key has no chord name, so there is nothing to use yet and the button stays hidden.
    EXPECT_FALSE(part(tab, QStringLiteral("identify.use"))->isVisible());
    for (int pc : {4, 7, 9})
        click(tab, QStringLiteral("identify.key.%1").arg(pc));
    // C, E, G and A have two names. The one rooted on the lowest key, C6, becomes the headline,
    // and the other is offered as Am7 over C.
    EXPECT_EQ(headline(tab), QStringLiteral("C6"));
    EXPECT_EQ(line(tab), QStringLiteral("or: Am7/C"));
    EXPECT_TRUE(part(tab, QStringLiteral("identify.use"))->isVisible());
    click(tab, QStringLiteral("identify.reset"));
    EXPECT_TRUE(tab->notes().empty());
    // Reset clears the mode on show. The guitar shape survives, and its note is back when the mode
    // changes.
    EXPECT_EQ(tab->frets()[1], 3);
    click(tab, QStringLiteral("identify.mode.0"));
    EXPECT_EQ(text(tab, QStringLiteral("identify.note.1")), QStringLiteral("C"));
}

TEST_F(IdentifyTest, MicrophoneSaysAudioRecognitionIsComingSoon)
{
    ChordIdentifyTab* tab = openIdentify(false);
    click(tab, QStringLiteral("identify.mic"));
    QWidget* bar = SnackBarHost::of(tab)->currentBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("snackBar.text"))->text(),
        QStringLiteral("Listening… audio chord recognition is coming soon."));
    // The message is timed by the test clock, so 2 s pass at once; by then it must have closed by
    // itself.
    clock.advance(2000);
    settle();
    EXPECT_TRUE(SnackBarHost::of(tab)->current().isClosed());
}

} // namespace
