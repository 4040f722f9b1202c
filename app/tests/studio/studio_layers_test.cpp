/*
 * Opens demos in the studio screen and checks its layer cards through their widgets: folders, solo
 * and mute, the dimming fade, the detail line and the menu. A typical test loads the stores,
 * builds a demo, opens the studio, clicks parts by object name and gives the screen a turn with
 * runUntil before it reads the cards. Some tests write to state() directly instead, and then
 * state().rebuild() has to follow so that the cards show the change. The detail line, pan text and
 * icon choice are static functions, tested without a studio.
 */
#include "studio_host.h"

#include "kit/ui/snack_bar_host.h"
#include "kit/ui/motion.h"
#include "kit/ui/slider.h"
#include "features/practice/screens/studio/layer_card.h"
#include "features/practice/screens/studio/solo_mute_dot.h"
#include "support/await.h"
#include "support/full_motion.h"

#include <QAbstractButton>

namespace {

class StudioLayers_ : public StudioHostTest
{
protected:
    // The names decide the grouping: "Vocals" and "Lead vox" both count as voice, with "Guitar"
    // between them, so a folder has to pull layer 2 up past layer 1. All three layers start
    // unmuted with different lengths, and a test changes what it needs before openStudio.
    ProjectPtr bandDemo()
    {
        ProjectPtr demo = addWavDemo(QStringLiteral("Band"), {1000, 2000, 3000});
        demo->tracks[0]->name = QStringLiteral("Vocals");
        demo->tracks[1]->name = QStringLiteral("Guitar");
        demo->tracks[2]->name = QStringLiteral("Lead vox");
        return demo;
    }
    // The index is the layer's place in demo->tracks, not its place on screen. Look the card up
    // again after each rebuild instead of keeping the pointer, since a rebuild can replace the
    // widget.
    LayerCard* card(int index) const { return find<LayerCard>(QStringLiteral("layerCard.%1").arg(index)); }
    // Display order of folder headers and cards, by object name.
    QStringList order() const
    {
        QStringList names;
        for (QWidget* w : studio()->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const QString n = w->objectName();
            // One dot means the header or card itself: "layerCard.1" passes, while a part such as
            // "layerCard.1.name" has two dots and is left out.
            if (n.startsWith(QStringLiteral("layerFolder.")) && n.count(QLatin1Char('.')) == 1)
                names << n;
            if (n.startsWith(QStringLiteral("layerCard.")) && n.count(QLatin1Char('.')) == 1)
                names << n;
        }
        // findChildren walks the widget tree, which need not match the screen order. Mapping each
        // origin into the studio gives one shared coordinate system, so cards inside a folder
        // compare correctly with those outside it.
        std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) {
            return find(a)->mapTo(studio(), QPoint()).y() < find(b)->mapTo(studio(), QPoint()).y();
        });
        return names;
    }
};

// The voice folder stands where "Vocals" stood, and "Lead vox" joins it ahead of "Guitar". The
// guitar is the only layer of its kind and gets no folder header.
TEST_F(StudioLayers_, LayersOfOneKindShareAFolderAtTheirFirstLayersPlace)
{
    loadAll();
    ProjectPtr demo = bandDemo();
    // Muted before the studio opens, so the folder's first count already has to say "1 muted".
    demo->tracks[2]->muted = true;
    openStudio(demo);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("layerFolder.voice"), QStringLiteral("layerCard.0"),
                           QStringLiteral("layerCard.2"), QStringLiteral("layerCard.1")}));
    EXPECT_EQ(text(QStringLiteral("layerFolder.voice.label")), QStringLiteral("Voices"));
    EXPECT_EQ(text(QStringLiteral("layerFolder.voice.count")), QStringLiteral("   2 layers · 1 muted"));
    EXPECT_EQ(text(QStringLiteral("layerCard.1.name")), QStringLiteral("Guitar"));
    // Each card's sliders take the colour of the layer's place in the whole list, in a folder too.
    for (int i = 0; i < 3; ++i)
        for (const char* part : {"volume", "pan"}) {
            SCOPED_TRACE(QStringLiteral("layerCard.%1.%2").arg(i).arg(QLatin1String(part)).toStdString());
            const Slider* slider = find<Slider>(QStringLiteral("layerCard.%1.%2").arg(i).arg(QLatin1String(part)));
            // Stops the test here when a slider is missing, before the next line dereferences it.
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->colour(), LayerCard::layerColour(i));
        }
    // Layers 0 and 2 share a folder. If their colours were equal, the loop above could not tell a
    // colour by list place from a colour by folder.
    EXPECT_NE(LayerCard::layerColour(0), LayerCard::layerColour(2));

    // Closing the folder takes both voice cards off the screen but keeps the header and its count;
    // a second click brings back four entries, one header and three cards.
    click(QStringLiteral("layerFolder.voice"));
    runUntil([] { return true; });
    EXPECT_EQ(order(), (QStringList{QStringLiteral("layerFolder.voice"), QStringLiteral("layerCard.1")}));
    EXPECT_EQ(text(QStringLiteral("layerFolder.voice.count")), QStringLiteral("   2 layers · 1 muted"));
    click(QStringLiteral("layerFolder.voice"));
    runUntil([] { return true; });
    EXPECT_EQ(order().size(), 4);
}

