#include "reliability/crash_harness.h"
#include "support/temp_home.h"

#include "build_tree.h"

#include <gtest/gtest.h>

// A writer saving songs and setlists is killed (SIGKILL) at 50 seeded moments and restarted on the
// same folder. A power cut cannot be simulated here: a killed process loses nothing the kernel
// already holds. The stores sync the file and then its folder before a save is acknowledged,
// which is what keeps a save through a power cut.
class CrashSafetyTest : public TempHomeTest
{
};

TEST_F(CrashSafetyTest, killsDuringSavesLoseNoAcknowledgedSaveAndLeaveEveryStoreReadable)
{
    const CrashRunReport report = runCrashKills({
        .driver = test_build_tree::qtPath(MELVARRA_CRASH_DRIVER),
        .dataFolder = home.dataDir(),
        .kills = 50,
        .seed = 20'261'214,
        .progress = {},
    });

    EXPECT_EQ(report.kills, 50);
    EXPECT_EQ(report.failures(), 0) << qPrintable(report.problems.join(QLatin1Char('\n')));
    // Most runs are killed after their first acknowledged save, so a run that proves nothing (the
    // writer never saving) shows here.
    EXPECT_GE(report.acknowledged, 30);
}
