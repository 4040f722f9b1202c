/*
 * Covers the way to a new layer in the studio: the name chooser, the armed bar with its punch-in,
 * click, count-in and bleed options, live takes offered as layers, and the visit to the loop lab.
 * ArmingTest points the native library at a fake and makes TakeAligner look again, so the bleed
 * option doesn't depend on the machine. Tests reach the bar through arm() and then read both the
 * widgets and the studio's state. Preferences are checked as well, since some options are
 * remembered and the count-in is not.
 */
#include "studio_host.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/slider.h"
#include "kit/ui/text_field.h"
#include "features/practice/engine/take_aligner.h"
#include "features/practice/screens/studio/studio_arming.h"
#include "platform/native_library.h"

#include "build_tree.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace {

// Builds a project in memory with nothing but track names; suggestedName needs no audio, ids or
// open studio.
ProjectPtr named(const QStringList& names)
{
    auto p = std::make_shared<PerformanceProject>();
    for (const QString& n : names) {
        auto t = std::make_shared<DemoTrack>();
        t->name = n;
        p->tracks << t;
    }
    return p;
}

TEST(StudioSuggestedName, TheFirstFreeUsualNameElseANumber)
{
    // Names are compared without regard to case: "guitar" takes "Guitar" and "VOCALS" takes
    // "Vocals". With all five usual names in use the number follows the tracks, so five tracks
    // suggest "Track 6".
    EXPECT_EQ(StudioArming::suggestedName(*named({})), QStringLiteral("Guitar"));
    EXPECT_EQ(StudioArming::suggestedName(*named({QStringLiteral("guitar"), QStringLiteral("Vocals")})),
        QStringLiteral("Second voice"));
    EXPECT_EQ(StudioArming::suggestedName(*named({QStringLiteral("Guitar"), QStringLiteral("VOCALS"),
                  QStringLiteral("second voice"), QStringLiteral("Percussion"), QStringLiteral("Keys")})),
        QStringLiteral("Track 6"));
}

class ArmingTest : public StudioHostTest
{
protected:
    ArmingTest()
    {
        // The path comes first and the reset second, so the next availability check looks at the
        // fake library and not at an earlier answer.
        native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH));
        TakeAligner::resetAvailabilityForTest();
    }
    ~ArmingTest() override
    {
        // The override and the cached answer are not members of this object and would outlive it,
        // so both are undone for the tests that follow in the same process.
        native_library::setPathOverride(QString());
        TakeAligner::resetAvailabilityForTest();
    }
    void arm(const QString& chip)
    {
        // Needs an open studio with nothing armed, because the add button is gone while a layer is
        // armed. The chip must be one of the names the chooser offers.
        click(QStringLiteral("studio.addLayer"));
        runUntil([] { return true; });
        click(QStringLiteral("layerChooser.name.") + chip);
        runUntil([] { return true; });
    }
    bool shown(const QString& name) const
    {
        // An absent widget and a hidden one both count as not shown. isVisible also demands
        // visible parents, so a widget inside a hidden box counts as hidden.
        QWidget* w = find(name);
        return w && w->isVisible();
    }
};

TEST_F(ArmingTest, AChipArmsTheLayerAtTheCursor)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Arm"), {30'000});
    openStudio(demo);
    // The cursor is moved before the layer is armed, and arming takes that position as the
    // punch-in. The bar drops the half second: 12,500 reads 0:12.
    studio()->playback().onTimelineSeek(12'500);
    click(QStringLiteral("studio.addLayer"));
    runUntil([] { return true; });
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("layerChooser.field"))->text(), QStringLiteral("Guitar"));
    click(QStringLiteral("layerChooser.name.Harmony"));
    runUntil([] { return true; });
    EXPECT_EQ(state().m_armedName, QStringLiteral("Harmony"));
    EXPECT_EQ(state().m_punchInMs, 12'500);
    EXPECT_EQ(text(QStringLiteral("armedBar.title")), QStringLiteral("“Harmony” ready"));
    EXPECT_EQ(text(QStringLiteral("armedBar.subtitle")), QStringLiteral("The other layers will play along"));
    EXPECT_EQ(text(QStringLiteral("armedBar.punchInText")), QStringLiteral("From 0:12"));
    EXPECT_EQ(find(QStringLiteral("studio.addLayer")), nullptr);
    // The timeline's seek moves the punch-in too.
    studio()->playback().onTimelineSeek(0);
    // The bar is already open here, so it has to follow the cursor live; position 0 gets a text of
    // its own.
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("armedBar.punchInText")), QStringLiteral("From start"));
    click(QStringLiteral("armedBar.cancel"));
    runUntil([] { return true; });
    EXPECT_FALSE(state().armed());
    EXPECT_EQ(state().m_punchInMs, 0);
    EXPECT_NE(find(QStringLiteral("studio.addLayer")), nullptr);
}

