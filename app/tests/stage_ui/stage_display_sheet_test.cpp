/*
 * Opens the stage's display sheet over a page and checks both directions between it and the
 * settings: presses change the settings and are stored, and changes made directly on the settings
 * show in the sheet. Opening starts a coroutine whose task the fixture keeps, so a test can tell
 * an open sheet from a finished one. Preferences that a test wants in place have to be given to
 * open(), because the settings are started there before the sheet is shown.
 */
#include "features/setlist/screens/stage_display_sheet.h"

#include "kit/ui/segmented_control.h"
#include "kit/ui/switch_row.h"
#include "stage_ui_fixture.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QTest>

namespace {

class StageDisplay : public StageUiTest
{
public:
    void open(const std::function<void(Preferences&)>& stored = {})
    {
        start(stored);
        shown = std::make_unique<QCoro::Task<>>(showStageDisplaySheet(navigator, *settings));
        settle();
    }
    // Takes the full object name. Looking the button up each time avoids keeping pointers into the
    // sheet.
    QAbstractButton* button(const char* name) const { return find<QAbstractButton>(QString::fromLatin1(name)); }
    void press(const char* name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        settle();
    }

    // Stays unready while the sheet is open and becomes ready when it closes, which the Escape
    // test relies on.
    std::unique_ptr<QCoro::Task<>> shown;
};

// The steps ask for ±2 and the settings clamp; a step is offered only while it can change the size.
TEST_F(StageDisplay, SizeStepsMoveByTwoWithinTheRange)
{
    // Both sizes are given before and after the press, so each case also checks that the other
    // size stays put. Stepping 19 down asks for 17 and ends at 18.
    const struct {
        const char* what;
        double font, chord;
        const char* press;
        double fontAfter, chordAfter;
    } cases[] = {
        {"text larger", 30, 15, "stageDisplay.fontSize.up", 32, 15},
        {"text smaller", 30, 15, "stageDisplay.fontSize.down", 28, 15},
        {"text 59 stops at 60", 59, 15, "stageDisplay.fontSize.up", 60, 15},
        {"text 19 stops at 18", 19, 15, "stageDisplay.fontSize.down", 18, 15},
        {"chord larger", 30, 15, "stageDisplay.chordSize.up", 30, 17},
        {"chord 11 stops at 10", 30, 11, "stageDisplay.chordSize.down", 30, 10},
        {"chord 59 stops at 60", 30, 59, "stageDisplay.chordSize.up", 30, 60},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one open sheet, so both sizes are set anew and nothing carries over from
        // the case before.
        settings->setFontSize(c.font);
        settings->setChordSize(c.chord);
        settle();
        press(c.press);
        EXPECT_EQ(settings->fontSize(), c.fontAfter);
        EXPECT_EQ(settings->chordSize(), c.chordAfter);
        // What is offered follows from the expected sizes: at 60 the larger text step is off and
        // the smaller one on. The limits are 18 to 60 for text and 10 to 60 for chords.
        EXPECT_EQ(button("stageDisplay.fontSize.up")->isEnabled(), c.fontAfter < 60);
        EXPECT_EQ(button("stageDisplay.fontSize.down")->isEnabled(), c.fontAfter > 18);
        EXPECT_EQ(button("stageDisplay.chordSize.up")->isEnabled(), c.chordAfter < 60);
        EXPECT_EQ(button("stageDisplay.chordSize.down")->isEnabled(), c.chordAfter > 10);
    }
}

TEST_F(StageDisplay, DisabledStepsDoNothingAtTheEnds)
{
    // The sizes are stored before the sheet opens, so this covers buttons that are disabled from
    // the start, not only those that become so after a press.
    open([](Preferences& p) {
        await(p.setDouble(QStringLiteral("stage.fontSize"), 60));
        await(p.setDouble(QStringLiteral("stage.chordSize"), 10));
    });
    // An empty list at the end also rules out a press that stores the same clamped value again,
    // which the sizes alone would not reveal.
    QStringList& written = *recordWrites();
    press("stageDisplay.fontSize.up");
    press("stageDisplay.chordSize.down");
    EXPECT_EQ(settings->fontSize(), 60);
    EXPECT_EQ(settings->chordSize(), 10);
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(StageDisplay, ChoicesGoToTheSettingsAndTheSheetFollowsChangesFromElsewhere)
{
    open();
    EXPECT_EQ(text(QStringLiteral("stageDisplay.title")), QStringLiteral("Display"));
    EXPECT_EQ(find<SwitchRow>(QStringLiteral("stageDisplay.dark"))->subtitle(),
        QStringLiteral("Keep this screen dark for the venue"));
    EXPECT_EQ(find<SwitchRow>(QStringLiteral("stageDisplay.nashville"))->subtitle(),
        QStringLiteral("Show chords as 1–4–5 relative to the song's key"));
    // Recording starts before the first press. The list compared below must hold one key per press
    // in the order of the presses.
    QStringList& written = *recordWrites();
    press("stageDisplay.placement.left");
    QTest::mouseClick(find(QStringLiteral("stageDisplay.dark")), Qt::LeftButton);
    QTest::mouseClick(find(QStringLiteral("stageDisplay.nashville")), Qt::LeftButton);
    settle();
    EXPECT_EQ(settings->placement(), LyricPlacement::left);
    EXPECT_FALSE(settings->darkStage());
    EXPECT_TRUE(settings->nashville());
    EXPECT_EQ(written, (QStringList{QStringLiteral("stage.placement"), QStringLiteral("stage.dark"),
                           QStringLiteral("stage.nashville")}));

    // Now the other direction: each setting is changed behind the sheet's back to something other
    // than what the presses left.
    settings->setPlacement(LyricPlacement::right);
    settings->setDarkStage(true);
    settings->setNashville(false);
    // 18 is the lower end, so the sheet has to disable its smaller step without having been
    // pressed.
    settings->setFontSize(18);
    settle();
    EXPECT_EQ(find<SegmentedControl>(QStringLiteral("stageDisplay.placement"))->selectedIndex(), 2);
    EXPECT_TRUE(find<SwitchRow>(QStringLiteral("stageDisplay.dark"))->isChecked());
    EXPECT_FALSE(find<SwitchRow>(QStringLiteral("stageDisplay.nashville"))->isChecked());
    EXPECT_FALSE(button("stageDisplay.fontSize.down")->isEnabled());
}

TEST_F(StageDisplay, ClosesWithEscapeAndFinishes)
{
    open();
    ASSERT_EQ(navigator->top()->name(), QStringLiteral("stageDisplay"));
    EXPECT_FALSE(shown->isReady());
    // The key goes straight to the sheet's own widget. Closing must both finish the task and leave
    // the page beneath on top.
    QTest::keyClick(find(QStringLiteral("stageDisplay")), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(shown->isReady());
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("first"));
}

} // namespace
