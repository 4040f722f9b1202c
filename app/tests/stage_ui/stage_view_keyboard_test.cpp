#include "stage_view_fixture.h"

#include <QShortcut>

#include <functional>

namespace {

// Keys as a keyboard or a pedal gives them: to the window, which hands them to whatever holds the
// focus; the stage only hears them while it does.
class StageKeyboard : public StageView
{
protected:
    void press(Qt::Key k)
    {
        QTest::keyClick(window.windowHandle(), k);
        settle();
    }
};

TEST_F(StageKeyboard, TheStageHoldsTheKeyboardFromOpeningAndAcrossSongChanges)
{
    const auto a = song(QStringLiteral("A"));
    const auto b = song(QStringLiteral("B"));
    const auto c = song(QStringLiteral("C"));
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a), row(b), row(c)});

    PerformanceScreen* view = open(a, gig);
    ASSERT_EQ(QApplication::focusWidget(), view);
    const double step = view->height() / 3.0;
    press(Qt::Key_PageDown);
    EXPECT_NEAR(offset(), step, 1);
    press(Qt::Key_Down);
    EXPECT_NEAR(offset(), 2 * step, 1);
    press(Qt::Key_Space);
    EXPECT_TRUE(view->scroller().isPlaying());
    press(Qt::Key_Space);
    EXPECT_FALSE(view->scroller().isPlaying());
    press(Qt::Key_B);
    EXPECT_TRUE(view->isBlackout());
    press(Qt::Key_B);
    EXPECT_FALSE(view->isBlackout());
    // Left on the first song goes back to its top.
    press(Qt::Key_Left);
    EXPECT_EQ(stage(), view);
    EXPECT_EQ(offset(), 0);

    const struct {
        const char* what;
        std::function<void()> change;
        const char* lands;
    } changes[] = {
        {"Right", [this] { press(Qt::Key_Right); }, "B"},
        {"the next-song button", [this] {
             QWidget* next = find(QStringLiteral("stage.next"));
             ASSERT_NE(next, nullptr);
             QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
             settle();
         }, "C"},
        {"Left", [this] { press(Qt::Key_Left); }, "B"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.change();
        settle();
        ASSERT_EQ(stage()->song().title, QLatin1String(change.lands));
        EXPECT_EQ(QApplication::focusWidget(), stage());
        press(Qt::Key_PageDown);
        EXPECT_GT(offset(), 0);
        press(Qt::Key_Space);
        EXPECT_TRUE(stage()->scroller().isPlaying());
        press(Qt::Key_Space);
    }
}

TEST_F(StageKeyboard, InTheBlackoutEscapeWakesTheStageBeforeTheWindowsBackShortcutSeesIt)
{
    const auto a = song(QStringLiteral("A"));
    const auto gig = addGig(QStringLiteral("Friday"), on(3, 10), {row(a)});
    PerformanceScreen* view = open(a, gig);
    // The app binds back to Escape over the whole window, as a shortcut.
    int backs = 0;
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(back, &QShortcut::activated, &window, [&backs] { ++backs; });

    press(Qt::Key_B);
    ASSERT_TRUE(view->isBlackout());
    press(Qt::Key_Escape);
    EXPECT_FALSE(view->isBlackout());
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(stage(), view);
    // Awake, Escape is the window's again.
    press(Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

} // namespace
