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
    for (const QString& look : kReviewLooks) {
        applyLook(look);
        auto* ear = new EarTrainingScreen(*scope.tools, *scope.prefs, nullptr, std::mt19937(11));
        pushPage(ear);
        saveReview(QStringLiteral("tools-ear-idle-") + look);
        ear->pick((ear->answer() + 3) % 8);
        saveReview(QStringLiteral("tools-ear-answered-") + look);
        navigator->pop();
        settleEvents();
        pushPage(new LyricPromptsScreen(*scope.tools, scope.appRoutes, std::mt19937(5)));
        saveReview(QStringLiteral("tools-prompts-default-") + look);
        navigator->pop();
        settleEvents();
    }
}

} // namespace
