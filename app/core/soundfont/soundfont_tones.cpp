/*
 * Turns keys into a render job and the engine's samples into WAV bytes. Note timing is worked out
 * in frames up front, the engine renders asynchronously, and a continuation wraps the result.
 * Having no keys, no samples or a failed WAV build all end as an empty optional, so callers have
 * one case to handle.
 */
#include "core/soundfont/soundfont_tones.h"

#include "core/audio/wav_format.h"
#include "core/audio/audio_units.h"
#include "core/soundfont/soundfont_engine.h"

#include <QDebug>
#include <QPromise>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

namespace {

constexpr std::int64_t kToneLength = 70'560; // 1.6 s
constexpr int kToneVelocity = 96;

} // namespace

int freqToMidi(double frequency)
{
    const double key = std::round(12.0 * std::log2(frequency / 440.0) + 69.0);
    // Must come before the clamp, which lets NaN through to an undefined conversion to int.
    // Negative frequencies end here too, as their logarithm is NaN.
    if (std::isnan(key))
        return 0;
    return static_cast<int>(std::clamp(key, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

QFuture<std::optional<std::vector<std::uint8_t>>> renderSfChordWav(const std::vector<int>& keys, int program,
                                                                   int staggerMs)
{
    return renderSfChordWav(SoundFontEngine::instance(), keys, program, staggerMs);
}

QFuture<std::optional<std::vector<std::uint8_t>>> renderSfChordWav(SoundFontEngine& engine, const std::vector<int>& keys,
                                                                   int program, int staggerMs)
{
    using Answer = std::optional<std::vector<std::uint8_t>>;
    // Answered here because keys.size() - 1 below would wrap around for an empty list.
    if (keys.empty()) {
        QPromise<Answer> none;
        QFuture<Answer> future = none.future();
        none.start();
        none.addResult(std::nullopt);
        none.finish();
        return future;
    }
    // Milliseconds to whole frames: 30 ms gives 1,323.
    const std::int64_t stagger =
        static_cast<std::int64_t>(std::round(static_cast<double>(staggerMs) * kEngineRate / 1'000.0));
    SfRenderJob job;
    job.programs = {{0, program}};
    for (std::size_t i = 0; i < keys.size(); ++i)
        job.notes.push_back(SfNote{.channel = 0,
                                   .key = std::clamp(keys[i], 0, 127),
                                   .velocity = kToneVelocity,
                                   .start = static_cast<std::int64_t>(i) * stagger,
                                   .length = kToneLength});
    // The last key's start plus one note length: three keys 30 ms apart give 2 × 1,323 + 70,560 =
    // 73,206 frames, with the tail added on top.
    job.frames = static_cast<std::int64_t>(keys.size() - 1) * stagger + kToneLength;
    job.tail = kSfTail;
    // Async runs the WAV build on a pool thread, leaving the synthesiser's thread free for its
    // next request.
    return engine.render(std::move(job))
        .then(QtFuture::Launch::Async, [](std::optional<SoundFontEngine::Samples> samples) -> Answer {
            if (!samples)
                return std::nullopt;
            // An exception leaving the continuation would be stored in the future and thrown at
            // whoever reads the result.
            try {
                return buildWav(kEngineRate, 1, std::span<const std::int16_t>(*samples));
            } catch (const std::exception& e) {
                qDebug().noquote() << QStringLiteral("[soundfont] render failed: ") + QString::fromUtf8(e.what());
                return std::nullopt;
            }
        });
}