TEST_F(ArmingTest, ATypedNameIsCapitalisedWordByWordAndArmedTrimmed)
{
    loadAll();
    openStudio(addWavDemo(QStringLiteral("Typed"), {3000}));
    click(QStringLiteral("studio.addLayer"));
    runUntil([] { return true; });
    auto* field = find<QLineEdit>(QStringLiteral("layerChooser.field"));
    ASSERT_NE(field, nullptr);
    // The field opens with a suggested name. Selecting it makes the typed text replace it instead
    // of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("bass solo "));
    // Capitals appear while typing, but the trailing space stays in the field, as removing it
    // there would make a second word impossible to type. Only the armed name is trimmed.
    EXPECT_EQ(field->text(), QStringLiteral("Bass Solo "));
    click(QStringLiteral("layerChooser.continue"));
    runUntil([] { return true; });
    EXPECT_EQ(state().m_armedName, QStringLiteral("Bass Solo"));
}

TEST_F(ArmingTest, ThePunchInRowNeedsABackingLongerThanOneAndAHalfSeconds)
{
    loadAll();
    struct Case {
        qint64 length;
        bool muted;
        bool row;
        const char* subtitle;
    };
    // 1,500 lies exactly on the limit and gets no row, while 1,501 is the first length that does.
    // The last case is long enough, but its only layer is muted, so nothing is left to play along
    // with.
    const Case cases[] = {
        {1500, false, false, "The other layers will play along"},
        {1501, false, true, "The other layers will play along"},
        {5000, true, false, "First layer — no backing yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ProjectPtr demo = addWavDemo(QStringLiteral("Len"), {c.length});
        // Set before the studio opens, so its first build already sees the muted layer.
        demo->tracks[0]->muted = c.muted;
        openStudio(demo);
        arm(QStringLiteral("Bass"));
        EXPECT_EQ(shown(QStringLiteral("armedBar.punchIn")), c.row);
        EXPECT_EQ(text(QStringLiteral("armedBar.subtitle")), QString::fromUtf8(c.subtitle));
        // The bleed box depends on an audible backing alone, not on its length: at 1,500 ms it is
        // shown though the punch-in row isn't.
        EXPECT_EQ(shown(QStringLiteral("armedBar.bleedBox")), !c.muted);
        // Each case opens a studio of its own. Going back to the first page keeps the lookups of
        // the next case from meeting the widgets of this one.
        navigator->popUntilFirst();
        settle();
    }
}

TEST_F(ArmingTest, ClickOptionsShowTheirVolumeAndStoreIt)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Click"), {4000});
    demo->bpm = 100;
    openStudio(demo);
    arm(QStringLiteral("Keys"));
    // The volume belongs to the click sound, so it stays hidden until the count-in or the click is
    // switched on.
    EXPECT_FALSE(shown(QStringLiteral("armedBar.clickVolume")));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("armedBar.click"))->text(), QStringLiteral("Click · 100 bpm"));
    click(QStringLiteral("armedBar.countIn"));
    runUntil([] { return true; });
    EXPECT_TRUE(state().m_countIn);
    ASSERT_TRUE(shown(QStringLiteral("armedBar.clickVolume")));
    EXPECT_EQ(text(QStringLiteral("armedBar.clickVolumeText")), QStringLiteral("70%"));
    // Set on the arming object directly, so the exact 0.01 is stored. The icon already shows
    // silence at that level, yet the preference keeps 0.01 and isn't rounded to 0.
    studio()->arming().setClickVolume(0.01);
    runUntil([] { return true; });
    EXPECT_EQ(find<IconLabel>(QStringLiteral("armedBar.clickIcon"))->name(), QStringLiteral("volume_off"));
    EXPECT_EQ(scope.prefs->getDouble(QStringLiteral("demo.clickVolume")), 0.01);
    click(QStringLiteral("armedBar.bleed"));
    runUntil([] { return true; });
    EXPECT_EQ(scope.prefs->getBool(QStringLiteral("demo.cleanBleed")), true);
    click(QStringLiteral("armedBar.countIn"));
    runUntil([] { return true; });
    EXPECT_FALSE(shown(QStringLiteral("armedBar.clickVolume")));
    // The count-in was switched on and off again, and neither left a preference behind, unlike the
    // volume and the bleed choice.
    EXPECT_FALSE(scope.prefs->contains(QStringLiteral("demo.countIn")));
}

TEST_F(ArmingTest, WithoutTheAlignerThereIsNoBleedBox)
{
    // Nothing creates this file, so the library can't be loaded. The reset must follow the new
    // path and come before the studio opens, or the fake from the constructor could still count as
    // available.
    native_library::setPathOverride(QDir(home.path()).filePath(QStringLiteral("missing.so")));
    TakeAligner::resetAvailabilityForTest();
    loadAll();
    openStudio(addWavDemo(QStringLiteral("NoAligner"), {4000}));
    arm(QStringLiteral("Guitar"));
    EXPECT_FALSE(shown(QStringLiteral("armedBar.bleedBox")));
}

