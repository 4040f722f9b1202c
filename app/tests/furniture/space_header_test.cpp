/*
 * Tests the space header together with the search pill it positions: layout on either side of 700
 * px, the pill's width change, text and clear callbacks, navigation buttons, and a gradient that
 * follows the theme. The fixture builds pills around one shared text controller and records edits
 * and clears, and atWidth lays a header out on the first page. The controller outlives each
 * header, so the table tests delete the header and clear the text between cases.
 */
#include "furniture_fixture.h"

#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/space_header.h"
#include "kit/furniture/text_controller.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/await.h"

#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The defaults describe a pill with a controller and a clear callback but no trailing control; a
// test names only the fields it changes.
struct PillSetup {
    bool trailing = false;
    bool controller = true;
    bool onClear = true;
};

class SpaceHeaderTest : public FurnitureTest
{
protected:
    BannerSearchPill* makePill(PillSetup setup = {})
    {
        BannerSearchPillParts parts;
        parts.hint = QStringLiteral("Search songs & lyrics");
        // Inside this lambda, text is the edited string passed in, not the fixture's controller of
        // the same name.
        parts.onChange = [this](const QString& text) { changes << text; };
        if (setup.controller)
            parts.controller = &text;
        // The callback empties the controller itself, as a page would, and clears counts how often
        // it ran.
        if (setup.onClear)
            parts.onClear = [this]() {
                ++clears;
                text.clear();
            };
        if (setup.trailing) {
            auto* sort = new QWidget;
            sort->setObjectName(QStringLiteral("sortButton"));
            // The width matters to the layout test: 42 px plus the 8 px gap is what the pill gives
            // up when it has to share a narrow row.
            sort->setFixedSize(42, 42);
            parts.trailing = sort;
        }
        return new BannerSearchPill(std::move(parts));
    }

    SpaceHeader* makeHeader(BannerSearchPill* pill, const QString& spaceId = QStringLiteral("songs"))
    {
        SpaceHeaderParts parts;
        parts.spaceId = spaceId;
        parts.title = QStringLiteral("Songs");
        parts.iconName = QStringLiteral("edit_note");
        parts.subtitle = QStringLiteral("12 songs · 3 albums");
        parts.searchPill = pill;
        return new SpaceHeader(scope, std::move(parts));
    }

    // A header laid out at width in a window of its own.
    SpaceHeader* atWidth(int width, BannerSearchPill* pill)
    {
        SpaceHeader* header = makeHeader(pill);
        header->setParent(firstPage);
        header->setGeometry(0, 0, width, header->heightForWidth(width));
        header->show();
        settle();
        // The height is asked for again after the header has been shown and settled, so the final
        // geometry matches what it reports in that state.
        header->resize(width, header->heightForWidth(width));
        settle();
        return header;
    }

    TextController text;
    QStringList changes;
    int clears = 0;
};

TEST_F(SpaceHeaderTest, ThePillSitsUnderTheSubtitleBelow700AndFloatsFrom700)
{
    struct Case {
        const char* name;
        int width;
        bool trailing;
        bool focused;
        QString typed;
        bool wide;
        int pillWidth;
    };
    // In the narrow layout the pill fills the column: 699 - 4 - 8 - 2 × 16 = 655, or 605 once a
    // trailing control takes 42 + 8. In the wide layout it is 230 when idle and 430 when focused
    // or holding text, whatever the trailing control.
    const Case cases[] = {
        {"narrow", 699, false, false, {}, false, 655},
        {"narrow with a trailing control", 699, true, false, {}, false, 605},
        {"narrow and focused", 699, false, true, {}, false, 655},
        {"wide and idle", 700, false, false, {}, true, 230},
        {"wide and focused", 700, false, true, {}, true, 430},
        {"wide holding text", 700, false, false, QStringLiteral("blue"), true, 430},
        {"wide with a trailing control", 1000, true, true, {}, true, 430},
        {"wide, trailing, little room", 700, true, true, {}, true, 430},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text.setText(c.typed);
        BannerSearchPill* pill = makePill({.trailing = c.trailing});
        SpaceHeader* header = atWidth(c.width, pill);
        if (c.focused) {
            // Keyboard focus only takes effect in the active window, so the window is activated
            // first.
            window.activateWindow();
            pill->field()->setFocus();
            settle();
        }
        EXPECT_EQ(header->isWide(), c.wide);
        EXPECT_EQ(pill->fillsWidth(), !c.wide);
        EXPECT_EQ(pill->pillBox()->width(), c.pillWidth);
        if (!c.wide) {
            // 16 px in from the column (4 left, 8 right), 12 px under the subtitle.
            EXPECT_EQ(pill->x(), 4 + 16);
            EXPECT_EQ(pill->y() - (header->subtitleLabel()->geometry().bottom() + 1), 12);
        } else {
            const int w = pill->width();
            // The factors divide up the free space, with 0 meaning flush left or top and 1 flush
            // right or bottom. A 230 px wide pill in a 700 px header would sit at 470 × 0.725 =
            // 340.75, rounded to 341.
            EXPECT_EQ(pill->x(), int(std::lround((c.width - w) * 0.725)));
            EXPECT_EQ(pill->y(), int(std::lround((header->height() - pill->height()) * 0.625)));
        }
        if (c.trailing) {
            QWidget* sort = pill->trailing();
            EXPECT_EQ(sort->x(), pill->pillBox()->width() + 8);
        }
        delete header;
        text.clear();
    }
}

