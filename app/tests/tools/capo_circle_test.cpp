/*
 * Tests the capo calculator and the circle of fifths, first through their static functions and
 * then through clicks on live pages. The capo tests go from song key to target key to the fret
 * handed back to the caller. The circle tests go from a tap to a wheel position, then to the
 * labels, the haptic tick and the chord loaded into a fake playback engine. Sound is rendered from
 * the real sound font, so those checks wait in real time, while the long press runs on the test
 * clock.
 */
#include "tools_fixture.h"

#include "core/assets.h"
#include "core/soundfont/soundfont_engine.h"
#include "features/tools/screens/capo_calculator_screen.h"
#include "features/tools/screens/circle_of_fifths_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "platform/fakes/fake_haptics.h"
#include "platform/haptics.h"
#include "platform/playback/fake_playback_engine.h"
#include "services/tone/tone_player.h"
#include "support/await.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

using CapoTest = ToolsTest;

TEST_F(CapoTest, OptionsByFret)
{
    using O = CapoOption;
    // A fret is the distance in semitones from the shape's key up to the target, modulo 12, and
    // the list is sorted by it. For C the A shape gives 0 - 9 + 12 = 3 and the G shape 0 - 7 + 12
    // = 5.
    EXPECT_EQ(CapoCalculatorScreen::optionsFor(QStringLiteral("C")),
        (QList<O>{{0, "C"}, {3, "A"}, {5, "G"}, {8, "E"}, {10, "D"}}));
    EXPECT_EQ(CapoCalculatorScreen::optionsFor(QStringLiteral("E")),
        (QList<O>{{0, "E"}, {2, "D"}, {4, "C"}, {7, "A"}, {9, "G"}}));
    // Title and chords are joined with a bar so that one string covers both. The neck warning is
    // absent at fret 5 and present at 8 and 10.
    const QList<std::pair<O, QString>> lines{
        {{0, "C"}, "No capo — play C shapes|C · F · G · Am"},
        {{3, "A"}, "Capo 3 · A shapes|A · D · E · F#m"},
        {{5, "G"}, "Capo 5 · G shapes|G · C · D · Em"},
        {{8, "E"}, "Capo 8 · E shapes|E · A · B · C#m · high on the neck"},
        {{10, "D"}, "Capo 10 · D shapes|D · G · A · Bm · high on the neck"},
    };
    for (const auto& [option, line] : lines)
        EXPECT_EQ(CapoCalculatorScreen::optionTitle(option) + QLatin1Char('|') + CapoCalculatorScreen::optionChords(option),
            line);
}

TEST_F(CapoTest, SongKeyChoosesTheTargetAndPickAnswersTheFret)
{
    // A minor key leads to its relative major, so F#m gives A. Sharps turn into the spelling the
    // page uses, C# into Db and E# into F, and a key without a readable root falls back to C.
    const QList<std::pair<QString, QString>> keys{{"Am", "C"}, {"F#m", "A"}, {"Bbm", "Db"}, {"C#", "Db"}, {"E#", "F"},
        {"m", "C"}, {"", "C"}, {"Hm", "C"}};
    for (const auto& [key, target] : keys) {
        CapoCalculatorScreen screen(*scope.tools, false, key);
        EXPECT_EQ(screen.target(), target) << key.toStdString();
    }
    auto* screen = new CapoCalculatorScreen(*scope.tools, true, QStringLiteral("Am"));
    PageOutcome outcome;
    // The task stays pending while the page is open. The clicks come first, and the outcome is
    // read after the await below, once the page has answered.
    QCoro::Task<> waiting = pushAndRecord(navigator, screen, QStringLiteral("capo"), outcome);
    settle();
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("capo.note"))->text(),
        QStringLiteral("The chord names in your sheet stay the shape names — the capo makes them sound in C."));
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("capo.key.E")), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->target(), QStringLiteral("E"));
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("capo.option.0")), Qt::LeftButton);
    await(std::move(waiting));
    // Fret 0 is a real answer and must arrive as the number 0, not as an empty result.
    EXPECT_EQ(outcome.result, QVariant(0));
}

TEST_F(CapoTest, OutsidePickModeOptionsDoNothing)
{
    auto* screen = new CapoCalculatorScreen(*scope.tools, false, {});
    pushPage(screen);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("capo.hint")), nullptr);
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("capo.option.3")), Qt::LeftButton);
    settle();
    // Two pages deep means the tap did not close the calculator.
    EXPECT_EQ(navigator->depth(), 2);
}

