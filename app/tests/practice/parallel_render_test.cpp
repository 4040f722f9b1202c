// The renders that spread over the cores give the bytes they gave when they ran on one core, on one
// thread and on many; and a layer that fails on one worker fails the whole mixdown with its reason
// and leaves no file behind.

#include "core/audio/parallel_for.h"
#include "features/practice/dsp/demo_mix_engine.h"
#include "features/practice/dsp/instrument_synth.h"
#include "features/metronome/click_track.h"
#include "features/practice/dsp/mastering.h"

#include "support/temp_home.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using wavfiles::Bytes;
using wavfiles::Samples;

// Several of the renders' 65,536-sample stretches long, so the cuts between them fall inside layers.
constexpr std::size_t kFrames = 3 * 44'100 + 1'234;

// Tones with a wandering level and a little noise from a fixed seed: every sample differs, and the
// effects, the limiter and the dither all have work to do.
Samples material(std::size_t n, int channels, double freq, double level, std::uint32_t seed)
{
    Samples s(n * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1'664'525u + 1'013'904'223u;
            const double noise = static_cast<double>(seed >> 8) / 16'777'216.0 - 0.5;
            const double t = static_cast<double>(i) / 44'100.0;
            const double v = level * (0.6 + 0.4 * std::sin(2.0 * t)) * std::sin(2.0 * 3.14159265 * freq * (c + 1) * t)
                + 0.05 * noise;
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32'000.0));
        }
    }
    return s;
}

void writeAll(const std::string& path, const QByteArray& bytes)
{
    wavfiles::writeBytes(path, Bytes(bytes.begin(), bytes.end()));
}

EffectSettings everyStage()
{
    return {.cleanup = true, .reverb = 0.4, .tone = "warm", .compress = 0.6, .modType = "chorus", .delayMs = 120};
}