// The soloed layer is also muted, the case where the two rules meet: solo makes it heard, yet its
// own mute flag stays set and returns to force when solo ends.
TEST_F(StudioLayers_, SoloSilencesTheOthersInTheMixerAndDimsTheirCards)
{
    loadAll();
    ProjectPtr demo = bandDemo();
    demo->tracks[1]->muted = true;
    openStudio(demo);
    click(QStringLiteral("studio.play"));
    // Play prepares its entries asynchronously, so the mixer is read only once that is over.
    runUntil([this] { return !mixer()->preparing(); });
    ASSERT_TRUE(mixer()->playing());
    ASSERT_EQ(mixer()->entries().size(), 3);
    EXPECT_TRUE(mixer()->entries()[1].muted);

    click(QStringLiteral("layerCard.1.solo"));
    runUntil([] { return true; });
    // Solo is held as layer ids rather than indexes.
    EXPECT_EQ(state().m_solo, QSet<QString>{demo->tracks[1]->id});
    EXPECT_FALSE(card(1)->dimmed());
    EXPECT_DOUBLE_EQ(card(1)->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(card(0)->opacity(), 0.55);
    EXPECT_DOUBLE_EQ(card(2)->opacity(), 0.55);
    // The line and the mute dot go on showing the layer's own mute although solo overrides it in
    // the sound.
    EXPECT_TRUE(text(QStringLiteral("layerCard.1.detail")).startsWith(QStringLiteral("SOLO · Muted · 0:02")));
    EXPECT_TRUE(find<SoloMuteDot>(QStringLiteral("layerCard.1.mute"))->isOn());
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("layerCard.1.solo"))->accessibleName(), QStringLiteral("Unsolo"));
    const auto mutes = studio()->layerList().effectiveMutes();
    EXPECT_TRUE(mutes.at(demo->tracks[0]->id));
    EXPECT_FALSE(mutes.at(demo->tracks[1]->id));
    EXPECT_TRUE(mutes.at(demo->tracks[2]->id));
    // The playing mixer has to agree with effectiveMutes() without another press of play: layers 0
    // and 2 are silent and layer 1 sounds.
    for (const MixEntry& e : mixer()->entries())
        EXPECT_EQ(e.muted, e.id != demo->tracks[1]->id) << e.id.toStdString();

    // With solo off, each layer's own flag counts again, so the dimming swaps: card 0 returns to
    // 1.0 and the muted card 1 drops to 0.55.
    click(QStringLiteral("layerCard.1.solo"));
    runUntil([] { return true; });
    EXPECT_TRUE(state().m_solo.isEmpty());
    EXPECT_DOUBLE_EQ(card(0)->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(card(1)->opacity(), 0.55);
    EXPECT_TRUE(studio()->layerList().effectiveMutes().at(demo->tracks[1]->id));
}

