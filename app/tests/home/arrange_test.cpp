/*
 * Checks what loadHomeSections() makes of the stored preferences and what the sheet writes to
 * them. In most sheet tests open() starts a coroutine that waits for the sheet's answer while the
 * test drags rows or clicks; changes are stored while the sheet is open, and close() then lets the
 * coroutine keep the answer, true only if something changed. The last test goes through
 * HomeScreen, which reloads its sections after a change.
 */
#include "home_fixture.h"

#include "features/home/arrange_home_sheet.h"
#include "features/home/home_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/reorderable_list.h"
#include "kit/ui/route.h"
#include "kit/ui/switch.h"
#include "support/await.h"

#include <QLabel>
#include <QTest>

// The section arrangement: loading with cleaning, and the "Arrange Home" sheet.
namespace {

class ArrangeTest : public HomeTest
{
protected:
    // Opens the sheet from a page and answers the sheet's content.
    ArrangeHomeSheet* open()
    {
        context = host(new QWidget);
        answer.reset();
        picked.clear();
        // The returned task can be dropped: a QCoro coroutine starts at once and lives on without
        // its Task object until the sheet answers.
        run(context);
        settle();
        return navigator->findChild<ArrangeHomeSheet*>();
    }
    QCoro::Task<> run(QWidget* from)
    {
        QCoro::Task<bool> sheet = showArrangeHomeSheet(from, scope->prefs,
            [this](const QString& id, const QString& label) { picked << id + QLatin1Char(' ') + label; });
        // The answer stays empty while the sheet is open, which tells "not answered yet" from
        // false.
        answer = co_await std::move(sheet);
    }
    void close()
    {
        navigator->maybePop();
        settle();
    }
    void dragRow(ArrangeHomeSheet* sheet, int row, int rows)
    {
        ReorderableList* list = sheet->list();
        // The handle shares the id at the end of the row's object name: section('.', 2) takes
        // everything from the third part on, so a.b.week gives week.
        QWidget* handle = list->rowAt(row)->findChild<QWidget*>(
            QStringLiteral("arrangeSheet.handle.") + list->rowAt(row)->objectName().section(QLatin1Char('.'), 2));
        ASSERT_NE(handle, nullptr);
        // Measured between two row tops, so any gap is included. It serves for the whole list and
        // holds only while the rows are equally high.
        const int step = list->rowAt(1)->y() - list->rowAt(0)->y();
        // Points are kept in the list's frame: the handle travels with its row.
        const QPoint start = handle->mapTo(list, handle->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(list, start));
        const int delta = rows * step;
        QPoint at = start;
        // Steps of 4 pixels may overshoot by up to 3: a distance of 58 takes 15 moves and ends at
        // 60. With rows at 0 there is no move, just a press and release on one spot.
        for (int moved = 0; moved < std::abs(delta); moved += 4) {
            at.ry() += delta > 0 ? 4 : -4;
            QTest::mouseMove(handle, handle->mapFrom(list, at));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(list, at));
        settle();
    }

