/*
 * Tests the feedback form with a sender that waits for the test's answer. A click on send hands
 * over the text and its kind, which are recorded before the sender suspends, and the page stays in
 * its sending state until the test answers true or false. That makes the time between click and
 * reply observable, and lets one page go through a failure and then a success.
 */
#include "settings_fixture.h"

#include "features/settings/feedback_screen.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"

#include <QPlainTextEdit>
#include <QTest>

#include <optional>

namespace {

// Holds each message until the test answers it.
struct HeldSender {
    QStringList messages, kinds;
    // A finished promise cannot be used again, so each message gets a new one. It is empty until
    // the first send, and answer() must not be called before that.
    std::optional<QPromise<bool>> pending;

    FeedbackScreen::Sender sender()
    {
        // The lambda holds a pointer to this object, which therefore has to outlive any page that
        // may still send.
        return [this](QString message, QString kind) -> QCoro::Task<bool> {
            messages << message;
            kinds << kind;
            pending.emplace();
            pending->start();
            QFuture<bool> answer = pending->future();
            co_return co_await answer;
        };
    }
    void answer(bool ok)
    {
        // The result goes in before finish(), because a finished future accepts no more results
        // and the waiting sender would have nothing to return.
        pending->addResult(ok);
        pending->finish();
    }
};

class FeedbackTest : public SettingsTest
{
protected:
    FeedbackScreen* open()
    {
        auto* page = new FeedbackScreen(held.sender());
        push(page, QStringLiteral("feedback"));
        return page;
    }
    QPlainTextEdit* message() const { return part<QPlainTextEdit>(QStringLiteral("feedback.message")); }

    HeldSender held;
};

} // namespace

TEST_F(FeedbackTest, BlanksCannotBeSentAndTheKindStartsAsIdea)
{
    FeedbackScreen* page = open();
    EXPECT_EQ(page->kind(), QStringLiteral("idea"));
    EXPECT_FALSE(part(QStringLiteral("feedback.send"))->isEnabled());
    message()->setPlainText(QStringLiteral("   \n  "));
    EXPECT_FALSE(part(QStringLiteral("feedback.send"))->isEnabled());
    message()->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(part(QStringLiteral("feedback.send"))->isEnabled());
    saveReview(QStringLiteral("settings-feedback-idea-classic-light"));
}

TEST_F(FeedbackTest, TheFieldHoldsAtMost2000AndSendsTrimmed)
{
    open();
    // Two spaces and 2,100 letters make 2,102 characters, of which the field keeps the first
    // 2,000, spaces included. Trimming happens only on sending, so 1,998 letters arrive.
    message()->setPlainText(QStringLiteral("  ") + QString(2100, QLatin1Char('a')));
    EXPECT_EQ(message()->toPlainText().size(), FeedbackScreen::kMaxChars);
    click(QStringLiteral("feedback.kind.0"));
    click(QStringLiteral("feedback.send"));
    ASSERT_EQ(held.messages.size(), 1);
    EXPECT_EQ(held.messages.first(), QString(1998, QLatin1Char('a')));
    EXPECT_EQ(held.kinds.first(), QStringLiteral("bug"));
    // Lets the suspended send finish before the page and the sender are torn down.
    held.answer(false);
    settle();
}

TEST_F(FeedbackTest, ATakenMessageClosesThePageAFailureKeepsTheText)
{
    open();
    message()->setPlainText(QStringLiteral("The metronome drifts"));
    click(QStringLiteral("feedback.send"));
    // The button stays off while the answer is outstanding, so the same message cannot be sent
    // twice.
    EXPECT_FALSE(part(QStringLiteral("feedback.send"))->isEnabled());
    saveReview(QStringLiteral("settings-feedback-sending-classic-light"));
    held.answer(false);
    settleUntil([this] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("Couldn't send — check your connection and try again."));
    EXPECT_EQ(message()->toPlainText(), QStringLiteral("The metronome drifts"));
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("feedback"));

    click(QStringLiteral("feedback.send"));
    held.answer(true);
    settleUntil([this] { return snackText() == QStringLiteral("Thank you! Every message gets read."); });
    settleUntil([this] { return navigator->top()->name() == QStringLiteral("first"); });
}
