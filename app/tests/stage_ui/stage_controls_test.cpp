/*
 * Clicks the stage's size, round and transpose controls with the mouse and checks what reaches the
 * settings, the haptics and the labels. The fixture puts a recording haptics object in place for
 * the length of a test, so ticks can be counted and ordered. Each test calls start() before
 * building its controls, since the size controls work on the settings object. A press or a
 * settings change is followed by settle() before the size controls' results are read.
 */
#include "features/setlist/screens/stage_controls.h"

#include "kit/ui/plain_text.h"
#include "platform/fakes/fake_haptics.h"
#include "platform/haptics.h"
#include "stage_ui_fixture.h"

#include <QHBoxLayout>
#include <QTest>

namespace {

class StageControls : public StageUiTest
{
public:
    // The member is already constructed when the constructor body runs, so the object installed
    // here is the one the tests query. The destructor removes it because the installation is
    // global.
    StageControls() { Haptics::install(haptics); }
    ~StageControls() override { Haptics::install(nullptr); }

    // Shows the widget as a page and hands it back with its own type, so a control can be built,
    // placed and kept in one expression.
    template<class W>
    W* place(W* widget)
    {
        pushPage(widget, QStringLiteral("controls"));
        return widget;
    }
    // Sends a real mouse click to the named widget, so a disabled button ignores it just as it
    // would for a user.
    void press(const QString& name)
    {
        QTest::mouseClick(find(name), Qt::LeftButton);
        settle();
    }

    std::shared_ptr<FakeHaptics> haptics = std::make_shared<FakeHaptics>();
};

// Each step ticks and moves by two; the settings clamp, and a step is offered only while the size
// can still move.
TEST_F(StageControls, SizeStepsTickMoveByTwoAndStopAtTheEnds)
{
    // Here start is the size under test before the press. Stepping 59 up asks for 61 and ends at
    // 60, while 20 down lands exactly on 18; in both cases the step that reached the end must then
    // be disabled.
    const struct {
        const char* what;
        SizeStepControls::Kind kind;
        double start;
        const char* press;
        double after;
        bool upEnabled, downEnabled;
    } cases[] = {
        {"text up", SizeStepControls::Kind::text, 30, "up", 32, true, true},
        {"text 59 up stops at 60", SizeStepControls::Kind::text, 59, "up", 60, false, true},
        {"text 20 down reaches 18", SizeStepControls::Kind::text, 20, "down", 18, true, false},
        {"chords down", SizeStepControls::Kind::chords, 15, "down", 13, true, true},
        {"chords 11 down stops at 10", SizeStepControls::Kind::chords, 11, "down", 10, true, false},
        {"chords 58 up reaches 60", SizeStepControls::Kind::chords, 58, "up", 60, false, true},
    };
    start();
    auto* text = new SizeStepControls(*settings, SizeStepControls::Kind::text, QStringLiteral("stage.font"));
    auto* chords = new SizeStepControls(*settings, SizeStepControls::Kind::chords, QStringLiteral("stage.chord"));
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->addWidget(text);
    row->addWidget(chords);
    place(page);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool isText = c.kind == SizeStepControls::Kind::text;
        // The size not under test goes back to its usual value, 30 for text or 15 for chords, so a
        // step that writes to the wrong setting shows up below.
        settings->setFontSize(isText ? c.start : 30);
        settings->setChordSize(isText ? 15 : c.start);
        settle();
        // Cleared after the sizes are set, so only ticks from the press are counted.
        haptics->clear();
        SizeStepControls* controls = isText ? text : chords;
        // The button's name is the control's own name plus the direction, for example
        // stage.font.up.
        press(controls->objectName() + QLatin1Char('.') + QLatin1String(c.press));
        EXPECT_EQ(isText ? settings->fontSize() : settings->chordSize(), c.after);
        EXPECT_EQ(isText ? settings->chordSize() : settings->fontSize(), isText ? 15 : 30);
        EXPECT_EQ(haptics->requests(), QStringList{QStringLiteral("selection")});
        EXPECT_EQ(controls->larger()->isEnabled(), c.upEnabled);
        EXPECT_EQ(controls->smaller()->isEnabled(), c.downEnabled);
    }

    // At the end the disabled step neither ticks nor writes.
    settings->setFontSize(60);
    settle();
    haptics->clear();
    // Recording begins after the size was set to 60, so that write is not in the list. The
    // reference sees later writes as they come.
    QStringList& written = *recordWrites();
    press(QStringLiteral("stage.font.up"));
    EXPECT_EQ(settings->fontSize(), 60);
    EXPECT_TRUE(haptics->requests().isEmpty());
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(StageControls, RoundButtonTicksBeforeItsAction)
{
    start();
    QStringList seen;
    // The action notes how many ticks had been requested when it ran. An action running ahead of
    // its tick would note 0 instead of 1.
    auto* button = place(new RoundStageButton(QStringLiteral("nightlight"), QStringLiteral("Blackout (tap screen to wake)"),
        [&] { seen << QStringLiteral("action after %1 ticks").arg(haptics->requests().size()); }));
    button->setObjectName(QStringLiteral("stage.blackout"));
    EXPECT_EQ(button->toolTip(), plainToolTip(QStringLiteral("Blackout (tap screen to wake)")));
    EXPECT_EQ(button->size(), QSize(44, 44));
    press(QStringLiteral("stage.blackout"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("action after 1 ticks")});
}

TEST_F(StageControls, TransposeShowsItsValueAndAsksForSteps)
{
    // Zero shows the accidentals in the plain text colour. Other values carry their sign, the plus
    // included, and use the primary colour.
    const struct {
        int value;
        const char* label;
        bool primary;
    } cases[] = {{0, "♭♯", false}, {3, "+3", true}, {-2, "-2", true}, {11, "+11", true}, {-11, "-11", true}};
    start();
    QList<int> steps;
    auto* control = place(new TransposeControl(0, [&steps](int step) { steps << step; }, QStringLiteral("stage.transpose")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        control->setValue(c.value);
        EXPECT_EQ(text(QStringLiteral("stage.transpose.value")), QString::fromUtf8(c.label));
        EXPECT_EQ(find<TextLabel>(QStringLiteral("stage.transpose.value"))->colour(),
            c.primary ? uiColours().primary : uiColours().onSurface);
    }
    // The control still stands at -11 from the last case. It passes on a relative step, not a new
    // value, and sets no limit itself. The exact list also shows that the setValue calls above did
    // not invoke the callback.
    press(QStringLiteral("stage.transpose.down"));
    press(QStringLiteral("stage.transpose.up"));
    EXPECT_EQ(steps, (QList<int>{-1, 1}));
    EXPECT_EQ(find(QStringLiteral("stage.transpose.down"))->toolTip(), plainToolTip(QStringLiteral("Transpose down")));
    EXPECT_EQ(find(QStringLiteral("stage.transpose.up"))->toolTip(), plainToolTip(QStringLiteral("Transpose up")));
}

} // namespace
