/*
 * Pins down the drum bars and styles that the loop tools depend on. The first tests cover the
 * stored JSON form of a bar: lenient about length and range, strict about types, and stable when
 * written and read again. Later ones compare the style patterns and named presets step by step,
 * then check labels, text forms and the lookup of styles by stored index. Rows are mostly written
 * through rowOf, which fills the steps left out with 0.
 */
#include "features/practice/dsp/drum_patterns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Lists the leading steps and leaves the rest at 0: {2, 1} means a 2, a 1 and then silence.
// Nothing stops a list longer than the row, so keep it to 16 values.
DrumRow rowOf(std::initializer_list<int> head)
{
    DrumRow r{};
    std::size_t i = 0;
    for (int v : head)
        r[i++] = v;
    return r;
}

struct RowCase {
    // Becomes part of the test's name, so it must be unique and use letters, digits and
    // underscores.
    const char* name;
    const char* json;
    DrumRow kick;
};

class DrumBarReadRow : public testing::TestWithParam<RowCase>
{};

// Each case gives no snare key, so the snare row must stay all zero; kick values leaking into
// another row would show here.
TEST_P(DrumBarReadRow, ReadsTheKickRowByTheStoredRule)
{
    const RowCase& c = GetParam();
    const DrumBar bar = DrumBar::fromJson(Json::parse(c.json));
    EXPECT_EQ(bar.kick, c.kick);
    EXPECT_EQ(bar.snare, DrumRow{});
}

