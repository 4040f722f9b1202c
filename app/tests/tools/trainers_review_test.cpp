/*
 * Saves images of the ear training screen before and after an answer, and of the prompts screen,
 * building both from fixed seeds so that a run draws the same question and prompt as the last.
 */
#include "tools_fixture.h"

#include "features/tools/screens/ear_training_screen.h"
#include "features/tools/screens/lyric_prompts_screen.h"
#include "kit/ui/navigator.h"
#include "services/tone/tone_player.h"

// Renders ear training and the prompts into build/ui-review/.
namespace {

using TrainersReviewTest = ToolsTest;

TEST_F(TrainersReviewTest, EarAndPrompts)
{
    for (const ReviewLook& look : kClassicLooks) {
        applyLook(look);
        auto* ear = new EarTrainingScreen(*scope.tools, *scope.prefs, nullptr, std::mt19937(11));
        pushPage(ear);
        saveReview(QStringLiteral("tools-ear-idle-") + QLatin1String(look.name));
        // Picks a wrong answer that stays within the eight cells: with 6 right, it picks (6 + 3) %
        // 8 = 1.
        ear->pick((ear->answer() + 3) % 8);
        saveReview(QStringLiteral("tools-ear-answered-") + QLatin1String(look.name));
        navigator->pop();
        settle();
        pushPage(new LyricPromptsScreen(*scope.tools, scope.appRoutes, std::mt19937(5)));
        saveReview(QStringLiteral("tools-prompts-default-") + QLatin1String(look.name));
        navigator->pop();
        settle();
    }
}

} // namespace
