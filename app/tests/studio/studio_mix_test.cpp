/*
 * Checks the functions that turn a demo's layers into sound settings, lengths, a tempo and the
 * entries given to the mixer, with no studio screen. The first group works on values alone. The
 * StudioMixEntries group adds an AudioStorage over a temporary home, because entry paths and
 * missing audio depend on the recordings folder, and it awaits the asynchronous results.
 */
#include "features/practice/screens/studio/studio_mix.h"

#include "core/clock.h"
#include "data/audio_storage.h"
#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// An empty file name stands for a layer with nothing recorded. The id is left as DemoTrack makes
// it, and the solo, exclude and missing-audio tests rely on it being different for each layer.
std::shared_ptr<DemoTrack> layer(const QString& name, const QString& file, qint64 offset = 0, qint64 duration = 1000)
{
    auto t = std::make_shared<DemoTrack>();
    t->name = name;
    t->fileName = file;
    t->offsetMs = offset;
    t->durationMs = duration;
    return t;
}

TEST(StudioLayerSound, EffectiveSettingsPreferHandMadeThenTheKindsPresetThenNeutral)
{
    DemoTrack dry = *layer(QStringLiteral("Lead vocal"), QStringLiteral("a.wav"));
    EXPECT_EQ(effectiveEffects(dry), TrackEffects::defaults());

    // Tracks are copied by value, so each step adds one change to the previous one and leaves that
    // one as it was.
    DemoTrack enhanced = dry;
    enhanced.enhance = true;
    const TrackEffects voice = effectiveEffects(enhanced);
    EXPECT_TRUE(voice.cleanup);
    EXPECT_EQ(voice.tone, QStringLiteral("bright"));
    EXPECT_DOUBLE_EQ(voice.compress, 0.55);
    EXPECT_DOUBLE_EQ(voice.reverb, 0.22);
    EXPECT_DOUBLE_EQ(voice.reverbSize, 0.45);
    EXPECT_DOUBLE_EQ(voice.delayMs, 0.0);

    // Enhance is still on here. One hand-set value makes the layer's own effects win as a whole:
    // the result equals handMade.effects, with nothing of the voice preset merged in.
    DemoTrack handMade = enhanced;
    handMade.effects.reverb = 0.3;
    EXPECT_EQ(effectiveEffects(handMade), handMade.effects);
}

