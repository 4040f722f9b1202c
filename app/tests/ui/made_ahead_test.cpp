/*
 * Checks that a value computed ahead on a worker thread is handed over only when it is finished,
 * only once and only for the key it was made for. Occupied workers, waitForDone() and semaphores
 * fix the state of the job at each take(), so the results do not hang on timing.
 */
#include "ui_fixture.h"

#include "kit/ui/made_ahead.h"
#include "support/busy_picture_workers.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>

namespace {

class MadeAheadTest : public UiTest
{
};

TEST_F(MadeAheadTest, APictureNoWorkerBeganIsLeftToItsPaintAndNotMadeTwice)
{
    std::atomic_int runs{0};
    {
        BusyPictureWorkers busy;
        MadeAhead<int> taken([&runs] { return ++runs; });
        EXPECT_FALSE(taken.take()) << "no worker began it: the paint makes it";
        MadeAhead<int> dropped([&runs] { return ++runs; });
        dropped.drop();
        EXPECT_FALSE(dropped.isPending());
    }
    EXPECT_EQ(runs, 0) << "neither queued job ran once its paint had made it or it was dropped";
}

TEST_F(MadeAheadTest, OnlyAFinishedPictureIsTakenFromItsWorker)
{
    MadeAhead<int> made([] { return 7; });
    pictureWorkers().waitForDone();
    EXPECT_TRUE(made.isFinished());
    EXPECT_EQ(made.take(), 7);
    EXPECT_FALSE(made.isPending());
    EXPECT_FALSE(made.take()) << "taken once";

    MadeAhead<int> sized;
    sized.start(QStringLiteral("800x600"), [] { return 1; });
    EXPECT_TRUE(sized.isMaking(QStringLiteral("800x600")));
    pictureWorkers().waitForDone();
    // The mismatch also uses the value up: nothing is pending afterwards, and start() can be
    // called with the new key.
    EXPECT_FALSE(sized.take(QStringLiteral("640x600"))) << "a picture made for another size is not shown";
    EXPECT_FALSE(sized.isPending());
    sized.start(QStringLiteral("640x600"), [] { return 2; });
    pictureWorkers().waitForDone();
    EXPECT_EQ(sized.take(QStringLiteral("640x600")), 2);

    // began shows that the job is running and go holds it there, so take() meets a job that is
    // neither queued nor finished.
    QSemaphore began, go;
    MadeAhead<int> underWay([&] {
        began.release();
        go.acquire();
        return 9;
    });
    began.acquire();
    EXPECT_FALSE(underWay.take()) << "the paint does not wait for a picture still being made";
    go.release();
    // The job uses the two semaphores by reference, so it has to be over before they go out of
    // scope.
    pictureWorkers().waitForDone();
}

} // namespace
