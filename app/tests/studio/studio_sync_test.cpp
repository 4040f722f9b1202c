/*
 * Checks how measured lags are folded into the stored sync compensation, and how clock drift is
 * worked out from pairs of positions. The first test feeds one StudioSync a chain of measurements
 * in which each step starts from the compensation and pending value the last one left, and
 * compares state, preferences and mixer as it goes. The second calls the static driftRatio on
 * made-up pairs and needs no studio.
 */
#include "studio_host.h"

#include "features/practice/screens/studio/studio_sync.h"

namespace {

class StudioSyncTest : public StudioHostTest
{
protected:
    void open()
    {
        loadAll();
        openStudio(addWavDemo(QStringLiteral("Sync"), {1000}));
    }
    std::optional<qint64> stored(const char* stem) const
    {
        return scope.prefs->getInt(QString::fromLatin1(stem) + QStringLiteral(".default"));
    }
};

TEST_F(StudioSyncTest, MeasuredLagsRefineTheCompensationOnlyWhenTheyAgree)
{
    open();
    StudioSync sync(state());
    struct Step {
        int measured;
        int comp;
        std::optional<int> pending;
    };
    // Uncalibrated: the first measurement is taken as it is.
    EXPECT_EQ(sync.refineCalibration(100), 100);
    EXPECT_TRUE(state().m_syncCalibrated);
    // The order matters. 205 is 97 from the compensation but 45 from the pending 250, so it is
    // taken outright; the last 250 is then 45 from 205 and blends to 0.6 × 205 + 0.4 × 250 = 223.
    const Step steps[] = {
        {120, 108, std::nullopt}, // round(0.6 × 100 + 0.4 × 120)
        {160, 108, 160}, // 52 away: pending
        {250, 108, 250}, // far from the pending one too: it replaces it
        {205, 205, std::nullopt}, // exactly 45 from the pending one agrees
        {250, 223, std::nullopt}, // exactly 45 from the compensation agrees
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.measured);
        EXPECT_EQ(sync.refineCalibration(s.measured), s.comp);
        EXPECT_EQ(state().m_syncCompMs, s.comp);
        EXPECT_EQ(state().m_syncPendingMs, s.pending);
        EXPECT_EQ(stored("demo.syncPendingMs.v2"), s.pending ? std::optional<qint64>(*s.pending) : std::nullopt);
        if (!s.pending) {
            EXPECT_EQ(stored("demo.syncCompMs.v2"), s.comp);
        }
    }
    EXPECT_EQ(scope.prefs->getBool(QStringLiteral("demo.syncCompCalibrated.v2.default")), true);
    // The product is 133.8 ms; the mixer gets it as 134 whole milliseconds.
    EXPECT_EQ(mixer()->mixLatencyUs(), 134'000); // 0.6 × 223
}

TEST(StudioDrift, OnlyModerateDriftIsCorrected)
{
    struct Case {
        double ratio;
        double expected;
    };
    const Case cases[] = {{1.00002, 1.0}, {1.0005, 1.0005}, {1.004, 1.0}, {0.9995, 0.9995}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const QList<std::pair<double, double>> start{{1000, 1000}, {1030, 1030}, {1060, 1060}};
        QList<std::pair<double, double>> end;
        for (int i = 0; i < 4; ++i) {
            const double captured = 61000 + 30 * i;
            // The second number is the captured position. With ratio 1.0005, 61000 is paired with
            // 1000 + 60000 × 1.0005 = 61030.
            end.append({1000 + (captured - 1000) * c.ratio, captured});
        }
        EXPECT_NEAR(StudioSync::driftRatio(start, end), c.expected, 1e-6);
    }
    EXPECT_EQ(StudioSync::driftRatio({{0, 0}}, {{40000, 40000}, {40030, 40030}}), 1.0) << "fewer than 3 end pairs";
    EXPECT_EQ(StudioSync::driftRatio({{0, 0}}, {{20000, 20000}, {20030, 20030}, {20060, 20060}}), 1.0) << "spans too short";
}

} // namespace
