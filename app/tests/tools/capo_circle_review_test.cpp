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
    for (const QString& look : kReviewLooks) {
        applyLook(look);
        pushPage(new CapoCalculatorScreen(*scope.tools, false, {}));
        saveReview(QStringLiteral("tools-capo-default-") + look);
        navigator->pop();
        settleEvents();
        pushPage(new CapoCalculatorScreen(*scope.tools, true, QStringLiteral("F#m")));
        saveReview(QStringLiteral("tools-capo-pick-") + look);
        navigator->pop();
        settleEvents();
        auto* circle = new CircleOfFifthsScreen(*scope.tools, nullptr);
        pushPage(circle);
        saveReview(QStringLiteral("tools-circle-c-") + look);
        circle->select(6);
        saveReview(QStringLiteral("tools-circle-fsharp-") + look);
        navigator->pop();
        settleEvents();
    }
}

} // namespace