class CircleTest : public ToolsTest
{
protected:
    // The fake is a member with an initializer, so it exists by the time this body installs it.
    // The destructor uninstalls it again, so later tests do not tick into this one's recorder.
    CircleTest() { Haptics::install(haptics); }
    ~CircleTest() override { Haptics::install(nullptr); }
    static SoundFontEngine& bank()
    {
        // Built on first use and kept for the rest of the run, so the tests share one loaded sound
        // font.
        static SoundFontEngine engine(assetPath(QString::fromLatin1(kSoundFontAsset)));
        return engine;
    }
    CircleOfFifthsScreen* open()
    {
        auto* screen =
            new CircleOfFifthsScreen(*scope.tools, std::make_unique<TonePlayer>(ToneVoice::piano, engine, bank()));
        pushPage(screen);
        return screen;
    }
    // Waits for one more load than there were at the call, so call it right after the click,
    // before other code runs the event loop; a load already recorded would not count. The limit of
    // 20 s is real time. On a timeout the empty name makes the comparison fail instead of hanging
    // the run.
    std::string nextLoad()
    {
        const std::size_t before = engine->loads().size();
        QElapsedTimer t;
        t.start();
        while (engine->loads().size() == before && t.elapsed() < 20'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return engine->loads().size() > before ? engine->loads().back().name : std::string();
    }
    static QString text(QWidget* root, const char* name) { return root->findChild<QLabel*>(QLatin1String(name))->text(); }

    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
};

TEST_F(CircleTest, Signatures)
{
    // Positions run clockwise from C at 0. Up to 6 the position is the number of sharps; from 7 on
    // the flats are 12 minus the position, so 7 has 5 and 11 has 1.
    const QList<std::pair<int, QString>> cases{{0, "No sharps or flats"}, {1, "1 sharp: F#"},
        {6, "6 sharps: F# C# G# D# A# E#"}, {7, "5 flats: Bb Eb Ab Db Gb"}, {11, "1 flat: Bb"}};
    for (const auto& [position, text] : cases)
        EXPECT_EQ(CircleOfFifthsScreen::signature(position), text) << position;
}

TEST_F(CircleTest, TapAngles)
{
    const double w = 400, r = 200, ring = 0.42 * w;
    // Angles run clockwise from the top. The cosine is subtracted because y grows downwards on a
    // widget.
    const auto at = [&](double degrees, double radius) {
        const double a = degrees * std::numbers::pi / 180;
        return QPointF(r + radius * std::sin(a), r - radius * std::cos(a));
    };
    // A sector spans 30 degrees around its key, and its lower edge belongs to it: 15 opens sector
    // 1, 14.9 is still 0, and 345 wraps round to 0.
    EXPECT_EQ(CircleWheel::positionAt(at(15, ring), w), 1);
    EXPECT_EQ(CircleWheel::positionAt(at(14.9, ring), w), 0);
    EXPECT_EQ(CircleWheel::positionAt(at(345, ring), w), 0);
    EXPECT_EQ(CircleWheel::positionAt(at(210, 0.27 * w), w), 7);
    // A radius of 40 falls in the empty middle. The corner point below is about 280 from the
    // centre, beyond the wheel's 200. Both answer -1.
    EXPECT_EQ(CircleWheel::positionAt(at(90, 0.1 * w), w), -1);
    EXPECT_EQ(CircleWheel::positionAt(QPointF(2, 2), w), -1);
}

TEST_F(CircleTest, StartsOnCAndATapSelectsPlaysAndTicks)
{
    CircleOfFifthsScreen* screen = open();
    EXPECT_EQ(text(screen, "circle.title"), QStringLiteral("C major · relative minor Am"));
    EXPECT_EQ(text(screen, "circle.signature"), QStringLiteral("No sharps or flats"));
    QStringList chips;
    for (QWidget* w : screen->findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("circle.chord.")) && w->isVisible())
            chips << w->objectName().mid(13);
    EXPECT_EQ(chips, (QStringList{"C", "Dm", "Em", "F", "G", "Am"}));

    auto* wheel = screen->findChild<CircleWheel*>();
    const double w = wheel->width();
    const double a = 210 * std::numbers::pi / 180;
    // 210 degrees / 30 is position 7, which is Db. Half the width serves as the centre on both
    // axes.
    QTest::mouseClick(wheel, Qt::LeftButton, {},
        QPointF(w / 2 + 0.42 * w * std::sin(a), w / 2 - 0.42 * w * std::cos(a)).toPoint());
    EXPECT_EQ(screen->selected(), 7);
    EXPECT_EQ(text(screen, "circle.title"), QStringLiteral("Db major · relative minor Bbm"));
    EXPECT_EQ(text(screen, "circle.signature"), QStringLiteral("5 flats: Bb Eb Ab Db Gb"));
    EXPECT_EQ(int(haptics->requests().count(QStringLiteral("selection"))), 1);
    // The name carries the MIDI notes of the chord: Db, F and Ab are 61, 65 and 68.
    EXPECT_EQ(nextLoad(), "sf_piano_61_65_68");
    // The empty middle is no key.
    QTest::mouseClick(wheel, Qt::LeftButton, {}, QPoint(int(w / 2), int(w / 2)));
    EXPECT_EQ(screen->selected(), 7);
    EXPECT_EQ(int(haptics->requests().count(QStringLiteral("selection"))), 1);
}

TEST_F(CircleTest, ChipsPlayAndHoldingCopies)
{
    CircleOfFifthsScreen* screen = open();
    auto* em = screen->findChild<QWidget*>(QStringLiteral("circle.chord.Em"));
    QTest::mouseClick(em, Qt::LeftButton);
    EXPECT_EQ(nextLoad(), "sf_piano_64_67_71");

    auto* am = screen->findChild<QWidget*>(QStringLiteral("circle.chord.Am"));
    QTest::mousePress(am, Qt::LeftButton);
    // The hold is timed by the test clock, so it has to advance between press and release; without
    // that the gesture would be an ordinary tap.
    clock.advance(500);
    QTest::mouseRelease(am, Qt::LeftButton);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[Am]"));
    QWidget* bar = SnackBarHost::of(screen)->currentBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("snackBar.text"))->text(),
        QStringLiteral("Copied [Am] — paste it into your lyrics"));
}

} // namespace
