// ScreenWake's hold counting, the audio ownership hand-over and the level meter.

#include "core/audio_session.h"
#include "core/level_meter.h"
#include "core/screen_wake.h"
#include "platform/fakes/fake_keep_awake.h"

#include "support/await.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Tests three small parts of the core: the counted holds that keep the screen awake, the hand-over
// of the audio from one owner to the next, and the conversion of a level to a meter position.
// ScreenWake and AudioSession keep their state for the whole process, so their fixtures reset it
// before and after each test. A fake facility records each switch in order, and the hand-over
// tests use coroutines as yield callbacks to control when, or whether, an owner lets go.
class Wake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting before the fake is installed keeps the reset itself out of the recorded
        // switches.
        ScreenWake::resetForTest();
        ScreenWake::setFacility(facility);
    }
    void TearDown() override { ScreenWake::resetForTest(); }

    std::shared_ptr<FakeKeepAwake> facility = std::make_shared<FakeKeepAwake>();
};

TEST_F(Wake, TheFacilityIsSwitchedOnlyWhenTheFirstReasonComesAndTheLastGoes)
{
    struct Step {
        bool hold;
        const char* reason;
        QList<bool> switches; // the facility's switches so far
    };
    // Holds are counted, not merely noted by reason: "stage" is held twice, so after one release
    // of it and the release of "recording" the screen stays on, and only the second "stage"
    // release adds the false.
    const Step steps[] = {
        {false, "stage", {}},            // never held: nothing touched
        {true, "stage", {true}},
        {true, "stage", {true}},
        {true, "recording", {true}},
        {false, "stage", {true}},
        {false, "recording", {true}},
        {false, "stage", {true, false}},
        {false, "stage", {true, false}}, // released once too often: nothing
    };
    for (const Step& s : steps) {
        const QString reason = QString::fromLatin1(s.reason);
        if (s.hold)
            ScreenWake::hold(reason);
        else
            ScreenWake::release(reason);
        EXPECT_EQ(facility->switches(), s.switches) << (s.hold ? "hold " : "release ") << s.reason;
    }
    EXPECT_FALSE(ScreenWake::isOn());
}

TEST_F(Wake, AFailingFacilityIsIgnoredAndTheFlagStillFollows)
{
    // The failing fake still records each attempt, which is why the list ends as {true, false}
    // although no switch succeeded.
    facility->setFailing(true);
    ScreenWake::hold(QStringLiteral("tuner"));
    EXPECT_TRUE(ScreenWake::isOn());
    ScreenWake::hold(QStringLiteral("live"));
    EXPECT_EQ(facility->switches().size(), 1) << "already on: no second switch";
    ScreenWake::release(QStringLiteral("tuner"));
    ScreenWake::release(QStringLiteral("live"));
    EXPECT_FALSE(ScreenWake::isOn());
    EXPECT_EQ(facility->switches(), (QList<bool>{true, false}));
}

class Session : public ::testing::Test
{
protected:
    void SetUp() override { AudioSession::resetForTest(); }
    void TearDown() override { AudioSession::resetForTest(); }
};

// The text is taken by value so that it lives in the coroutine's frame; the log is a reference and
// must outlive the task.
QCoro::Task<> noted(QStringList& log, QString what)
{
    log.append(what);
    co_return;
}

TEST_F(Session, ANewOwnerWaitsForTheOldOneToYield)
{
    QStringList log;
    await(AudioSession::claim(QStringLiteral("metronome"), [&]() { return noted(log, QStringLiteral("metronome yields")); }));
    EXPECT_TRUE(log.isEmpty());

    // A future the test completes by hand, standing for an owner that is slow to let go.
    QPromise<void> yielded;
    yielded.start();
    QFuture<void> done = yielded.future();
    // The claim runs the callback of the present owner, the metronome; the tuner's own is only
    // stored for the next claim.
    auto claiming = AudioSession::claim(QStringLiteral("tuner"), [&]() -> QCoro::Task<> {
        log.append(QStringLiteral("tuner yields"));
        co_return;
    });
    // The metronome's yield ran at once and the claim has completed: its yield answered at once.
    EXPECT_EQ(log, QStringList{QStringLiteral("metronome yields")});
    await(std::move(claiming));
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("tuner"));

    AudioSession::release(QStringLiteral("metronome"));
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("tuner")) << "a stale release changes nothing";

    // A yield that takes its time holds the claim back; the owner changes only after it.
    auto slowYield = [done]() -> QCoro::Task<> {
        // The copy lives in the coroutine's frame. Captures belong to the lambda object, which may
        // be gone when the coroutine resumes.
        QFuture<void> f = done;
        co_await f;
    };
    // The tuner already owns the audio, so this swaps in slowYield without running the earlier
    // callback.
    await(AudioSession::claim(QStringLiteral("tuner"), slowYield));
    auto waiting = AudioSession::claim(QStringLiteral("metronome"), {});
    EXPECT_FALSE(waiting.isReady());
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("tuner"));
    yielded.finish();
    await(std::move(waiting));
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("metronome"));

    AudioSession::release(QStringLiteral("metronome"));
    EXPECT_EQ(AudioSession::owner(), std::nullopt);
}

TEST_F(Session, AFailingYieldStillHandsTheAudioOver)
{
    await(AudioSession::claim(QStringLiteral("metronome"), []() -> QCoro::Task<> {
        // In a coroutine the exception is kept in the task and comes out where that is awaited.
        // The unreachable co_return is what makes the lambda a coroutine.
        throw std::runtime_error("click engine stuck");
        co_return;
    }));
    await(AudioSession::claim(QStringLiteral("tuner"), {}));
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("tuner"));

    // Here the tuner's callback is empty, so there is nothing to wait for. The next claim replaces
    // this harmless callback with the throwing one, which runs once, when the tuner claims.
    await(AudioSession::claim(QStringLiteral("metronome"), []() -> QCoro::Task<> { co_return; }));
    int yields = 0;
    auto throwsAtOnce = [&yields]() -> QCoro::Task<> {
        ++yields;
        throw std::runtime_error("thrown before any await");
        co_return;
    };
    await(AudioSession::claim(QStringLiteral("metronome"), throwsAtOnce));
    await(AudioSession::claim(QStringLiteral("tuner"), {}));
    EXPECT_EQ(yields, 1) << "the same owner claiming again only replaced its callback";
    EXPECT_EQ(AudioSession::owner(), QStringLiteral("tuner"));
}

TEST(LevelMeter, ASixtyDecibelScaleLinearInDecibels)
{
    struct Case {
        double level;
        double meter;
    };
    // The meter is 1 + dB / 60, held between 0 and 1: 0.1 is -20 dB and gives 2/3, 0.0316 is about
    // -30 dB and gives 0.5, and 0.001 is -60 dB, the bottom.
    const Case cases[] = {
        {0.0, 0.0}, {0.001, 0.0}, {0.0010001, 0.0}, {0.0316, 0.5}, {0.1, 2.0 / 3.0}, {1.0, 1.0}, {1.7, 1.0}, {-0.5, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(levelToMeter(c.level), c.meter, 1e-3) << c.level;
    // NaN fails every ordering comparison, so a plain clamp could let it through to the display.
    EXPECT_EQ(levelToMeter(std::nan("")), 0.0);
    EXPECT_EQ(levelToMeter(0.001), 0.0);
}

} // namespace
