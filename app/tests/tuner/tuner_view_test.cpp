// The tuner view's parts: the accent of a reading, the status line, the target text, the cents
// badge, the accidental glyphs, the readout and the level meter (suites TunerWidget…, label ui).
#include "features/tuner/screens/tuner_palette.h"
#include "features/tuner/screens/tuner_view.h"
#include "features/tuner/screens/tuner_view_parts.h"
#include "kit/theme/app_theme.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include "setlist/stage_fakes.h"
#include "tuner_page_fixture.h"

#include <gtest/gtest.h>

namespace {

// Includes alpha, so a colour with the right RGB but a different opacity fails too, and a failure
// prints readable text.
QString hex(const QColor& c) { return c.name(QColor::HexArgb); }

class TunerWidgetViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With reduced motion the tests can read values such as the meter's fraction right after
        // setting the inputs, without waiting for an animation.
        setReducedMotion(true);
        UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
    }
};

} // namespace

TEST_F(TunerWidgetViewTest, AccentIsGreenWithinFiveCentsThenBlendsAmberIntoRed)
{
    using namespace tuner_palette;
    // The sign of the offset does not matter. Five cents exactly is still green, 5.1 jumps
    // straight to amber, amber holds to 10, and the blend reaches red at 45 and stays there, as
    // -300 shows. The light theme has its own three colours.
    const struct {
        Brightness brightness;
        double cents;
        QColor expected;
    } cases[] = {
        {Brightness::dark, 5.0, QColor(0x22, 0xC5, 0x5E)},
        {Brightness::dark, -5.0, QColor(0x22, 0xC5, 0x5E)},
        {Brightness::dark, 5.1, QColor(0xF5, 0x9E, 0x0B)},
        {Brightness::dark, -10.0, QColor(0xF5, 0x9E, 0x0B)},
        {Brightness::dark, 45.0, QColor(0xDC, 0x26, 0x26)},
        {Brightness::dark, -300.0, QColor(0xDC, 0x26, 0x26)},
        {Brightness::light, 0.0, QColor(0x16, 0x65, 0x34)},
        {Brightness::light, 7.0, QColor(0x92, 0x40, 0x0E)},
        {Brightness::light, 50.0, QColor(0xB9, 0x1C, 0x1C)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(accentFor(c.brightness, c.cents)), hex(c.expected)) << c.cents;

    // 27.5 cents off lies half-way between amber and red.
    const QColor half = accentFor(Brightness::dark, -27.5);
    // Amber ends at 10 and red begins at 45, so 27.5 is the midpoint. Red, for example, should be
    // (245 + 220) / 2 = 232.5; the tolerance of 0.004 is about one step of 255, which allows for
    // rounding.
    EXPECT_NEAR(half.redF(), (0xF5 + 0xDC) / 2.0 / 255.0, 0.004);
    EXPECT_NEAR(half.greenF(), (0x9E + 0x26) / 2.0 / 255.0, 0.004);
    EXPECT_NEAR(half.blueF(), (0x0B + 0x26) / 2.0 / 255.0, 0.004);
}

TEST_F(TunerWidgetViewTest, StatusLineTakesTheFirstMatchingRow)
{
    // Rows are ordered by priority: paused beats lost input, and both beat an in-tune reading. A
    // note of -1 counts as no reading. While tracking, the sign of the cents decides, with exactly
    // 0 falling on the "TUNE DOWN" side.
    const struct {
        std::optional<TunerReadingData> reading;
        bool paused;
        bool lost;
        const char* text;
    } cases[] = {
        {noteReading(69, 3, TunerSignalState::inTune), true, true, "PAUSED — SPACE TO RESUME"},
        {noteReading(69, 3, TunerSignalState::inTune), false, true, "INPUT LOST — RECONNECTING"},
        {std::nullopt, false, false, "LISTENING"},
        {noteReading(-1, 0), false, false, "LISTENING"},
        {noteReading(69, 3, TunerSignalState::inTune), false, false, "IN TUNE"},
        {noteReading(69, 0, TunerSignalState::tracking), false, false, "TUNE DOWN"},
        {noteReading(69, -0.1, TunerSignalState::tracking), false, false, "TUNE UP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tunerStatusLine(c.reading, c.paused, c.lost).text, QString::fromUtf8(c.text)) << c.text;
}

TEST_F(TunerWidgetViewTest, TargetAndBadgeTexts)
{
    EXPECT_EQ(lockChipText(69, 432), QStringLiteral("TARGET A4 · 432.0 Hz · ↑↓ MOVE · TAP TO RELEASE"));
    // The frequency follows from the note number and the reference pitch: 440 * 2^((60 - 69) / 12)
    // gives 261.6. The octave is the number divided by 12, less one, so 13 is C#0.
    EXPECT_EQ(lockChipText(60, 440), QStringLiteral("TARGET C4 · 261.6 Hz · ↑↓ MOVE · TAP TO RELEASE"));
    EXPECT_EQ(lockChipText(13, 440), QStringLiteral("TARGET C#0 · 17.3 Hz · ↑↓ MOVE · TAP TO RELEASE"));
    const struct {
        double cents;
        // The sign comes from the value before rounding, so -0.4 keeps its minus although it
        // rounds to 0, while zero itself takes a plus.
        const char* text;
    } badges[] = {{-0.4, "-0¢"}, {0.4, "+0¢"}, {0.0, "+0¢"}, {17.6, "+18¢"}, {-12.2, "-12¢"}};
    for (const auto& b : badges)
        EXPECT_EQ(centsBadgeText(b.cents), QString::fromUtf8(b.text)) << b.cents;
}

TEST_F(TunerWidgetViewTest, TheCardShowsTheReadingAndLightsOneGlyphOutsideFiveCents)
{
    TunerView view(std::make_unique<stagetest::FakeTicker>(), {});
    view.resize(600, 900);
    TunerViewInputs in;
    in.tuning = instruments().front().tunings.front();
    // Reuses the same inputs, so the tuning stays put and each call changes nothing but the
    // reading.
    const auto show = [&](std::optional<TunerReadingData> r) {
        in.reading = r;
        view.setInputs(in);
    };
    // Looks labels up by object name and dereferences the result at once, so renaming one in the
    // view crashes the test here instead of failing a check.
    const auto text = [&](const char* name) { return view.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    auto* flat = view.findChild<AccidentalGlyph*>(QStringLiteral("tunerView.flat"));
    auto* sharp = view.findChild<AccidentalGlyph*>(QStringLiteral("tunerView.sharp"));
    auto* meter = view.findChild<LevelMeter*>(QStringLiteral("tunerView.level"));

    show(std::nullopt);
    EXPECT_EQ(text("tunerView.readout"), QStringLiteral("Listening…"));
    EXPECT_EQ(meter->fraction(), 0.0);
    EXPECT_EQ(text("tunerView.note"), QStringLiteral("—"));

    // The bounds match the green zone of the accent: at exactly 5 cents either way both glyphs are
    // dark. Beyond that a note that is too high lights the sharp and one too low lights the flat,
    // never both.
    const struct {
        double cents;
        bool flatLit;
        bool sharpLit;
    } glyphs[] = {{5.0, false, false}, {-5.0, false, false}, {5.1, false, true}, {-5.1, true, false}};
    for (const auto& g : glyphs) {
        show(noteReading(64, g.cents));
        EXPECT_EQ(flat->isLit(), g.flatLit) << g.cents;
        EXPECT_EQ(sharp->isLit(), g.sharpLit) << g.cents;
    }

    // Zero cents at A4 makes both frequencies in the readout 440.0, and the last argument of 1.0
    // fills the level meter completely.
    TunerReadingData a = noteReading(69, 0.0, TunerSignalState::tracking, 1.0);
    a.frequencyHz = 440.0;
    show(a);
    EXPECT_EQ(text("tunerView.readout"), QStringLiteral("440.0 → 440.0 Hz"));
    EXPECT_EQ(text("tunerView.badge"), QStringLiteral("+0¢"));
    EXPECT_EQ(text("tunerView.note"), QStringLiteral("A"));
    EXPECT_EQ(text("tunerView.octave"), QStringLiteral("4"));
    EXPECT_EQ(text("tunerView.noteSharp"), QString());
    EXPECT_EQ(meter->fraction(), 1.0);
    EXPECT_EQ(hex(meter->fillColour()), hex(tuner_palette::red(Brightness::light))) << "a full meter is red";

    // Note 70 is A sharp: the letter stays "A" and the accidental goes into its own label, which
    // was empty for note 69. The card uses the ♯ character where the target text writes a plain #.
    show(noteReading(70, 0.0));
    EXPECT_EQ(text("tunerView.note"), QStringLiteral("A"));
    EXPECT_EQ(text("tunerView.noteSharp"), QStringLiteral("♯"));
}
