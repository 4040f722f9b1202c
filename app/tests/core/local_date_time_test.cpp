#include "core/local_date_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// ctest runs these with TZ=Europe/Berlin (CET, CEST from the last Sunday of March).
namespace {

struct ParseCase {
    const char* input;
    std::optional<std::string> written; // nullopt: does not parse
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ParsesLenientlyAndWritesTheStoredForm)
{
    const ParseCase& c = GetParam();
    const auto parsed = LocalDateTime::parse(std::string_view(c.input));
    if (!c.written) {
        EXPECT_FALSE(parsed.has_value()) << c.input;
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed->toIsoStdString(), *c.written) << c.input;
    // What we write reads back as the same value.
    EXPECT_EQ(LocalDateTime::parse(*c.written), parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, ParseTable,
    ::testing::Values(ParseCase{"2026-03-01", "2026-03-01T00:00:00.000"},
                      ParseCase{"2026-03-01T10:00:00", "2026-03-01T10:00:00.000"},
                      ParseCase{"2026-03-01T10:00:00.5", "2026-03-01T10:00:00.500"},
                      ParseCase{"2026-03-01T10:00:00,5", "2026-03-01T10:00:00.500"},
                      ParseCase{"2026-03-01T10:00:00.123456", "2026-03-01T10:00:00.123456"},
                      ParseCase{"2026-03-01T10:00:00.1234567", "2026-03-01T10:00:00.123456"},
                      ParseCase{"2026-03-01T10:00:00.120000", "2026-03-01T10:00:00.120"},
                      ParseCase{"2026-03-01 10:00", "2026-03-01T10:00:00.000"},
                      ParseCase{"2026-03-01T10", "2026-03-01T10:00:00.000"},
                      ParseCase{"20260301T101530", "2026-03-01T10:15:30.000"},
                      ParseCase{"2026-03-01T10:00:00Z", "2026-03-01T10:00:00.000Z"},
                      ParseCase{"2026-03-01T10:00:00+02:00", "2026-03-01T08:00:00.000Z"},
                      ParseCase{"2026-03-01T10:00:00-0130", "2026-03-01T11:30:00.000Z"},
                      ParseCase{"2026-03-01T01:00:00+03", "2026-02-28T22:00:00.000Z"},
                      ParseCase{"2024-02-29", "2024-02-29T00:00:00.000"},
                      // Summer time: the local wall clock is kept across the DST change.
                      ParseCase{"2026-07-15T23:30:00.000", "2026-07-15T23:30:00.000"},
                      ParseCase{"garbage", std::nullopt}, ParseCase{"2026-13-01", std::nullopt},
                      ParseCase{"2026-02-30", std::nullopt}, ParseCase{"2025-02-29", std::nullopt},
                      ParseCase{"2026-03-01T25:00", std::nullopt}, ParseCase{"2026-03-01T10:60", std::nullopt},
                      ParseCase{"2026-03-01T10:00:00.", std::nullopt}, ParseCase{"2026-03-01T10:00:00+2", std::nullopt},
                      ParseCase{"2026-03-01x", std::nullopt}, ParseCase{"", std::nullopt},
                      ParseCase{"2026-03-01T10:00:00 ", std::nullopt}));

TEST(LocalDateTime, LocalStampsFollowTheSystemZoneAcrossDaylightSaving)
{
    // 10:00 in winter is 09:00 UTC, in summer 08:00 UTC.
    const auto winter = LocalDateTime::parse("2026-03-01T10:00:00");
    const auto summer = LocalDateTime::parse("2026-07-01T10:00:00");
    ASSERT_TRUE(winter && summer);
    EXPECT_EQ(winter->toUtc().toIsoStdString(), "2026-03-01T09:00:00.000Z");
    EXPECT_EQ(summer->toUtc().toIsoStdString(), "2026-07-01T08:00:00.000Z");
    // A UTC stamp shown in local time.
    EXPECT_EQ(LocalDateTime::parse("2026-07-01T08:00:00Z")->toLocal().toIsoStdString(), "2026-07-01T10:00:00.000");
}

TEST(LocalDateTime, EqualityComparesTheZoneFlagOrderingOnlyTheInstant)
{
    const auto local = *LocalDateTime::parse("2026-03-01T10:00:00");
    const auto utc = local.toUtc();
    EXPECT_NE(local, utc);
    EXPECT_FALSE(local < utc || utc < local);
    EXPECT_LT(local, local.addMicroseconds(1));
}

TEST(LocalDateTime, PreEpochMicrosecondsFormatAndRoundTrip)
{
    const auto t = LocalDateTime::fromMicrosecondsSinceEpoch(-1, true);
    EXPECT_EQ(t.toIsoStdString(), "1969-12-31T23:59:59.999999Z");
    EXPECT_EQ(LocalDateTime::parse(t.toIsoStdString()), t);
}

} // namespace