    QWidget* context = nullptr;
    std::optional<bool> answer;
    QStringList picked;
};

TEST_F(ArrangeTest, LoadingCleansWhatIsStored)
{
    struct Case {
        const char* name;
        std::optional<QStringList> order;
        std::optional<QStringList> hidden;
        HomeSections expected;
    };
    const QStringList all{"resume", "keepgoing", "capture", "archive", "trytool", "week"};
    // Unknown ids are dropped and missing ones follow in default order: week, resume, gone becomes
    // week, resume, keepgoing, capture, archive, trytool. The id spark can be hidden but has no
    // place in the order. An absent hidden list gives the default, trytool, while a stored empty
    // list hides nothing.
    const Case cases[] = {
        {"fresh", std::nullopt, std::nullopt, {all, {"trytool"}}},
        {"stale ids", QStringList{"week", "resume", "gone"}, QStringList{"gone", "spark", "week"},
            {{"week", "resume", "keepgoing", "capture", "archive", "trytool"}, {"spark", "week"}}},
        {"repeats kept in the order, not in the set", QStringList{"week", "week"}, QStringList{"spark", "spark"},
            {{"week", "week", "resume", "keepgoing", "capture", "archive", "trytool"}, {"spark"}}},
        {"nothing hidden", std::nullopt, QStringList{}, {all, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scope->prefs.remove(kHomeOrderKey);
        scope->prefs.remove(kHomeHiddenKey);
        if (c.order)
            scope->prefs.setStringList(kHomeOrderKey, *c.order);
        if (c.hidden)
            scope->prefs.setStringList(kHomeHiddenKey, *c.hidden);
        EXPECT_EQ(await(loadHomeSections(scope->prefs)), c.expected);
    }
    scope->prefs.setString(kHomeOrderKey, QStringLiteral("week"));
    EXPECT_EQ(await(loadHomeSections(scope->prefs)).order, all) << "a value of another type reads as absent";
}

TEST_F(ArrangeTest, DraggingSavesTheNewOrderAtOnce)
{
    struct Case {
        const char* name;
        int row;
        int rows;
        QStringList expected;
    };
    const Case cases[] = {
        {"first below the third", 0, 2, {"keepgoing", "capture", "resume", "archive", "trytool", "week"}},
        {"last to the top", 5, -5, {"week", "resume", "keepgoing", "capture", "archive", "trytool"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the default order, or the second case would start from the first one's result.
        scope->prefs.remove(kHomeOrderKey);
        ArrangeHomeSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        dragRow(sheet, c.row, c.rows);
        EXPECT_EQ(scope->prefs.getStringList(kHomeOrderKey), c.expected) << "saved before the sheet closes";
        // A drag stores the hidden ids as well, here still the default.
        EXPECT_EQ(scope->prefs.getStringList(kHomeHiddenKey), QStringList{"trytool"});
        close();
        EXPECT_EQ(answer, true);
        navigator->popUntilFirst();
    }
}

TEST_F(ArrangeTest, ADropInPlaceOrAnUntouchedSheetAnswersFalse)
{
    ArrangeHomeSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // Neither key may be written for this, so the arrangement stays absent instead of becoming a
    // stored copy of the defaults.
    dragRow(sheet, 1, 0);
    close();
    EXPECT_EQ(answer, false);
    EXPECT_FALSE(scope->prefs.contains(kHomeOrderKey));
    EXPECT_FALSE(scope->prefs.contains(kHomeHiddenKey));
}

TEST_F(ArrangeTest, SwitchesStoreTheHiddenSet)
{
    ArrangeHomeSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const auto flip = [&](const char* id) {
        QTest::mouseClick(sheet->findChild<Switch*>(QStringLiteral("arrangeSheet.switch.") + QLatin1String(id)), Qt::LeftButton);
        settle();
    };
    // A switch is on when its section is shown, the opposite of being in the hidden list.
    EXPECT_TRUE(sheet->findChild<Switch*>(QStringLiteral("arrangeSheet.switch.spark"))->isChecked());
    EXPECT_FALSE(sheet->findChild<Switch*>(QStringLiteral("arrangeSheet.switch.trytool"))->isChecked());
    flip("spark");
    EXPECT_EQ(scope->prefs.getStringList(kHomeHiddenKey), (QStringList{"trytool", "spark"}));
    EXPECT_EQ(scope->prefs.getStringList(kHomeOrderKey)->contains(QStringLiteral("spark")), false);
    flip("trytool");
    EXPECT_EQ(scope->prefs.getStringList(kHomeHiddenKey), QStringList{"spark"});
    close();
    EXPECT_EQ(answer, true);
}

TEST_F(ArrangeTest, ASpaceCardRowClosesTheSheetThenOpensThatCardsLook)
{
    ArrangeHomeSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    const QStringList rows = textsOf(sheet, QStringLiteral("arrangeSheet.look.songs.title"));
    EXPECT_EQ(rows, QStringList{"Songs card — colour, icon or photo"});
    clickOn(sheet, QStringLiteral("arrangeSheet.look.live"));
    // Choosing a card's look does not change the arrangement, hence false. The callback here only
    // records its arguments, so a single route is left.
    EXPECT_EQ(answer, false);
    EXPECT_EQ(picked, QStringList{"live Gigs"});
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(ArrangeTest, HomeOpensTheAccentPickerAndReloadsAfterAChange)
{
    scope->markReturningUser();
    load();
    auto* home = host(new HomeScreen(*scope));
    settle();
    clickOn(home, QStringLiteral("home.arrange"));
    auto* sheet = navigator->findChild<ArrangeHomeSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<Switch*>(QStringLiteral("arrangeSheet.switch.trytool")), Qt::LeftButton);
    // HomeScreen awaits this sheet itself, so the fixture's answer stays empty and the reloaded
    // sections have to show the change. Only trytool was hidden by default, so switching it on
    // leaves none.
    close();
    settle();
    EXPECT_TRUE(home->sections().hidden.isEmpty()) << "reloaded after the sheet answered true";

    clickOn(home, QStringLiteral("home.arrange"));
    clickOn(navigator->findChild<ArrangeHomeSheet*>(), QStringLiteral("arrangeSheet.look.studio"));
    settle();
    ASSERT_NE(navigator->top(), nullptr);
    EXPECT_EQ(textsOf(navigator->top()->content(), QStringLiteral("accentPicker.title")), QStringList{"Studio card colour"});
}

} // namespace