TEST(StudioLayerSound, EveryKindHasItsPreset)
{
    struct Case {
        const char* kind;
        double reverb;
        double size;
        const char* tone;
        double compress;
    };
    // Of the values in this table, "guitar" and "other" differ only in tone. Cleanup, modulation
    // and delay mix are the same for each kind and are checked in the loop.
    const Case cases[] = {
        {"voice", 0.22, 0.45, "bright", 0.55},
        {"guitar", 0.18, 0.5, "warm", 0.35},
        {"piano", 0.25, 0.6, "none", 0.3},
        {"percussion", 0.1, 0.4, "none", 0.6},
        {"other", 0.18, 0.5, "none", 0.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const TrackEffects fx = enhancePresetFor(QString::fromLatin1(c.kind));
        EXPECT_TRUE(fx.cleanup);
        EXPECT_DOUBLE_EQ(fx.reverb, c.reverb);
        EXPECT_DOUBLE_EQ(fx.reverbSize, c.size);
        EXPECT_EQ(fx.tone, QString::fromLatin1(c.tone));
        EXPECT_DOUBLE_EQ(fx.compress, c.compress);
        EXPECT_EQ(fx.modType, QStringLiteral("none"));
        EXPECT_DOUBLE_EQ(fx.delayMix, 0.3);
    }
}

TEST(StudioLayerSound, SongLengthCountsEveryLayerAndIgnoresTrims)
{
    // The layer ends at 2000 + 10000 = 12000 ms. The 3000 ms trim at its start does not shorten
    // the song.
    auto a = layer(QStringLiteral("A"), QStringLiteral("a.wav"), 2000, 10000);
    a->trimStartMs = 3000;
    auto noFile = layer(QStringLiteral("B"), QString(), 0, 15000);
    EXPECT_EQ(songTotalMs({a}), 12000);
    EXPECT_EQ(songTotalMs({a, noFile}), 15000);
    // The two lengths part here: songTotalMs counts the layer without a file and gives 15000,
    // while demoLengthMs leaves it out and gives 12000.
    EXPECT_EQ(demoLengthMs({a, noFile}), 12000);
    EXPECT_EQ(songTotalMs({}), 0);
}

// No bpm gives 90; a set one is held within 30 to 300, so 10 becomes 30 and 999 becomes 300.
TEST(StudioLayerSound, WorkingTempoIsNinetyWithoutABpmAndClamped)
{
    PerformanceProject p;
    EXPECT_EQ(workingTempo(p), 90);
    p.bpm = 10;
    EXPECT_EQ(workingTempo(p), 30);
    p.bpm = 999;
    EXPECT_EQ(workingTempo(p), 300);
}

class StudioMixEntries : public TempHomeTest
{
protected:
    // The base class builds the temporary home first, so storage can take its path. The recordings
    // folder has to exist before present() can create a file in it.
    StudioMixEntries() : storage(home.dataDir()) { QDir().mkpath(home.dataDir() + QStringLiteral("/recordings")); }
    void present(const QString& name)
    {
        // An empty file is enough, because these tests ask only whether the file exists.
        QFile f(home.dataDir() + QStringLiteral("/recordings/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    AudioStorage storage;
};

// None of the three files is created, yet each layer gets an entry: studioMixEntries does not
// leave a layer out because its file is absent.
TEST_F(StudioMixEntries, SoloMutesTheOthersAndUnmutesTheSoloedUnlessSoloIsNotApplied)
{
    auto a = layer(QStringLiteral("Guitar"), QStringLiteral("a.wav"));
    auto b = layer(QStringLiteral("Vocals"), QStringLiteral("b.wav"));
    b->muted = true;
    auto c = layer(QStringLiteral("Keys"), QStringLiteral("c.wav"));
    const StudioLayers layers{a, b, c};

    const QList<MixEntry> soloed = await(studioMixEntries(storage, layers, {b->id}));
    ASSERT_EQ(soloed.size(), 3);
    EXPECT_TRUE(soloed[0].muted);
    EXPECT_FALSE(soloed[1].muted);
    EXPECT_TRUE(soloed[2].muted);

    // With applySolo off the solo set is ignored and each layer's own flag returns, so only b is
    // muted.
    const QList<MixEntry> own = await(studioMixEntries(storage, layers, {b->id}, {.applySolo = false}));
    EXPECT_FALSE(own[0].muted);
    EXPECT_TRUE(own[1].muted);
}

TEST_F(StudioMixEntries, LeavesOutTheExcludedLayerAndLayersWithoutAFile)
{
    auto a = layer(QStringLiteral("Guitar"), QStringLiteral("a.wav"), 250);
    a->volume = 0.4;
    a->pan = -0.5;
    a->trimEndMs = 100;
    a->fadeInMs = 30;
    auto b = layer(QStringLiteral("Vocals"), QStringLiteral("b.wav"));
    auto empty = layer(QStringLiteral("Pad"), QString());
    // b is left out by its id and "Pad" for want of a file name. What remains is a, whose settings
    // have to reach the entry unchanged.
    const QList<MixEntry> entries = await(studioMixEntries(storage, {a, b, empty}, {}, {.excludeId = b->id}));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, a->id);
    EXPECT_EQ(entries[0].path, home.dataDir() + QStringLiteral("/recordings/a.wav"));
    EXPECT_EQ(entries[0].offsetMs, 250);
    EXPECT_DOUBLE_EQ(entries[0].volume, 0.4);
    EXPECT_DOUBLE_EQ(entries[0].pan, -0.5);
    EXPECT_EQ(entries[0].trimEndMs, 100);
    EXPECT_EQ(entries[0].fadeInMs, 30);
}

TEST_F(StudioMixEntries, MissingAudioSkipsLayersWithoutAFileAndCountsRefusedNames)
{
    present(QStringLiteral("here.wav"));
    auto here = layer(QStringLiteral("A"), QStringLiteral("here.wav"));
    auto gone = layer(QStringLiteral("B"), QStringLiteral("gone.wav"));
    auto none = layer(QStringLiteral("C"), QString());
    // This name points outside the recordings folder. It is refused, so the layer counts as
    // missing and gets no mix entry, whereas a layer with no name at all is not counted.
    auto outside = layer(QStringLiteral("D"), QStringLiteral("../escape.wav"));
    const QSet<QString> missing = await(missingAudioIds(storage, {here, gone, none, outside}));
    EXPECT_EQ(missing, (QSet<QString>{gone->id, outside->id}));
    const QList<MixEntry> entries = await(studioMixEntries(storage, {here, outside}, {}));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, here->id);
}

} // namespace