class ParallelRender : public TempHomeTest
{
protected:
    void SetUp() override
    {
        wavfiles::writeWav(file("a.wav"), material(kFrames, 1, 220.0, 0.7, 1));
        wavfiles::writeWav(file("b.wav"), material(kFrames + 999, 2, 97.0, 0.9, 2), 48'000, 2);
        wavfiles::writeWav(file("c.wav"), material(kFrames / 2, 1, 661.0, 0.5, 3), 22'050);
        wavfiles::writeWav(file("d.wav"), material(kFrames, 1, 1'500.0, 0.95, 4));
    }

    std::string file(const std::string& name) const { return home.path().toStdString() + "/" + name; }

    // Four layers with trims, fades and offsets (one before the start); pans make it stereo.
    MixJob job(std::vector<double> pans, double volume, std::vector<EffectSettings> effects = {}) const
    {
        MixJob j{.paths = {file("a.wav"), file("b.wav"), file("c.wav"), file("d.wav")},
                 .offsets = {0, 777, -450, 1'990},
                 .volumes = {volume, volume * 0.9, volume, volume * 0.7},
                 .pans = std::move(pans),
                 .effects = std::move(effects),
                 .trimStarts = {0, 120, 0, 333},
                 .trimEnds = {250, 0, 40, 0},
                 .fadeIns = {300, 0, 80, 1'000},
                 .fadeOuts = {0, 700, 90, 20}};
        return j;
    }
};

// FNV-1a of the file's bytes.
std::uint64_t digest(const Bytes& bytes)
{
    std::uint64_t h = 14'695'981'039'346'656'037ull;
    for (const std::uint8_t b : bytes)
        h = (h ^ b) * 1'099'511'628'211ull;
    return h;
}

struct RenderCase {
    const char* name;
    // Renders into the given file.
    std::function<void(const std::string&)> render;
    // The digest of what the render wrote before it was spread over the cores.
    std::uint64_t before;
};

TEST_F(ParallelRender, OneThreadAndManyGiveTheBytesOfBefore)
{
    const std::vector<RenderCase> cases{
        {"mono mixdown under full scale",
         [this](const std::string& out) {
             MixJob j = job({}, 0.2);
             j.outPath = out;
             mixTracksToWav(j);
         },
         0x5fdb341e3ac981cbull},
        {"stereo mixdown over full scale, limited and dithered",
         [this](const std::string& out) {
             MixJob j = job({-0.7, 0.0, 0.4, 1.0}, 1.0);
             j.outPath = out;
             mixTracksToWav(j);
         },
         0x9cc535834e087599ull},
        {"every effect stage on every layer",
         [this](const std::string& out) {
             EffectSettings flanger{.tone = "radio", .compress = 0.3, .modType = "flanger"};
             EffectSettings roomy{.reverb = 0.9, .reverbSize = 1.0, .tone = "bright", .delayMs = 60};
             MixJob j = job({0.3, -0.3, 0.0, 0.8}, 0.8, {everyStage(), flanger, roomy, everyStage()});
             j.outPath = out;
             mixTracksToWav(j);
         },
         0xcdcda2fa12cae400ull},
        {"stereo mixdown then the export polish",
         [this](const std::string& out) {
             MixJob j = job({-0.2, 0.5, 0.0, 0.0}, 0.6, {everyStage()});
             j.outPath = out;
             mixTracksToWav(j);
             ASSERT_TRUE(masterWavInPlace(out));
         },
         0xfca088a7bb0c25f9ull},
        {"take lift of a quiet mono file",
         [this](const std::string& out) {
             wavfiles::writeWav(out, material(kFrames * 2, 1, 330.0, 0.05, 5));
             ASSERT_TRUE(liftTakeLevelInPlace(out));
         },
         0x92b8ba638f5c7c1dull},
        {"stem with effects and a late start",
         [this](const std::string& out) {
             const StemJob stem{.sourcePath = file("b.wav"), .outPath = out, .offsetMs = 1'500, .effects = everyStage(),
                                .trimStartMs = 200, .fadeInMs = 100};
             ASSERT_GT(renderStemToWav(stem), 0);
         },
         0x8effe3ae508b77ddull},
        {"backing preview of drums, bass and pad",
         [](const std::string& out) {
             const LoopPreviewJob preview{.bpm = 93, .bars = 6, .drumStyle = 2, .drumVol = 0.9, .swing = 0.3,
                                          .bassChords = {"Am", "F", "C", "G7"}, .bassStyle = 1, .bassVol = 0.7,
                                          .padChords = {"Am", "F", "C", "G7"}, .padVol = 0.5};
             wavfiles::writeBytes(out, renderLoopPreview(preview));
         },
         0x1c2374c76dfbec44ull},
        {"guide click track of 200 s at 97 BPM",
         [](const std::string& out) { writeAll(out, clickTrackWav(97, 200'000)); },
         0xa2cc672226d00f62ull},
        {"bar loop in 7 at 61 BPM, triplets, levels, five bars and two silent",
         [](const std::string& out) {
             const std::vector<int> levels{2, 1, 0, 2, 1, 1, 2};
             writeAll(out, barLoopWav(7, 61, ClickSound::clave, 3, levels, 5, 2));
         },
         0x2e63e7f33a540087ull},
    };
    for (const RenderCase& c : cases) {
        for (const std::size_t threads : {1, 8}) {
            const ScopedRenderThreads set(threads);
            const std::string out = file("out.wav");
            c.render(out);
            const Bytes bytes = wavfiles::readBytes(out);
            ASSERT_GT(bytes.size(), 44U * 2) << c.name;
            const std::uint64_t d = digest(bytes);
            EXPECT_EQ(d, c.before) << c.name << " on " << threads << " threads: 0x" << std::hex << d;
        }
    }
}

// A reverb size beyond reason asks for more memory than there is: that layer's worker fails, the
// others stop, and the job answers that failure with no mix and no temporary file left.
TEST_F(ParallelRender, OneFailingLayerFailsTheMixdownAndLeavesNoFile)
{
    for (const std::size_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const ScopedRenderThreads set(threads);
        std::vector<EffectSettings> effects(4, everyStage());
        effects[2].reverbSize = 1e12;
        MixJob j = job({0.5, 0.0, 0.0, -0.5}, 0.8, effects);
        j.outPath = file("failed.wav");
        EXPECT_THROW(mixTracksToWav(j), std::exception);
        EXPECT_FALSE(std::filesystem::exists(j.outPath));
        EXPECT_FALSE(std::filesystem::exists(j.outPath + ".part"));
    }
}

TEST(ParallelFor, RunsEveryItemOnceKeepsNestedWorkOnItsThreadAndPassesOnTheFirstError)
{
    const ScopedRenderThreads threads(8);
    std::vector<int> seen(1'000, 0);
    parallelFor(seen.size(), 8, [&](std::size_t i) { ++seen[i]; });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1'000);

    // Nested inside an item, a parallel for keeps to that item's thread.
    std::vector<int> strays(8, 0);
    parallelFor(8, 8, [&](std::size_t outer) {
        const std::thread::id own = std::this_thread::get_id();
        parallelFor(100, 8, [&](std::size_t) { strays[outer] += std::this_thread::get_id() != own; });
    });
    EXPECT_EQ(std::count(strays.begin(), strays.end(), 0), 8);

    try {
        parallelFor(1'000, 8, [&](std::size_t i) {
            if (i == 3)
                throw std::runtime_error("item 3 broke");
        });
        ADD_FAILURE() << "no error came back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 3 broke");
    }
}

} // namespace
