/*
 * Follows a layer's effects from the pure helpers to the sheet and back into the layer.
 * EffectsSheet::withDelay and StudioEffects::blurb are checked without a window; EffectsTest then
 * opens a studio, works the sheet with keys and presses, and compares what the layer holds after
 * Done. Two things decide the sound: the enhance flag, which brings a preset chosen by the layer's
 * name, and the layer's own effects, which win over the preset once they are active. The tests
 * move between these two states in both directions.
 */
#include "studio_host.h"

#include "features/practice/screens/studio/effects_sheet.h"
#include "features/practice/screens/studio/studio_effects.h"
#include "features/practice/screens/studio/studio_mix.h"
#include "kit/ui/navigator.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/slider.h"

#include <QAbstractButton>
#include <QTest>

namespace {

TEST(EffectsDelay, TheSliderSwitchesTheEchoOnAndOff)
{
    TrackEffects fx;
    // Returns a changed copy and leaves fx alone. Since fx has no delay time yet, raising the mix
    // fills in 350 ms and a feedback of 0.35; otherwise the slider would move and no echo would be
    // heard.
    const TrackEffects on = EffectsSheet::withDelay(fx, 0.3);
    EXPECT_DOUBLE_EQ(on.delayMs, 350);
    EXPECT_DOUBLE_EQ(on.delayMix, 0.3);
    EXPECT_DOUBLE_EQ(on.delayFeedback, 0.35);
    TrackEffects slap = on;
    slap.delayMs = 120;
    EXPECT_DOUBLE_EQ(EffectsSheet::withDelay(slap, 0.5).delayMs, 120) << "a set time stays";
    // Off is expressed by a delay time of 0, so the 120 ms set before are given up.
    EXPECT_DOUBLE_EQ(EffectsSheet::withDelay(slap, 0.01).delayMs, 0) << "1 % switches it off";
}

TEST(EffectsBlurb, KindsFromNames)
{
    // The kind is worked out from the layer's name, and the text follows the kind. "Pad" gets the
    // general wording.
    EXPECT_EQ(StudioEffects::blurb(TrackEffects::kindFromName(QStringLiteral("Shaker"))),
        QStringLiteral("clean-up and punchy compression to tighten the hits"));
    EXPECT_EQ(StudioEffects::blurb(TrackEffects::kindFromName(QStringLiteral("Keys"))),
        QStringLiteral("clean-up, gentle compression and a touch of hall reverb"));
    EXPECT_EQ(StudioEffects::blurb(TrackEffects::kindFromName(QStringLiteral("Pad"))),
        QStringLiteral("clean-up, EQ, light compression and a touch of reverb"));
}

class EffectsTest : public StudioHostTest
{
protected:
    TrackPtr open(const QString& name)
    {
        loadAll();
        ProjectPtr demo = addWavDemo(QStringLiteral("Fx"), {2000});
        // Named before the studio opens, because the name decides which preset Enhance picks.
        demo->tracks[0]->name = name;
        openStudio(demo);
        return demo->tracks[0];
    }
    void sheet()
    {
        click(QStringLiteral("layerCard.0.effects"));
        runUntil([] { return true; });
        ASSERT_NE(find(QStringLiteral("effectsSheet")), nullptr);
    }
    void keys(const QString& slider, Qt::Key key, int times)
    {
        // One press is one step of the slider. For the reverb that is one percent: eight presses
        // lead from 22% to 30%.
        auto* s = find<Slider>(QStringLiteral("effectsSheet.") + slider);
        for (int i = 0; i < times; ++i)
            QTest::keyClick(s, key);
        settle();
    }
    // A press and release on the slider at value.
    void pressAt(const QString& slider, double value)
    {
        auto* s = find<Slider>(QStringLiteral("effectsSheet.") + slider);
        // Rounded to a whole pixel, so the value that arrives can differ slightly from the one
        // asked for. Checks on it need a tolerance.
        const QPoint at(int(std::lround(s->positionOf(value))), s->height() / 2);
        QTest::mousePress(s, Qt::LeftButton, {}, at);
        QTest::mouseRelease(s, Qt::LeftButton, {}, at);
        settle();
    }
    int selected(const QString& control) const
    {
        return find<SegmentedControl>(QStringLiteral("effectsSheet.") + control)->selectedIndex();
    }
    void done()
    {
        click(QStringLiteral("effectsSheet.done"));
        runUntil([] { return true; });
    }
};

TEST_F(EffectsTest, AnEnhancedVoiceOpensOnItsPresetAndAChangeBecomesHandMade)
{
    TrackPtr layer = open(QStringLiteral("Lead vocal"));
    click(QStringLiteral("layerCard.0.enhance"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("✨ Enhanced “Lead vocal”: clean-up, a brighter EQ so words cut through, gentle "
                                          "compression to even out the level, and a touch of reverb."));
    sheet();
    // Enhance has stored no values of its own at this point. The sheet shows the preset worked out
    // for a voice, which is why there is nothing to go back from yet and the button is disabled.
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("effectsSheet.cleanup.switch"))->isChecked());
    EXPECT_EQ(text(QStringLiteral("effectsSheet.reverbText")), QStringLiteral("22%"));
    EXPECT_EQ(selected(QStringLiteral("size")), 1) << "Hall";
    EXPECT_EQ(selected(QStringLiteral("tone")), 2) << "Bright";
    EXPECT_EQ(text(QStringLiteral("effectsSheet.compressText")), QStringLiteral("55%"));
    EXPECT_EQ(text(QStringLiteral("effectsSheet.delayText")), QStringLiteral("0%"));
    EXPECT_EQ(selected(QStringLiteral("mod")), 0);
    EXPECT_NE(find(QStringLiteral("effectsSheet.enhanceInfo")), nullptr);
    EXPECT_FALSE(find(QStringLiteral("effectsSheet.backToAuto"))->isEnabled());

