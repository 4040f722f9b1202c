/*
 * Checks the table of ready-made grooves, how one is applied to a Loop Lab state, and the
 * generator of random ones. Chords are stored as steps relative to a key and become names through
 * resolveProgression, with keys counted in semitones from C. The random tests use fixed seeds and
 * many draws, and check that the cases they care about did occur.
 */
#include "features/tools/screens/loop_lab_state.h"
#include "features/tools/screens/loop_vibes.h"

#include <gtest/gtest.h>

namespace {

// Returns a reference into the list loopVibes() hands out. An unknown name throws, so a renamed
// vibe fails its test with a message instead of a null access.
const LoopVibe& vibeNamed(const char* name)
{
    for (const LoopVibe& v : loopVibes())
        if (v.name == QLatin1String(name))
            return v;
    throw std::runtime_error("no such vibe");
}

TEST(LoopVibes, BalladReplacesTheWholeGroove)
{
    LoopLabState s;
    s.addFirstPresetBar();
    // Lanes, muted drums and a selected second section are all things the vibe must undo; left at
    // their defaults, the checks below would prove little.
    s.lanes = BassLanes{1, 2};
    s.drumsOn = false;
    s.sections.append(LoopSection{QStringLiteral("Chorus"), QStringLiteral("C")});
    s.selectSection(1);
    applyVibe(s, vibeNamed("Ballad"));
    EXPECT_EQ(s.seqNames, QStringList(4, QStringLiteral("Heartbeat")));
    EXPECT_EQ(s.seq.size(), 4u);
    EXPECT_EQ(s.bpm, 66);
    EXPECT_EQ(s.key, 7);
    EXPECT_EQ(s.chordsText, QStringLiteral("Em C G D"));
    EXPECT_EQ(s.sections, (QList<LoopSection>{LoopSection{QStringLiteral("Loop"), QStringLiteral("Em C G D")}}));
    EXPECT_EQ(s.selectedSection, 0);
    EXPECT_EQ(s.padProg, 89);
    EXPECT_EQ(s.swing, 0.0);
    EXPECT_TRUE(s.drumsOn);
    EXPECT_FALSE(s.lanes.has_value());
    EXPECT_EQ(s.vibeName, QStringLiteral("Ballad"));
    // The second code point, a variation selector, is part of the stored text; without it the
    // strings differ.
    EXPECT_EQ(vibeNamed("Ballad").emoji, QString::fromUcs4(U"\U0001F56F\uFE0F"));
}

TEST(LoopVibes, EveryVibeResolvesToItsTabledChords)
{
    const char* expected[] = {"Am F C G", "G C G D", "Am Am Dm G", "Em C G D", "C G Am F", "E D A E", "D G A G",
        "C Am F G", "Am G F E"};
    // Fatal on a mismatch, because the loop indexes both lists up to 9. The expected rows follow
    // the table's order.
    ASSERT_EQ(loopVibes().size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(resolveProgression(loopVibes()[i].chords, loopVibes()[i].key), QString::fromLatin1(expected[i]));
        for (const QString& bar : loopVibes()[i].bars)
            EXPECT_NE(drumBarPreset(bar.toStdString()), nullptr) << bar.toStdString();
    }
    // Key 2 is D, so the steps 0, 9, 5 and 7 give D, Bm, G and A.
    EXPECT_EQ(resolveProgression(loopProgressions()[2].steps, 2), QStringLiteral("D Bm G A"));
}

TEST(LoopVibes, SurprisesStayInTheirRanges)
{
    std::mt19937 random(1234);
    bool sawSwing = false, sawStraight = false;
    for (int i = 0; i < 400; ++i) {
        const LoopVibe v = surpriseVibe(random);
        EXPECT_GE(v.bpm, 62);
        EXPECT_LE(v.bpm, 118);
        EXPECT_TRUE(v.swing == 0.0 || (v.swing >= 0.1 && v.swing < 0.4)) << v.swing;
        (v.swing == 0.0 ? sawStraight : sawSwing) = true;
        EXPECT_EQ(v.bars[0], v.bars[1]);
        EXPECT_FALSE(drumBarPreset(v.bars[0].toStdString())->isFill);
        EXPECT_EQ(v.name, QStringLiteral("Surprise"));
    }
    EXPECT_TRUE(sawSwing && sawStraight);
}

TEST(LoopVibes, MinorSurprisesInAStartOnTheTonicButOneRow)
{
    // Every minor row starts on the minor tonic except the eighth, which starts a fourth up.
    std::mt19937 random(99);
    int minorSeen = 0;
    for (int i = 0; i < 2000; ++i) {
        LoopVibe v = surpriseVibe(random);
        // Major rows that open on a minor chord open on vi or ii (offsets 9, 2); minor rows on 0 or 5.
        const auto [offset, minor] = v.chords.front();
        // Skips minor openings that belong to major rows. In key 9 (A), offset 0 gives Am, and
        // offset 5 gives 9 + 5 = 14, which wraps to 2, Dm.
        if (!minor || offset == 9 || offset == 2)
            continue;
        ++minorSeen;
        const QString first = resolveProgression(v.chords, 9).section(QLatin1Char(' '), 0, 0);
        const bool eighthRow = offset == 5;
        EXPECT_EQ(first, eighthRow ? QStringLiteral("Dm") : QStringLiteral("Am"));
    }
    // Without a minor row drawn, the loop would pass having checked nothing.
    EXPECT_GT(minorSeen, 0);
}

} // namespace