// Without reduced motion a card dims and brightens over 200 ms of the studio's clock, easing out;
// a card rebuilt mid-fade goes on from where it was.
TEST_F(StudioLayers_, DimmingFadesOverTwoHundredMillisecondsOnTheClock)
{
    loadAll();
    ProjectPtr demo = bandDemo();
    openStudio(demo);
    // Held in an optional so that motion.reset() can end full motion part-way through the test,
    // for the last check under reduced motion.
    std::optional<FullMotion> motion(std::in_place);
    click(QStringLiteral("layerCard.1.solo"));
    runUntil([] { return true; });
    EXPECT_DOUBLE_EQ(card(0)->opacity(), 1.0) << "the fade starts where the card was";
    EXPECT_TRUE(card(0)->dimmed());
    advance(100);
    const double halfway = card(0)->opacity();
    // A linear fade from 1.0 to 0.55 would stand at 0.775 after 100 of its 200 ms. Easing out has
    // to be below that, but not yet at the end.
    EXPECT_GT(halfway, 0.55);
    EXPECT_LT(halfway, 0.775) << "easing out: more than half the way after half the time";
    EXPECT_DOUBLE_EQ(card(1)->opacity(), 1.0);

    // Solo off at 100 ms: the rebuilt card brightens from its halfway opacity.
    click(QStringLiteral("layerCard.1.solo"));
    runUntil([] { return true; });
    EXPECT_NEAR(card(0)->opacity(), halfway, 0.03) << "no jump to either end";
    // These 50 ms and the 150 ms after the next rebuild add up to one full fade of 200 ms. Had the
    // rebuild restarted it, only 150 ms would have run and the card would still be short of 1.0.
    advance(50);
    EXPECT_GT(card(0)->opacity(), halfway + 0.03);
    EXPECT_LT(card(0)->opacity(), 1.0);
    // A rebuild that changes nothing does not restart the fade.
    state().rebuild();
    runUntil([] { return true; });
    advance(150);
    EXPECT_DOUBLE_EQ(card(0)->opacity(), 1.0);

    // A plain mute fades in the same way as solo. The card reaches 0.55 at 200 ms, and another
    // second must not carry it further.
    click(QStringLiteral("layerCard.2.mute"));
    runUntil([] { return true; });
    advance(200);
    EXPECT_DOUBLE_EQ(card(2)->opacity(), 0.55);
    advance(1000);
    EXPECT_DOUBLE_EQ(card(2)->opacity(), 0.55);

    motion.reset();
    click(QStringLiteral("layerCard.2.mute"));
    runUntil([] { return true; });
    EXPECT_DOUBLE_EQ(card(2)->opacity(), 1.0) << "reduced motion lands at once";
}

TEST_F(StudioLayers_, MuteIsStoredAndHeard)
{
    loadAll();
    ProjectPtr demo = bandDemo();
    openStudio(demo);
    click(QStringLiteral("layerCard.1.mute"));
    runUntil([] { return true; });
    EXPECT_TRUE(demo->tracks[1]->muted);
    // The store is written asynchronously; reading the file before the writes settle could show
    // the state from before the click.
    await(scope.performanceController->settleWrites());
    const QByteArray stored = readStore(QStringLiteral("performances.json"));
    // Accepts the JSON both indented and compact, since only the value matters here.
    EXPECT_TRUE(stored.contains("\"muted\": true") || stored.contains("\"muted\":true")) << stored.toStdString();
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("layerCard.1.mute"))->accessibleName(), QStringLiteral("Unmute"));
    EXPECT_DOUBLE_EQ(card(1)->opacity(), 0.55);
}

