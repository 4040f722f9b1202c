/*
 * Checks how a Loop Lab groove becomes text and comes back. It travels in two forms: as one JSON
 * spec, written by specJson and read by applySpec, and as separate preference keys, written by
 * persist and read by restore, which also accepts chords handed over by another page. The tests
 * fix the exact text, the treatment of values that are out of range or of the wrong type, the move
 * from older keys, and which source wins. The preference tests work on a real file in a temporary
 * folder.
 */
#include "core/preferences.h"
#include "features/tools/screens/loop_lab_state.h"
#include "kit/furniture/app_routes.h"
#include "support/await.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The comparison is by exact text, so the order of keys, decimals such as 0.0 and the missing
// spaces all count. There is no lanes key because this groove has no bass line of its own. The
// lists k, s, hc and ho hold 16 step levels each.
const char* const kDefaultRecipe =
    R"({"v":1,"bpm":90,"key":9,"swing":0.0,"kit":0,"bassProg":33,"padProg":89,"bassStyle":0,"drumsOn":true,)"
    R"("bassOn":true,"padOn":true,"drumVol":1.0,"bassVol":0.9,"padVol":0.8,"seq":[{"n":"Backbeat",)"
    R"("k":[2,0,0,0,0,0,0,0,2,0,1,0,0,0,0,0],"s":[0,0,0,0,2,0,0,0,0,0,0,0,2,0,0,0],)"
    R"("hc":[2,0,1,0,2,0,1,0,2,0,1,0,2,0,1,0],"ho":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
    R"("sections":[{"n":"Loop","c":"Am F C G","y":1,"d":true,"b":true,"p":true}]})";

// The added preset supplies the groove's single bar, the Backbeat of the text above.
LoopLabState started()
{
    LoopLabState s;
    s.addFirstPresetBar();
    return s;
}

// Preferences in a real file, read back through a second instance.
class LoopLabPrefs : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("preferences.json")); }
    // Loads the file anew, so a check sees what was written to disk and not what prefs holds in
    // memory.
    Preferences reread() const { return Preferences(path()); }

    // Declared before prefs, whose initialiser calls path and needs the folder. It is also removed
    // only after prefs is gone.
    QTemporaryDir dir;
    Preferences prefs{path()};
};

TEST(LoopLabSaving, DefaultGrooveWritesTheExactText)
{
    EXPECT_EQ(started().specJson().toStdString(), kDefaultRecipe);
}

TEST(LoopLabSaving, WrittenSpecReadsBackWithLevelsLanesAndRawText)
{
    LoopLabState s = started();
    // The preset bar uses levels 0 to 2 only, so 3 and 4 show that the higher levels survive too.
    s.seq[0].snare[3] = 3;
    s.seq[0].kick[5] = 4;
    s.seqNames[0] = QStringLiteral("Café bar");
    s.lanes = BassLanes{0, std::nullopt, 5};
    s.swing = 0.35;
    s.bassStyle = BassStyle::groove;
    const QString text = s.specJson();
    // The é must stay a plain letter instead of an escape sequence, and an empty lane is written
    // as null.
    EXPECT_TRUE(text.contains(QStringLiteral(R"("n":"Café bar")")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"("lanes":[0,null,5],"seq")")));

    LoopLabState back;
    back.applySpec(text);
    EXPECT_EQ(back.seq, s.seq);
    EXPECT_EQ(back.seqNames, s.seqNames);
    EXPECT_EQ(back.lanes, s.lanes);
    EXPECT_EQ(back.bassStyle, BassStyle::groove);
    // Writing the copy again also covers fields that are not compared above, such as swing.
    EXPECT_EQ(back.specJson(), text);
}