TEST_F(ArmingTest, PreparingDisablesEverythingButShowsTheSpinner)
{
    loadAll();
    openStudio(addWavDemo(QStringLiteral("Prep"), {4000}));
    arm(QStringLiteral("Guitar"));
    // The flag is set by hand, so no recording starts and the state holds still for the checks.
    // Setting it changes no widget; rebuild() does.
    state().m_preparing = true;
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("armedBar.recordLabel")), QStringLiteral("Preparing…"));
    EXPECT_NE(find(QStringLiteral("armedBar.record.spinner")), nullptr);
    // The controls must still be there: they are disabled, not removed, so the bar keeps its
    // layout while it prepares.
    for (const char* part : {"cancel", "countIn", "click", "punchIn", "preview", "bleed"})
        EXPECT_FALSE(find(QStringLiteral("armedBar.") + QLatin1String(part))->isEnabled()) << part;
    // Back to idle, so the studio isn't taken down while it claims to be preparing.
    state().m_preparing = false;
    state().rebuild();
    runUntil([] { return true; });
}

TEST_F(ArmingTest, OnlyWavLiveTakesAreOfferedAndATakeBecomesALayer)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Takes"), {4000});
    AudioAttachment wav;
    // Points at the audio of the existing layer, so the take has a real file behind it when it is
    // added below.
    wav.fileName = demo->tracks[0]->fileName;
    wav.durationMs = 4000;
    wav.label = QStringLiteral("  Chorus idea ");
    AudioAttachment upper = wav;
    upper.id = QStringLiteral("upper");
    // The ending is compared without regard to case, so this one is offered. No file of that name
    // is made here: the list goes by the name.
    upper.fileName = QStringLiteral("TAKE.WAV");
    upper.label = QString();
    AudioAttachment m4a = wav;
    m4a.id = QStringLiteral("m4a");
    m4a.fileName = QStringLiteral("take.m4a");
    // The m4a stands between the two others on purpose. Offered takes are numbered after the
    // filter, so "upper" becomes take 1 and there is no take 2.
    demo->takes = {wav, m4a, upper};
    openStudio(demo);
    click(QStringLiteral("studio.addLayer"));
    runUntil([] { return true; });
    // Spaces around the label are cut off, and a take without a label gets a general name instead
    // of an empty row.
    EXPECT_EQ(text(QStringLiteral("layerChooser.take.0.label")), QStringLiteral("Chorus idea"));
    EXPECT_EQ(text(QStringLiteral("layerChooser.take.1.label")), QStringLiteral("Live take"));
    EXPECT_EQ(find(QStringLiteral("layerChooser.take.2")), nullptr);
    click(QStringLiteral("layerChooser.take.0"));
    runUntil([] { return true; });
    EXPECT_EQ(demo->tracks.size(), 2);
    // Only the end of the message is compared, which leaves the layer's name in front of it open.
    EXPECT_TRUE(snackText().endsWith(QStringLiteral("” added — record the next layer on top."))) << snackText().toStdString();
}

TEST_F(ArmingTest, FromLoopLabOpensItForThisDemoAndRebuildsWhenItCloses)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Loops"), {4000});
    std::vector<LoopLabInputs> asked;
    // Stands in for the real lab: it notes what it was asked for and returns a bare page, so the
    // test sees the inputs without any lab code running.
    scope.appRoutes.loopLab = [&asked](LoopLabInputs inputs) -> QWidget* {
        asked.push_back(inputs);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("loopLabPage"));
        return page;
    };
    openStudio(demo);
    click(QStringLiteral("studio.addLayer"));
    runUntil([] { return true; });
    click(QStringLiteral("layerChooser.looplab"));
    runUntil([] { return true; });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].projectId, demo->id);
    // No loop is handed over, as the lab was opened from the chooser and not for an existing loop.
    EXPECT_FALSE(asked[0].loopSpec.has_value());
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("loopLab"));
    // The lab added a layer; the studio shows it once the lab closes.
    auto extra = std::make_shared<DemoTrack>(*demo->tracks[0]);
    extra->id = QStringLiteral("loop-layer");
    extra->name = QStringLiteral("Loop drums");
    demo->tracks << extra;
    // The test sends no signal and calls no rebuild() after adding the track, so closing the page
    // alone must make the studio read the layers again.
    navigator->pop();
    runUntil([] { return true; });
    EXPECT_EQ(text(QStringLiteral("layerCard.1.name")), QStringLiteral("Loop drums"));
}

} // namespace