// In the clamping case 7 becomes 4, -1 and -0.5 become 0, and 1.9 and 3.99 lose their fraction to
// give 1 and 3. The clamp has to come before the conversion to int, because converting 1e300
// directly is undefined.
INSTANTIATE_TEST_SUITE_P(
    Rows, DrumBarReadRow,
    testing::Values(RowCase{"empty_object", "{}", DrumRow{}}, RowCase{"null_row", R"({"k": null})", DrumRow{}},
                    RowCase{"short_row_is_padded", R"({"k": [2, 1]})", rowOf({2, 1})},
                    RowCase{"long_row_keeps_first_16",
                            R"({"k": [1,2,3,4,0,1,2,3,4,0,1,2,3,4,0,1, 2,2,2,2]})",
                            rowOf({1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1})},
                    RowCase{"out_of_range_and_reals_are_clamped_then_truncated",
                            R"({"k": [7, -1, 1.9, 1e300, -1e300, -0.5, 3.99, 18446744073709551615]})",
                            rowOf({4, 0, 1, 4, 0, 0, 3, 4})},
                    RowCase{"other_keys_are_ignored", R"({"n": "Mine", "k": [0, 3], "x": [9]})", rowOf({0, 3})}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(DrumBar, EmptyObjectReadsAsAnEmptyBar)
{
    const DrumBar bar = DrumBar::fromJson(Json::object());
    EXPECT_TRUE(bar.isEmpty());
    DrumBar one = bar;
    // Sets the last step of the last row, so a check that stops early or skips a row would still
    // call the bar empty.
    one.openHat[15] = 1;
    EXPECT_FALSE(one.isEmpty());
}

// A null row reads as empty, but a wrong type is an error, even a boolean, which C++ would turn
// into a number. The last two texts are not objects at all.
TEST(DrumBar, RefusesRowsThatAreNotArraysAndElementsThatAreNotNumbers)
{
    for (const char* text : {R"({"k": 2})", R"({"s": "x"})", R"({"hc": [1, "2"]})", R"({"ho": [true]})",
                             R"({"k": [[1]]})", R"([1, 2])", R"("bar")"}) {
        EXPECT_THROW(DrumBar::fromJson(Json::parse(text)), DrumBarReadError) << text;
    }
}

TEST(DrumBar, WritesTheFourRowsInOrderAndNothingElse)
{
    DrumBar bar;
    bar.kick[0] = 2;
    // Compares the text, so key order and extra keys count as well as the values.
    EXPECT_EQ(bar.toJson().dump(), R"({"k":[2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
                                   R"("s":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
                                   R"("hc":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],)"
                                   R"("ho":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})");
}

TEST(DrumBar, EveryLevelSurvivesARoundTrip)
{
    DrumBar bar;
    // The remainder runs through levels 0 to 4, and each row starts one level later: step 0 holds
    // 0, 1, 2 and 3. Swapped rows would therefore not compare equal.
    for (std::size_t k = 0; k < 16; ++k) {
        bar.kick[k] = static_cast<int>(k % 5);
        bar.snare[k] = static_cast<int>((k + 1) % 5);
        bar.closedHat[k] = static_cast<int>((k + 2) % 5);
        bar.openHat[k] = static_cast<int>((k + 3) % 5);
    }
    // Through text, as the loop lab stores it.
    EXPECT_EQ(DrumBar::fromJson(Json::parse(bar.toJson().dump())), bar);
}

TEST(DrumBarFor, PlacesTheStylePatternOnSixteenSteps)
{
    const DrumBar pop = drumBarFor(DrumStyle::pop);
    EXPECT_EQ(pop.kick, rowOf({2, 0, 0, 0, 0, 0, 2, 0, 2}));
    EXPECT_EQ(pop.snare, rowOf({0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 2}));
    // The closed hat stops at step 12 because the open hat takes step 14.
    EXPECT_EQ(pop.closedHat, rowOf({2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2}));
    EXPECT_EQ(pop.openHat, rowOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));

    EXPECT_EQ(drumBarFor(DrumStyle::dance).closedHat, DrumRow{});

    // The 3/4 pattern sits on the first twelve steps; its ghost snares become level 1.
    const DrumBar waltz = drumBarFor(DrumStyle::waltz);
    // A beat is four steps, so beats two and three fall on steps 4 and 8, and steps 12 to 15 stay
    // 0.
    EXPECT_EQ(waltz.kick, rowOf({2}));
    EXPECT_EQ(waltz.snare, rowOf({0, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(waltz.closedHat, rowOf({0, 0, 0, 0, 2, 0, 0, 0, 2}));
}

TEST(DrumBarPresets, HoldThirteenUniqueBarsWithTheFillsLast)
{
    const std::vector<std::string> names{"Backbeat",     "Four on the floor", "Pop lift",     "Half-time",
                                         "Boom bap",     "Trap hats",         "Reggaetón",    "Motown stomp",
                                         "Driving 8ths", "Heartbeat",         "Snare build",  "Last-beat roll",
                                         "The stop"};
    // Stops the test on a size mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(kDrumBarPresets.size(), names.size());
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const DrumBarPreset& p = kDrumBarPresets[i];
        EXPECT_EQ(p.name, names[i]);
        // Indexes 10, 11 and 12 are the three fills; a new groove has to go in before them.
        EXPECT_EQ(p.isFill, i >= 10) << p.name;
        EXPECT_FALSE(p.description.empty());
        EXPECT_FALSE(p.bar.isEmpty());
        seen.insert(std::string(p.name));
        // Compares addresses: the lookup must answer the table's own entry. With a repeated name,
        // one of the two entries would fail here.
        ASSERT_EQ(drumBarPreset(p.name), &p);
    }
    EXPECT_EQ(seen.size(), names.size());
    // The lookup minds capitals: "Boom bap" is in the table, "Boom Bap" is not and gives nullptr.
    EXPECT_EQ(drumBarPreset("Boom Bap"), nullptr);
}

TEST(DrumBarPresets, ExpandTheirStepMaps)
{
    // The lookups here are used without a null check, so the names must match the table exactly.
    const DrumBar& backbeat = drumBarPreset("Backbeat")->bar;
    EXPECT_EQ(backbeat.kick, rowOf({2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1}));
    EXPECT_EQ(backbeat.closedHat, rowOf({2, 0, 1, 0, 2, 0, 1, 0, 2, 0, 1, 0, 2, 0, 1}));
    EXPECT_EQ(drumBarPreset("Trap hats")->bar.closedHat, rowOf({2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1}));
    // Hits on steps 3 and 6 come again eight steps later, on 11 and 14.
    EXPECT_EQ(drumBarPreset("Reggaetón")->bar.snare, rowOf({0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 2}));
    // A single hit on step 0, with silence to the end of the bar.
    const DrumBar& stop = drumBarPreset("The stop")->bar;
    EXPECT_EQ(stop.kick, rowOf({2}));
    EXPECT_EQ(stop.snare, rowOf({2}));
    EXPECT_EQ(stop.closedHat, DrumRow{});
    EXPECT_EQ(stop.openHat, rowOf({2}));
}

TEST(Styles, HaveTheirLabelsTextFormsAndMetre)
{
    EXPECT_EQ(drumStyleLabel(DrumStyle::waltz), "Waltz 3/4");
    EXPECT_EQ(drumStyleText(DrumStyle::halfTime), "DrumStyle.halfTime");
    EXPECT_EQ(drumStyleDescription(DrumStyle::dance), "Four-on-the-floor — kick every beat");
    EXPECT_EQ(bassStyleLabel(BassStyle::eighths), "Eighths");
    EXPECT_EQ(bassStyleText(BassStyle::rootFifth), "BassStyle.rootFifth");
    for (DrumStyle s : kDrumStyles)
        EXPECT_EQ(beatsPerBar(s), s == DrumStyle::waltz ? 3 : 4);
    // Three beats of four steps, in line with the three beats checked above.
    EXPECT_EQ(patternFor(DrumStyle::waltz).steps, 12);
    EXPECT_DOUBLE_EQ(patternFor(DrumStyle::shuffle).swing, 0.33);
    // Stored indexes from elsewhere may be anything.
    EXPECT_EQ(drumStyleAt(-3), DrumStyle::rock);
    // Indexes outside the range go to the nearest end: -3 to the first style, 99 to the last.
    EXPECT_EQ(drumStyleAt(99), DrumStyle::waltz);
    EXPECT_EQ(bassStyleAt(4), BassStyle::groove);
}

} // namespace
