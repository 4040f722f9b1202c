// The tuner configuration check: ranges, non-finite values and the 1.5 x rule.

#include "tn_config.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pitchwell::checkedTnConfig;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fields are compared exactly because the check either passes a value on unchanged or replaces it
// with a constant. NaN is unequal even to itself, so a NaN that slipped through the check fails
// the comparison.
bool same(const TnConfig& a, const TnConfig& b)
{
    return a.a4Hz == b.a4Hz && a.minHz == b.minHz && a.maxHz == b.maxHz && a.inTuneCents == b.inTuneCents
        && a.targetMidiNote == b.targetMidiNote && a.smoothingMode == b.smoothingMode;
}

// Turning the fields into a tuple lets GoogleTest print them as readable numbers in a failure
// message.
std::string text(const TnConfig& c)
{
    return testing::PrintToString(std::make_tuple(c.a4Hz, c.minHz, c.maxHz, c.inTuneCents, c.targetMidiNote,
                                                  c.smoothingMode));
}

TEST(TunerConfig, NullGivesTheDefaults)
{
    const TnConfig expected{440, 55, 1200, 5, -1, 0};
    EXPECT_TRUE(same(checkedTnConfig(nullptr), expected)) << text(checkedTnConfig(nullptr));
}

// Most rows start from the valid record and spoil one field, so they also show that a bad field
// leaves its neighbours alone.
TEST(TunerConfig, OutOfRangeFieldsTakeTheirDefaults)
{
    const TnConfig valid{442, 40, 2000, 3, 64, 1};
    struct Case {
        const char* what;
        TnConfig in;
        TnConfig out;
    };
    // The limits on single fields are inclusive, but the rule between minHz and maxHz is strict.
    // With minHz 150 the bound is 225: 200 fails and 225.001 passes. With minHz 200 a maxHz of
    // exactly 300 fails too. A failure replaces both frequencies with 55 and 1200, even though
    // each was valid by itself.
    const Case cases[] = {
        {"all valid", valid, valid},
        {"range ends are inclusive", {400, 20, 5000, 0.5, 0, 1}, {400, 20, 5000, 0.5, 0, 1}},
        {"upper ends", {480, 200, 5000, 25, 127, 0}, {480, 200, 5000, 25, 127, 0}},
        {"a4Hz NaN", {kNaN, 40, 2000, 3, 64, 1}, {440, 40, 2000, 3, 64, 1}},
        {"a4Hz 399.9", {399.9, 40, 2000, 3, 64, 1}, {440, 40, 2000, 3, 64, 1}},
        {"minHz infinite", {442, kInf, 2000, 3, 64, 1}, {442, 55, 2000, 3, 64, 1}},
        {"minHz 19", {442, 19, 2000, 3, 64, 1}, {442, 55, 2000, 3, 64, 1}},
        {"maxHz 5001", {442, 40, 5001, 3, 64, 1}, {442, 40, 1200, 3, 64, 1}},
        {"maxHz -inf", {442, 40, -kInf, 3, 64, 1}, {442, 40, 1200, 3, 64, 1}},
        {"inTuneCents 0.4", {442, 40, 2000, 0.4, 64, 1}, {442, 40, 2000, 5, 64, 1}},
        {"inTuneCents NaN", {442, 40, 2000, kNaN, 64, 1}, {442, 40, 2000, 5, 64, 1}},
        {"targetMidiNote 128", {442, 40, 2000, 3, 128, 1}, {442, 40, 2000, 3, -1, 1}},
        {"targetMidiNote -2", {442, 40, 2000, 3, -2, 1}, {442, 40, 2000, 3, -1, 1}},
        {"smoothingMode 2", {442, 40, 2000, 3, 64, 2}, {442, 40, 2000, 3, 64, 0}},
        {"smoothingMode -1", {442, 40, 2000, 3, 64, -1}, {442, 40, 2000, 3, 64, 0}},
        {"maxHz 200 is not above 1.5 x 150", {442, 150, 200, 3, 64, 1}, {442, 55, 1200, 3, 64, 1}},
        {"maxHz just above 1.5 x minHz", {442, 150, 225.001, 3, 64, 1}, {442, 150, 225.001, 3, 64, 1}},
        {"maxHz exactly 1.5 x minHz", {442, 200, 300, 3, 64, 1}, {442, 55, 1200, 3, 64, 1}},
        // The rule runs after each field took its default: minHz 250 becomes 55, then 200 > 82.5.
        {"minHz defaulted before the rule", {442, 250, 200, 3, 64, 1}, {442, 55, 200, 3, 64, 1}},
    };
    for (const Case& c : cases) {
        // The input is passed by pointer and the checked copy is returned, so the table's const
        // record can be printed and reused afterwards.
        const TnConfig got = checkedTnConfig(&c.in);
        EXPECT_TRUE(same(got, c.out)) << c.what << ": got " << text(got) << ", expected " << text(c.out);
    }
}

} // namespace
