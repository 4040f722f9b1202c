/*
 * Renders a loop plan to a WAV in one of two ways: through the SoundFont engine, or with built-in
 * piano tones on a worker thread. Both take their notes from forEachNote(), so the timing is the
 * same. Notes ring past the loop's end, and both paths add that overhang to the beginning, so the
 * sound carries across the repeat.
 */
#include "features/tools/screens/jam_pad_renders.h"

#include "core/audio/wav_format.h"
#include "core/soundfont/soundfont_engine.h"
#include "core/tone/tone_synthesis.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

namespace {

std::int64_t nearest(double x) { return std::llround(x); }

// One bar long within limits: 90 bpm with 4 beats gives about 2.67 s, 240 bpm is raised to 1.2 s
// and 60 bpm is cut to 3 s.
double noteSeconds(const JamLoopPlan& recipe) { return std::clamp(60.0 / recipe.bpm * recipe.beats, 1.2, 3.0); }

QByteArray toBytes(const std::vector<std::uint8_t>& wav)
{
    // QByteArray copies the bytes here, so the result does not depend on the vector.
    return QByteArray(reinterpret_cast<const char*>(wav.data()), qsizetype(wav.size()));
}

// Calls f(start, key, velocity) for every note of the loop, in slot, bar, hit and voicing order.
template<class F>
void forEachNote(const JamLoopPlan& recipe, F&& f)
{
    const std::int64_t beat = jamBeatSamples(recipe.bpm);
    const std::int64_t bar = beat * recipe.beats;
    for (std::size_t i = 0; i < recipe.voicings.size(); ++i)
        for (int j = 0; j < recipe.bars; ++j)
            for (const JamHit& hit : recipe.hits) {
                // A hit beyond the bar's beats is skipped, as it would sound in the next bar.
                if (hit.beat >= recipe.beats)
                    continue;
                for (std::size_t k = 0; k < recipe.voicings[i].size(); ++k)
                    f(bar * (j + std::int64_t(recipe.bars) * std::int64_t(i)) + hit.beat * beat
                            + kJamStrumStep * std::int64_t(k),
                        recipe.voicings[i][k], hit.velocity);
            }
}

} // namespace

SfRenderJob jamSfRenderJob(const JamLoopPlan& recipe)
{
    SfRenderJob job;
    const std::int64_t length = nearest(noteSeconds(recipe) * 44100.0);
    forEachNote(recipe, [&](std::int64_t start, int key, double velocity) {
        // Velocity 1.0 becomes 92, 0.45 becomes 41 and 0.4 becomes 37.
        job.notes.push_back(SfNote{0, std::clamp(key, 0, 127), int(std::clamp<std::int64_t>(nearest(velocity * 92), 30, 120)),
            start, length});
    });
    job.programs = {{0, 0}};
    job.frames = jamLoopSamples(recipe);
    job.tail = kSfTail;
    return job;
}

std::vector<std::uint8_t> jamFoldedWav(const std::vector<std::int16_t>& samples, std::int64_t loopSamples)
{
    const std::int64_t T = loopSamples;
    std::vector<std::int16_t> out(std::size_t(std::max<std::int64_t>(T, 0)), 0);
    std::copy_n(samples.begin(), std::min<std::int64_t>(T, std::int64_t(samples.size())), out.begin());
    // Only one loop length of overhang is folded in and anything later is dropped. If there are
    // fewer samples than the loop needs, this is negative, the pass below does nothing and the
    // rest stays silent.
    const std::int64_t fold = std::min<std::int64_t>(std::int64_t(samples.size()) - T, T);
    // The sum is formed in int and then limited, so 30000 + 5000 becomes 32767 instead of wrapping
    // to a negative sample.
    for (std::int64_t i = 0; i < fold; ++i)
        out[std::size_t(i)] = std::int16_t(
            std::clamp(int(out[std::size_t(i)]) + int(samples[std::size_t(T + i)]), -32768, 32767));
    std::vector<std::uint8_t> pcm(out.size() * 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // WAV stores samples low byte first: -2 is 0xFFFE and is written as FE, FF.
        const auto v = std::uint16_t(out[i]);
        pcm[2 * i] = std::uint8_t(v & 0xFF);
        pcm[2 * i + 1] = std::uint8_t(v >> 8);
    }
    return buildWav(44100, 1, std::span<const std::uint8_t>(pcm));
}

std::vector<std::uint8_t> renderJamLoop(const JamLoopPlan& recipe)
{
    const std::int64_t T = jamLoopSamples(recipe);
    std::vector<double> buffer(std::size_t(std::max<std::int64_t>(T, 0)), 0.0);
    // An empty loop has no samples, and the modulo below would divide by zero.
    if (T > 0) {
        const double seconds = noteSeconds(recipe);
        std::map<int, std::vector<double>> tones; // one synthesis per pitch
        forEachNote(recipe, [&](std::int64_t start, int key, double velocity) {
            auto it = tones.find(key);
            if (it == tones.end())
                it = tones.emplace(key, pianoSamples(440.0 * std::pow(2.0, (key - 69) / 12.0), seconds)).first;
            const double gain = velocity * 0.7;
            // The modulo wraps a tone around as often as needed, even one longer than the whole
            // loop.
            for (std::size_t n = 0; n < it->second.size(); ++n)
                buffer[std::size_t((start + std::int64_t(n)) % T)] += it->second[n] * gain;
        });
        double peak = 0.0;
        for (double v : buffer)
            peak = std::max(peak, std::abs(v));
        // Only lowers the level: a peak of 1.9 halves every sample, while a quiet loop stays as it
        // is.
        if (peak > 0.95)
            for (double& v : buffer)
                v *= 0.95 / peak;
    }
    return encodeToneWav16(buffer);
}

// The plan is taken by value so that it lives in the coroutine across suspensions. An empty result
// makes JamPadPlayer::restart() use builtIn() instead.
QCoro::Task<std::optional<QByteArray>> BackingJamLoopRenderer::soundFont(JamLoopPlan recipe)
{
    QFuture<bool> starting = SoundFontEngine::instance().ensureStarted();
    const bool ready = co_await starting;
    if (!ready)
        co_return std::nullopt;
    SfRenderJob job = jamSfRenderJob(recipe);
    if (job.notes.empty())
        co_return std::nullopt;
    // Read before the job is moved into render(), because folding needs the loop length
    // afterwards.
    const std::int64_t T = job.frames;
    QFuture<std::optional<SoundFontEngine::Samples>> rendering = SoundFontEngine::instance().render(std::move(job));
    const std::optional<SoundFontEngine::Samples> samples = co_await rendering;
    if (!samples)
        co_return std::nullopt;
    co_return toBytes(jamFoldedWav(*samples, T));
}

QFuture<QByteArray> BackingJamLoopRenderer::builtIn(JamLoopPlan recipe)
{
    // The worker gets its own copy of the plan and shares nothing with the player's settings.
    return QtConcurrent::run([recipe] { return toBytes(renderJamLoop(recipe)); });
}
