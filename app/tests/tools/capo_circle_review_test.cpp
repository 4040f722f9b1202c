/*
 * Walks both pages through each classic look and saves an image per state, popping a page before
 * the next is pushed so that the images do not build on one another.
 */
#include "tools_fixture.h"

#include "features/tools/screens/capo_calculator_screen.h"
#include "features/tools/screens/circle_of_fifths_screen.h"
#include "kit/ui/navigator.h"
#include "services/tone/tone_player.h"

// Renders the capo calculator and the circle of fifths into build/ui-review/.
namespace {

using CapoCircleReviewTest = ToolsTest;

TEST_F(CapoCircleReviewTest, Pages)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        pushPage(new CapoCalculatorScreen(*scope.tools, false, {}));
        saveReview(QStringLiteral("tools-capo-default-") + QLatin1String(look.name));
        navigator->pop();
        settle();
        pushPage(new CapoCalculatorScreen(*scope.tools, true, QStringLiteral("F#m")));
        saveReview(QStringLiteral("tools-capo-pick-") + QLatin1String(look.name));
        navigator->pop();
        settle();
        // No tone player is passed, so this page is drawn without sound.
        auto* circle = new CircleOfFifthsScreen(*scope.tools, nullptr);
        pushPage(circle);
        saveReview(QStringLiteral("tools-circle-c-") + QLatin1String(look.name));
        // Position 6 is F#, six steps clockwise from C; the second image reuses the open page.
        circle->select(6);
        saveReview(QStringLiteral("tools-circle-fsharp-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}

} // namespace