    keys(QStringLiteral("reverb"), Qt::Key_Right, 8);
    EXPECT_EQ(text(QStringLiteral("effectsSheet.reverbText")), QStringLiteral("30%"));
    done();
    // The flag stays on although the settings are now made by hand. effectiveEffects returns the
    // layer's own effects because they are active, so the preset no longer has a say.
    EXPECT_TRUE(layer->enhance);
    EXPECT_NEAR(layer->effects.reverb, 0.30, 1e-9);
    EXPECT_TRUE(layer->effects.isActive());
    EXPECT_EQ(effectiveEffects(*layer), layer->effects);

    sheet();
    ASSERT_TRUE(find(QStringLiteral("effectsSheet.backToAuto"))->isEnabled());
    click(QStringLiteral("effectsSheet.backToAuto"));
    EXPECT_FALSE(find(QStringLiteral("effectsSheet.backToAuto"))->isEnabled());
    done();
    // Going back to auto stores the defaults, not a copy of the preset. With enhance still on, the
    // preset is worked out again from the name, which brings the bright tone back.
    EXPECT_EQ(layer->effects, TrackEffects::defaults());
    EXPECT_EQ(effectiveEffects(*layer).tone, QStringLiteral("bright"));
}

TEST_F(EffectsTest, APlainLayersSheetResetsDelaysAndSizesItsReverb)
{
    TrackPtr layer = open(QStringLiteral("Guitar"));
    sheet();
    EXPECT_FALSE(find(QStringLiteral("effectsSheet.reset"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("effectsSheet.size"))->isVisible());
    pressAt(QStringLiteral("delay"), 0.3);
    EXPECT_TRUE(find(QStringLiteral("effectsSheet.delayTime"))->isVisible());
    // The press started from no delay, so the time was filled in with 350 ms, which the control
    // shows as Echo.
    EXPECT_EQ(selected(QStringLiteral("delayTime")), 1) << "Echo";
    click(QStringLiteral("effectsSheet.delayTime.slapback"));
    // The size row is hidden as long as the reverb is at zero, so the reverb has to be raised
    // before Hall can be clicked.
    keys(QStringLiteral("reverb"), Qt::Key_Right, 10);
    click(QStringLiteral("effectsSheet.size.hall"));
    EXPECT_TRUE(find(QStringLiteral("effectsSheet.reset"))->isVisible());
    done();
    EXPECT_DOUBLE_EQ(layer->effects.delayMs, 120);
    EXPECT_NEAR(layer->effects.delayMix, 0.3, 0.01);
    EXPECT_DOUBLE_EQ(layer->effects.reverbSize, 0.6);
    // "fx" marks a layer with active effects; 0:02 is the demo's 2,000 ms.
    EXPECT_EQ(text(QStringLiteral("layerCard.0.detail")), QStringLiteral("0:02 · fx"));

    sheet();
    pressAt(QStringLiteral("delay"), 0.0);
    EXPECT_FALSE(find(QStringLiteral("effectsSheet.delayTime"))->isVisible()) << "1 % is off";
    click(QStringLiteral("effectsSheet.reset"));
    done();
    EXPECT_EQ(layer->effects, TrackEffects::defaults());
}

TEST_F(EffectsTest, EnhancingHandMadeSettingsClearsThem)
{
    TrackPtr layer = open(QStringLiteral("Keys"));
    layer->effects.reverb = 0.4;
    layer->effects.reverbSize = 0.4;
    // The layer was changed behind the studio's back, so it must be told to build its cards again.
    state().rebuild();
    runUntil([] { return true; });
    sheet();
    EXPECT_EQ(selected(QStringLiteral("size")), 0) << "0.4 reads Room";
    // Leaves the sheet without Done. Edits live in the sheet until then, so the layer keeps its
    // values.
    navigator->maybePop();
    runUntil([] { return true; });
    EXPECT_DOUBLE_EQ(layer->effects.reverb, 0.4) << "dismissed: nothing stored";
    // With hand-made effects present, the first press doesn't switch on top of them: it clears
    // them and lets the preset take over. Only the next press, with nothing left to clear,
    // switches Enhance off.
    click(QStringLiteral("layerCard.0.enhance"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("✨ Enhanced “Keys” — back to auto tuning (your manual effects were cleared)."));
    EXPECT_EQ(layer->effects, TrackEffects::defaults());
    click(QStringLiteral("layerCard.0.enhance"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("Enhance off for “Keys”."));
    EXPECT_FALSE(layer->enhance);
}

} // namespace