TEST_F(SpaceHeaderTest, TheFloatingPillWidensOver200Ms)
{
    BannerSearchPill* pill = makePill();
    SpaceHeader* header = atWidth(1000, pill);
    // Turned off just for this test, so that the width change runs as an animation that can be
    // found and stepped. It is turned on again at the end.
    setReducedMotion(false);
    // Driven by hand: no event is processed while the change runs.
    pill->field()->setFocus();
    QVariantAnimation* change = nullptr;
    // Picks the animation by its running state, because the pill may own others that are idle.
    for (auto* animation : pill->findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            change = animation;
    ASSERT_NE(change, nullptr);
    // Once paused, the animation moves only through setCurrentTime, so the widths below do not
    // depend on how fast the test runs.
    change->pause();
    EXPECT_EQ(change->duration(), 200);
    EXPECT_EQ(change->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(pill->pillBox()->width(), 230);
    change->setCurrentTime(100);
    // Half way between 230 and 430 is 330. OutCubic has covered 1 - 0.5³ = 0.875 of the distance
    // at half time, which puts the pill near 405.
    EXPECT_GT(pill->pillBox()->width(), 330); // ease-out: past half way at half the time
    EXPECT_LT(pill->pillBox()->width(), 430);
    // The header keeps the widening pill in its place.
    EXPECT_EQ(pill->x(), int(std::lround((header->width() - pill->width()) * 0.725)));
    change->setCurrentTime(200);
    EXPECT_EQ(pill->pillBox()->width(), 430);
    setReducedMotion(true);
}

TEST_F(SpaceHeaderTest, AHeaderWithoutAPillIsAlwaysNarrow)
{
    // At 1000 px a header with a pill would be wide, so the narrow result here comes from the
    // missing pill alone.
    SpaceHeader* header = atWidth(1000, nullptr);
    EXPECT_FALSE(header->isWide());
    EXPECT_EQ(header->searchPill(), nullptr);
}

TEST_F(SpaceHeaderTest, TheHeightFollowsTheLayout)
{
    SpaceHeader* header = atWidth(699, makePill());
    const int narrow = header->height();
    header->resize(700, header->heightForWidth(700));
    settle();
    // The narrow layout gives the pill a row of its own, 12 px of gap plus 42 px of pill, while
    // the floating pill adds no height.
    EXPECT_EQ(narrow - header->heightForWidth(700), 12 + 42);
    // Asked while the header is 700 wide, which shows that the answer depends on the width passed
    // in and not on the current layout.
    EXPECT_EQ(header->heightForWidth(699), narrow);
}

TEST_F(SpaceHeaderTest, TheClearButtonShowsOnlyWithTextAndACallback)
{
    struct Case {
        const char* name;
        bool controller;
        bool onClear;
        QString typed;
        bool shown;
    };
    const Case cases[] = {
        {"text and callback", true, true, QStringLiteral("love"), true},
        {"no text", true, true, QString(), false},
        {"no callback", true, false, QStringLiteral("love"), false},
        {"no controller", false, true, QStringLiteral("love"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BannerSearchPill* pill = makePill({.controller = c.controller, .onClear = c.onClear});
        SpaceHeader* header = atWidth(1000, pill);
        pill->field()->setFocus();
        // Typed through the field rather than set on the controller, so the case without a
        // controller also has text on screen.
        QTest::keyClicks(pill->field(), c.typed);
        // Focus alone would widen the pill to 430, so it is dropped before the width is used to
        // judge held text.
        pill->field()->clearFocus();
        settle();
        EXPECT_EQ(pill->clearButton()->isVisible(), c.shown);
        // Without a controller nothing counts as held text, so the pill is idle again.
        EXPECT_EQ(pill->hasText(), c.controller && !c.typed.isEmpty());
        EXPECT_EQ(pill->pillBox()->width(), pill->hasText() ? 430 : 230);
        delete header;
        text.clear();
    }
}

TEST_F(SpaceHeaderTest, TypingReportsEveryEditAndClearRunsTheCallback)
{
    BannerSearchPill* pill = makePill();
    atWidth(1000, pill);
    pill->field()->setFocus();
    // keyClicks sends one key at a time, which is why three separate edits are expected.
    QTest::keyClicks(pill->field(), QStringLiteral("abc"));
    EXPECT_EQ(changes, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}));
    EXPECT_EQ(text.text(), QStringLiteral("abc"));
    QTest::mouseClick(pill->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(pill->field()->text(), QString());
    EXPECT_FALSE(pill->clearButton()->isVisible());
    // The page's own change of the text is not an edit.
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(SpaceHeaderTest, TheFirstPageShowsHomeAndAPushedPageTheBackButton)
{
    SpaceHeader* first = makeHeader(nullptr);
    first->setParent(firstPage);
    first->show();
    settle();
    EXPECT_TRUE(first->homeButton()->isVisible());
    EXPECT_FALSE(first->backButton()->isVisible());
    QTest::mouseClick(first->homeButton(), Qt::LeftButton);
    // The header passes no navigator when it asks for the landing page, which the recorder writes
    // as "none".
    EXPECT_EQ(shell.calls, QStringList{QStringLiteral("showLanding none")});

    SpaceHeader* pushed = makeHeader(nullptr);
    pushPage(pushed);
    EXPECT_FALSE(pushed->homeButton()->isVisible());
    EXPECT_TRUE(pushed->backButton()->isVisible());
    QTest::mouseClick(pushed->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(SpaceHeaderTest, SearchEverythingPushesTheSearchPageOnlyOnceOneExists)
{
    SpaceHeader* header = makeHeader(nullptr);
    header->setParent(firstPage);
    header->show();
    settle();
    QTest::mouseClick(header->searchButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);

    // Set after the header was built and already clicked once, so the header must look the route
    // up at each click instead of keeping what it found at construction.
    scope.appRoutes.globalSearch = []() {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("searchPage"));
        return page;
    };
    QTest::mouseClick(header->searchButton(), Qt::LeftButton);
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->top()->content()->objectName(), QStringLiteral("searchPage"));
    EXPECT_TRUE(navigator->top()->isPage());
}

TEST_F(SpaceHeaderTest, TheGradientFollowsTheSpaceSeedThroughThemeChanges)
{
    SpaceHeader* header = atWidth(800, nullptr);
    // Works the gradient out from the seed at the moment of the call, so each comparison uses the
    // theme as it stands after the latest change.
    auto expected = [this]() {
        return scrimmedGradient(heroGradientFromSeed(toArgb(scope.theme->spaceSeed(QStringLiteral("songs")))));
    };
    EXPECT_EQ(header->gradient(), expected());

    await(scope.theme->setSpaceColor(QStringLiteral("songs"), QColor::fromRgba(0xFF8A3838)));
    EXPECT_EQ(header->gradient(), expected());
    const LinearGradient custom = header->gradient();

    // Under another pack the stored songs colour no longer tints the header.
    await(scope.theme->setPack(QStringLiteral("neonGarage")));
    EXPECT_EQ(header->gradient(), expected());
    // Guards against a header that simply kept its old gradient, by comparing with the one copied
    // under the custom colour.
    EXPECT_NE(header->gradient(), custom);
}

TEST_F(SpaceHeaderTest, TextsAreShownLiterally)
{
    const QString markup = QStringLiteral("<b>x</b><img src=x>");
    SpaceHeaderParts parts;
    parts.spaceId = QStringLiteral("songs");
    parts.title = markup;
    parts.subtitle = markup;
    auto* header = new SpaceHeader(scope, std::move(parts));
    pushPage(header);
    EXPECT_EQ(header->titleLabel()->text(), markup);
    EXPECT_EQ(header->subtitleLabel()->text(), markup);
    // The text checks above are not enough, since a rich text label also returns its source from
    // text(). The label's format decides whether the tags are shown or interpreted.
    EXPECT_EQ(richLabels(header), QStringList());
}

} // namespace
