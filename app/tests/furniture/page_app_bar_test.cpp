/*
 * Tests the page app bar: when its back button shows and what it does, how its height follows the
 * text scale, and how long titles and empty subtitles are laid out.
 */
#include "furniture_fixture.h"

#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_scale.h"

#include <QTest>

namespace {

class PageAppBarTest : public FurnitureTest
{
protected:
    // The scale factor is set outside the fixture's own state, so it is put back here or it would
    // affect later tests.
    ~PageAppBarTest() override { setTextScaleFactor(0); }
};

} // namespace

TEST_F(PageAppBarTest, BackIsABackRequestThatThePagesGuardMayRefuse)
{
    auto* bar = new PageAppBar(QStringLiteral("Account"));
    QWidget* page = pushPage(bar);
    ASSERT_TRUE(bar->backButton()->isVisible());
    bool allow = false;
    // The guard captures allow by reference, so changing the variable changes its answer without
    // installing it again. Depth 2 is the first page plus the pushed one.
    Route::of(page)->setPopGuard([&] { return allow; });
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 2);
    allow = true;
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(PageAppBarTest, TheFirstPageHasNoBackButton)
{
    auto* bar = new PageAppBar(QStringLiteral("Settings"), {}, {}, firstPage);
    bar->show();
    EXPECT_FALSE(bar->backButton()->isVisible());
}

TEST_F(PageAppBarTest, HeightFollowsTheTextScaleWithinItsClamp)
{
    const struct {
        double scale;
        int height;
    } cases[] = {{0.8, 56}, {1.0, 56}, {1.25, 70}, {2.0, 90}};
    // The height is 56 times the scale, held between 56 and 90: 1.25 gives 70, 0.8 would give 44.8
    // but stays at 56, and 2.0 would give 112 but stops at 90.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        setTextScaleFactor(c.scale);
        PageAppBar bar(QStringLiteral("Backup & sync"));
        EXPECT_EQ(bar.height(), c.height);
    }
}

TEST_F(PageAppBarTest, ALongTitleStaysOnOneLineAndAnEmptySecondLineIsHidden)
{
    auto* action = new IconButton(QStringLiteral("share"), QStringLiteral("Share"));
    auto* bar = new PageAppBar(QString(40, QChar(u'W')), QStringLiteral("Artist"), {action});
    pushPage(bar);
    navigator->resize(360, 600);
    settle();
    auto* title = bar->findChild<ElidedLabel*>(QStringLiteral("appBar.title"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->linesFor(title->width()).size(), 1);
    // The title has to give way by eliding, rather than running under the action button.
    EXPECT_GT(action->geometry().left(), title->geometry().right());
    auto* second = bar->findChild<ElidedLabel*>(QStringLiteral("appBar.subtitle"));
    EXPECT_TRUE(second->isVisible());
    bar->setSubtitle({});
    EXPECT_FALSE(second->isVisible());
}