// The expected order is solo and mute first, then the length, then whatever differs from a plain
// layer. 5000 ms reads "0:05", and a pan of -0.3 reads "L30", a percentage with its side.
TEST(StudioLayerDetail, TheSecondLineListsWhatIsSpecialAboutALayer)
{
    struct Case {
        const char* what;
        std::function<void(DemoTrack&)> change;
        bool soloed;
        const char* line;
    };
    // Enhance and effects share one word: enhance alone gives "enhanced", hand-set effects alone
    // give "fx", and both together give "tuned".
    const Case cases[] = {
        {"plain", [](DemoTrack&) {}, false, "0:05"},
        {"later", [](DemoTrack& t) { t.offsetMs = 120; }, false, "0:05 · +120 ms"},
        {"earlier", [](DemoTrack& t) { t.offsetMs = -40; }, false, "0:05 · -40 ms"},
        {"left", [](DemoTrack& t) { t.pan = -0.3; }, false, "0:05 · L30"},
        {"shaped", [](DemoTrack& t) { t.trimEndMs = 10; t.fadeInMs = 5; }, false, "0:05 · trimmed · faded"},
        {"enhanced", [](DemoTrack& t) { t.enhance = true; }, false, "0:05 · enhanced"},
        {"tuned", [](DemoTrack& t) { t.enhance = true; t.effects.reverb = 0.3; }, false, "0:05 · tuned"},
        {"fx", [](DemoTrack& t) { t.effects.reverb = 0.3; }, false, "0:05 · fx"},
        {"solo over mute", [](DemoTrack& t) { t.muted = true; }, true, "SOLO · Muted · 0:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh track for each case, so no change leaks into the next one.
        DemoTrack t;
        t.durationMs = 5000;
        c.change(t);
        // fromUtf8 is needed because the expected lines hold "·", which is more than one byte.
        EXPECT_EQ(LayerCard::detailLine(t, c.soloed), QString::fromUtf8(c.line));
    }
    EXPECT_EQ(LayerCard::panText(0.0), QStringLiteral("C"));
    EXPECT_EQ(LayerCard::panText(0.3), QStringLiteral("R30"));
    EXPECT_EQ(LayerCard::iconFor(QStringLiteral("Harmony 2")), QStringLiteral("mic"));
    EXPECT_EQ(LayerCard::iconFor(QStringLiteral("Drum loop")), QStringLiteral("album"));
    // "Synth bass" holds two keywords and has to become a piano, while "Bass line" becomes an
    // equalizer, so the synth match takes precedence over the bass match.
    EXPECT_EQ(LayerCard::iconFor(QStringLiteral("Synth bass")), QStringLiteral("piano"));
    EXPECT_EQ(LayerCard::iconFor(QStringLiteral("Bass line")), QStringLiteral("equalizer"));
    EXPECT_EQ(LayerCard::iconFor(QStringLiteral("Guitar")), QStringLiteral("music_note"));
}

TEST_F(StudioLayers_, APassDisablesEveryCardControlAndMarksTheReRecordedLayer)
{
    loadAll();
    ProjectPtr demo = bandDemo();
    openStudio(demo);
    // Fakes a running pass by setting the state, so no microphone or engine is involved; the
    // rebuild makes the cards pick it up.
    state().m_recording = true;
    state().m_rollingTarget = demo->tracks[1];
    state().rebuild();
    runUntil([] { return true; });
    for (int i = 0; i < 3; ++i)
        for (const char* part : {"solo", "mute", "menu", "enhance", "effects", "volume", "pan"}) {
            QWidget* w = find(QStringLiteral("layerCard.%1.%2").arg(i).arg(QLatin1String(part)));
            ASSERT_NE(w, nullptr) << i << part;
            EXPECT_FALSE(w->isEnabled()) << i << part;
        }
    EXPECT_EQ(text(QStringLiteral("layerCard.1.detail")), QStringLiteral("Re-recording…"));
    // Takes the faked pass back, so that the fixture tears down a studio at rest.
    state().m_recording = false;
    state().m_rollingTarget = nullptr;
    state().rebuild();
    runUntil([] { return true; });
}

TEST_F(StudioLayers_, ALayerWithoutAudioHereKeepsOnlyWhatStillMakesSense)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Away"), {1000}, false);
    demo->tracks[0]->previousTakes = {QStringLiteral("old.wav")};
    openStudio(demo);
    // The search for missing audio finishes some time after opening, and the card's text and
    // disabled controls depend on its result.
    ASSERT_TRUE(runUntil([this] { return !state().m_missingAudio.isEmpty(); }));
    EXPECT_EQ(text(QStringLiteral("layerCard.0.detail")), QStringLiteral("Audio on your other device — not synced"));
    for (const char* part : {"solo", "enhance", "effects", "volume", "pan"})
        EXPECT_FALSE(find(QStringLiteral("layerCard.0.%1").arg(QLatin1String(part)))->isEnabled()) << part;
    // Mute stays usable, as it is a stored setting that needs no audio.
    EXPECT_TRUE(find(QStringLiteral("layerCard.0.mute"))->isEnabled());
    click(QStringLiteral("layerCard.0.menu"));
    QStringList items;
    // Searches the whole window, since a popup need not be a child of the studio. Two dots pick
    // the items themselves, and mid(15) cuts off the 15 characters of "popupMenu.item.".
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->objectName().startsWith(QStringLiteral("popupMenu.item.")) && w->objectName().count(QLatin1Char('.')) == 2)
            items << w->objectName().mid(15);
    // Both lists are sorted, so the test fixes which items appear but not their order.
    items.sort();
    QStringList expected{QStringLiteral("attach"), QStringLiteral("rename"), QStringLiteral("rerecord"),
        QStringLiteral("takes"), QStringLiteral("duplicate"), QStringLiteral("delete")};
    expected.sort();
    EXPECT_EQ(items, expected);
}

TEST_F(StudioLayers_, ANarrowWindowMovesEnhanceIntoTheMenu)
{
    loadAll();
    openStudio(addWavDemo(QStringLiteral("Small"), {1000}));
    window.resize(560, 720);
    runUntil([] { return true; });
    // Rebuilt after the resize so that the cards are laid out for the new width.
    state().rebuild();
    runUntil([] { return true; });
    EXPECT_EQ(find(QStringLiteral("layerCard.0.enhance")), nullptr);
    click(QStringLiteral("layerCard.0.menu"));
    EXPECT_NE(find(QStringLiteral("popupMenu.item.enhance")), nullptr);
    // This layer's audio is present, so the menu has no need to offer attaching a file.
    EXPECT_EQ(find(QStringLiteral("popupMenu.item.attach")), nullptr);
}

} // namespace