TEST(LoopLabSaving, ApplyStopsAtTheFirstBadValue)
{
    const struct {
        const char* name;
        const char* recipe;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*check)(const LoopLabState& before, const LoopLabState& after);
    } cases[] = {
        {"key as text changes only the tempo", R"({"bpm":120,"key":"D","swing":0.5,"padOn":false})",
            [](const LoopLabState& b, const LoopLabState& a) {
                // The tempo is read before the key, so 120 stays. The wrong type then ends the
                // reading, and neither swing 0.5 nor padOn false is applied.
                EXPECT_EQ(a.bpm, 120);
                EXPECT_EQ(a.key, b.key);
                EXPECT_EQ(a.swing, b.swing);
                EXPECT_TRUE(a.padOn);
            }},
        {"bass style out of range is ignored", R"({"bassStyle":7,"kit":25})",
            [](const LoopLabState& b, const LoopLabState& a) {
                // A number without a matching style is skipped, not forced to the nearest one, and
                // does not keep the kit from being applied.
                EXPECT_EQ(a.bassStyle, b.bassStyle);
                EXPECT_EQ(a.kit, 25);
            }},
        {"tempo truncates", R"({"bpm":92.7})", [](const LoopLabState&, const LoopLabState& a) { EXPECT_EQ(a.bpm, 92); }},
        {"tempo 0 is clamped", R"({"bpm":0})", [](const LoopLabState&, const LoopLabState& a) { EXPECT_EQ(a.bpm, 30); }},
        {"empty seq and sections keep the current ones", R"({"seq":[],"sections":[]})",
            [](const LoopLabState& b, const LoopLabState& a) {
                EXPECT_EQ(a.seq, b.seq);
                EXPECT_EQ(a.sections, b.sections);
            }},
        {"no lanes clears the custom line", R"({"bpm":100})",
            [](const LoopLabState&, const LoopLabState& a) { EXPECT_FALSE(a.lanes.has_value()); }},
        {"not JSON changes nothing", R"({"bpm":)",
            [](const LoopLabState& b, const LoopLabState& a) { EXPECT_EQ(a.specJson(), b.specJson()); }},
        {"a seq element that is not an object stops before sections", R"({"seq":[3],"sections":[{"c":"D"}]})",
            [](const LoopLabState& b, const LoopLabState& a) {
                // Sections are read after the bars, so the broken bar leaves the valid section D
                // unread, and the old bars stay whole.
                EXPECT_EQ(a.seq, b.seq);
                EXPECT_EQ(a.sections, b.sections);
                EXPECT_FALSE(a.lanes.has_value()); // read before the error
            }},
        {"sections select the first and fill the chord line",
            R"({"sections":[{"n":"Intro","c":"D G"},{"n":"Verse","c":"Em"}],"seq":[{"k":[9,-1]}]})",
            [](const LoopLabState&, const LoopLabState& a) {
                // Selecting the first section copies its chords into the chord line.
                EXPECT_EQ(a.chordsText, QStringLiteral("D G"));
                EXPECT_EQ(a.sections.size(), 2);
                // A bar without a name is called My bar. Levels are clamped to 0 to 4, so 9
                // becomes 4 and -1 becomes 0.
                EXPECT_EQ(a.seqNames, QStringList{QStringLiteral("My bar")});
                EXPECT_EQ(a.seq[0].kick[0], 4);
                EXPECT_EQ(a.seq[0].kick[1], 0);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopLabState before = started();
        // The starting state has a bass line, so that a spec which clears it can be told from one
        // that leaves it alone.
        before.lanes = BassLanes{1, 2};
        LoopLabState after = before;
        after.applySpec(QString::fromUtf8(c.recipe));
        c.check(before, after);
    }
}

TEST_F(LoopLabPrefs, FirstSaveWritesTheGrooveAndRemovesLegacyKeys)
{
    // The groove saved below has no bass line of its own, so an old one must not survive the save.
    await(prefs.setString(QStringLiteral("looplab.lanes"), QStringLiteral("[0]")));
    await(prefs.setString(QStringLiteral("looplab.real"), QStringLiteral("x")));
    await(prefs.setString(QStringLiteral("looplab.bass"), QStringLiteral("[0]")));
    await(started().persist(prefs));

    const Preferences saved = reread();
    EXPECT_EQ(saved.getString(QStringLiteral("looplab.sections")).value_or(QString()),
        QStringLiteral(R"([{"n":"Loop","c":"Am F C G","y":1,"d":true,"b":true,"p":true}])"));
    EXPECT_TRUE(saved.getString(QStringLiteral("looplab.seq"))->startsWith(QStringLiteral(R"([{"n":"Backbeat","k":[)")));
    EXPECT_EQ(saved.getInt(QStringLiteral("looplab.bpm")), 90);
    EXPECT_EQ(saved.getInt(QStringLiteral("looplab.padprog")), 89);
    for (const char* gone : {"looplab.lanes", "looplab.real", "looplab.bass", "looplab.drums"})
        EXPECT_FALSE(saved.contains(QString::fromLatin1(gone))) << gone;
}

TEST_F(LoopLabPrefs, SavedGrooveRestoresWithAccentsFlamsAndClampedLevels)
{
    LoopLabState s = started();
    s.seq[0].snare[2] = 3;
    s.seq[0].closedHat[7] = 4;
    s.bpm = 120;
    s.key = 2;
    s.swing = 0.2;
    s.kit = 25;
    s.lanes = BassLanes{0, std::nullopt, 3};
    s.sections.append(LoopSection{QStringLiteral("Chorus"), QStringLiteral("D G")});
    await(s.persist(prefs));

    LoopLabState back;
    // False says that no chords were handed over and the saved groove is in use.
    EXPECT_FALSE(back.restore(reread(), LoopLabInputs{}));
    EXPECT_EQ(back.seq, s.seq);
    EXPECT_EQ(back.sections, s.sections);
    EXPECT_EQ(back.lanes, s.lanes);
    EXPECT_EQ(back.bpm, 120);
    EXPECT_EQ(back.key, 2);
    EXPECT_DOUBLE_EQ(back.swing, 0.2);
    EXPECT_EQ(back.kit, 25);

    // Written straight into the key, without persist, to bring in levels outside 0 to 4.
    await(prefs.setString(QStringLiteral("looplab.seq"), QStringLiteral(R"([{"n":"Odd","k":[9,-1]}])")));
    LoopLabState clamped;
    clamped.restore(prefs, LoopLabInputs{});
    EXPECT_EQ(clamped.seq[0].kick[0], 4);
    EXPECT_EQ(clamped.seq[0].kick[1], 0);
}

TEST_F(LoopLabPrefs, LegacyKeysAreMigratedAndBadValuesSkipped)
{
    // The older drum form lists step numbers instead of levels. Steps 0 and 8 of the kick get
    // level 2, as do 4 and 12 of the snare, while 20 is dropped because a bar has 16 steps.
    await(prefs.setString(QStringLiteral("looplab.drums"), QStringLiteral(R"({"k":[0,8],"s":[4,12,20]})")));
    await(prefs.setString(QStringLiteral("looplab.bass"), QStringLiteral("[0,null,7,12,5]")));
    await(prefs.setString(QStringLiteral("looplab.sections"), QStringLiteral("[{\"n\":5}]")));
    await(prefs.setInt(QStringLiteral("looplab.bpm"), 0));
    LoopLabState s;
    s.restore(prefs, LoopLabInputs{});
    ASSERT_EQ(s.seq.size(), 1u);
    EXPECT_EQ(s.seqNames, QStringList{QStringLiteral("My beat")});
    DrumBar expected;
    expected.kick[0] = expected.kick[8] = 2;
    expected.snare[4] = expected.snare[12] = 2;
    EXPECT_EQ(s.seq[0], expected);
    // The old bass numbers are translated into lanes: 0 stays 0, 7 becomes 3 and 12 becomes 5. The
    // number 5 has no lane and becomes a gap, just like null.
    EXPECT_EQ(s.lanes, (BassLanes{0, std::nullopt, 3, 5, std::nullopt}));
    EXPECT_EQ(s.sections.size(), 1); // the unreadable list is skipped, the default stays
    EXPECT_EQ(s.bpm, 30);

    await(s.persist(prefs));
    // Saving completes the move: the old drum key is gone and the bar is stored under looplab.seq.
    EXPECT_FALSE(reread().contains(QStringLiteral("looplab.drums")));
    EXPECT_TRUE(reread().contains(QStringLiteral("looplab.seq")));
}

TEST_F(LoopLabPrefs, ChordHandOverWinsOverSavedGrooveAndSpec)
{
    LoopLabState saved = started();
    saved.lanes = BassLanes{1};
    saved.sections.append(LoopSection{QStringLiteral("Chorus"), QStringLiteral("C")});
    await(saved.persist(prefs));

    LoopLabInputs inputs;
    inputs.loopSpec = QStringLiteral(R"({"bpm":140,"padOn":false})");
    inputs.chords = QStringLiteral("  F♯m G B♭ ");
    inputs.key = 2;
    LoopLabState s;
    EXPECT_TRUE(s.restore(prefs, inputs));
    // Outer spaces are trimmed, and the signs ♯ and ♭ become # and b.
    EXPECT_EQ(s.chordsText, QStringLiteral("F#m G Bb"));
    EXPECT_EQ(s.chords().size(), 3);
    EXPECT_EQ(s.key, 2);
    // The tempo still comes from the spec, but its padOn false does not last: the handed-over
    // chords replace the sections with a single one that has the pad on, and the saved bass line
    // goes as well.
    EXPECT_EQ(s.bpm, 140);
    EXPECT_TRUE(s.padOn);
    EXPECT_FALSE(s.lanes.has_value());
    EXPECT_EQ(s.sections, (QList<LoopSection>{LoopSection{QStringLiteral("Loop"), QStringLiteral("F#m G Bb")}}));

    LoopLabInputs blank;
    // Spaces alone count as no chords, so restore returns false and both saved sections stay.
    blank.chords = QStringLiteral("   ");
    LoopLabState untouched;
    EXPECT_FALSE(untouched.restore(prefs, blank));
    EXPECT_EQ(untouched.sections.size(), 2);
}

} // namespace
