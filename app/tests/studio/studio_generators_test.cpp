/*
 * Checks generated drum and bass layers and the way into Loop Lab, first through two plain
 * functions and then through the studio's own controls. The fixture tests share one order:
 * loadAll, add a demo, open the studio, click by object name, drain events with runUntil, then
 * compare the snack bar text and demo->tracks. The draining matters because sheets, menus and
 * layers may only appear once queued work has run.
 */
#include "studio_host.h"

#include "features/practice/screens/studio/studio_generators.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"

#include <QLineEdit>
#include <QTest>

namespace {

TEST(GeneratedLayerBars, AutomaticLengthCoversTheDemo)
{
    struct Case {
        qint64 length;
        int bpm;
        int beats;
        int bars;
    };
    // At 120 BPM a four-beat bar lasts 4 * 60000 / 120 = 2000 ms, so 61,000 ms is 30.5 bars and
    // gives 31; with three beats a bar is 1500 ms and 40.7 bars give 41. 5000 ms would fit in 3
    // bars but gets 4, 600,000 ms at 300 BPM would need 750 but stops at 64, and length 0 gets 8.
    const Case cases[] = {
        {0, 90, 4, 8}, {61'000, 120, 4, 31}, {5'000, 120, 4, 4}, {600'000, 300, 4, 64}, {61'000, 120, 3, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudioGenerators::autoBars(c.length, c.bpm, c.beats), c.bars) << c.length << " " << c.beats;
}

TEST(GeneratedLayerChords, RunsOfCommasAndSpacesSplitAndOnlyRootsCount)
{
    EXPECT_EQ(StudioGenerators::playableChords(QStringLiteral("Am, F,  C,,G")),
        (QStringList{QStringLiteral("Am"), QStringLiteral("F"), QStringLiteral("C"), QStringLiteral("G")}));
    EXPECT_TRUE(StudioGenerators::playableChords(QStringLiteral("hello there friend")).isEmpty());
    // The root must be a capital letter: am is dropped, while C7 and Bb stay whole and in the
    // order typed.
    EXPECT_EQ(StudioGenerators::playableChords(QStringLiteral("C7 am Bb")), (QStringList{QStringLiteral("C7"), QStringLiteral("Bb")}));
}

class GeneratorsTest : public StudioHostTest
{
protected:
    // Hides StudioTest::choose, so a popup menu pick in this class needs the qualified name. The
    // first runUntil lets the chooser appear before its entry is clicked.
    void choose(const QString& kind)
    {
        click(QStringLiteral("studio.addLayer"));
        runUntil([] { return true; });
        click(QStringLiteral("layerChooser.") + kind);
        runUntil([] { return true; });
    }
};

TEST_F(GeneratorsTest, AWaltzDrumLoopBecomesALayer)
{
    loadAll();
    // Without layers the demo has no length, which is why the loop gets the 8 bars of autoBars'
    // zero case.
    ProjectPtr demo = addDemo(QStringLiteral("Drums"));
    openStudio(demo);
    choose(QStringLiteral("drums"));
    EXPECT_EQ(text(QStringLiteral("drumSheet.title")), QStringLiteral("Drum loop · 90 BPM"));
    click(QStringLiteral("drumSheet.style.5"));
    click(QStringLiteral("drumSheet.add"));
    ASSERT_TRUE(runUntil([&demo] { return demo->tracks.size() == 1; }));
    const DemoTrack& layer = *demo->tracks[0];
    EXPECT_TRUE(layer.name.startsWith(QStringLiteral("Drums · "))) << layer.name.toStdString();
    EXPECT_DOUBLE_EQ(layer.volume, 0.85);
    // 8 bars of three beats at 90 BPM.
    EXPECT_NEAR(double(layer.durationMs), 8 * 3 * 60000.0 / 90, 600);
    EXPECT_EQ(snackText(), QStringLiteral("“") + layer.name + QStringLiteral("” added — hit Play, or record over it."));
}

TEST_F(GeneratorsTest, ABassLineNeedsAPlayableChord)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Bass"));
    openStudio(demo);
    choose(QStringLiteral("bass"));
    EXPECT_EQ(text(QStringLiteral("bassSheet.note")),
        QStringLiteral("Type the chords to follow (e.g. Am F C G) — one per bar, looping. Root on 1, fifth on 3."));
    auto* field = find<QLineEdit>(QStringLiteral("bassSheet.chords.field"));
    // No word here starts with a capital root, so the chord list is empty and add must leave the
    // demo without a layer.
    QTest::keyClicks(field, QStringLiteral("la la la"));
    click(QStringLiteral("bassSheet.add"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("No playable chords — try something like: Am F C G"));
    EXPECT_TRUE(demo->tracks.isEmpty());
}

TEST_F(GeneratorsTest, EditInLoopLabOpensTheLayersLoop)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Loop"), {2000});
    demo->tracks[0]->loopSpec = QStringLiteral("{\"bars\":4}");
    // The route below fills this by reference, so it must outlive every opening of that route.
    std::vector<LoopLabInputs> asked;
    scope.appRoutes.loopLab = [&asked](LoopLabInputs inputs) -> QWidget* {
        asked.push_back(inputs);
        return new QWidget;
    };
    openStudio(demo);
    click(QStringLiteral("layerCard.0.menu"));
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("popupMenu.item.editloop.label")), QStringLiteral("Edit in Loop Lab"));
    EXPECT_EQ(text(QStringLiteral("popupMenu.item.editloop.detail")), QStringLiteral("Re-renders this loop’s layers"));
    StudioTest::choose(QStringLiteral("editloop"));
    runUntil([] { return true; });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].loopSpec, demo->tracks[0]->loopSpec);
    EXPECT_EQ(asked[0].loopTrackId, demo->tracks[0]->id);
    EXPECT_EQ(asked[0].projectId, demo->id);
    navigator->pop();
    runUntil([] { return true; });
}

} // namespace
