/*
 * Plays a synthesised voice through a PulseAudio stream and measures recorded samples for onset
 * and pitch. The tone is generated on the device thread from a function of time, while the test
 * thread can follow its progress and keep Qt's events running. The measuring functions take mono
 * samples at kRate and positions as sample indexes, so the index firstSound returns can start a
 * window for magnitude or strongestNear.
 */
#pragma once
// What the voice rig tests play into the sink and how they read the monitor back.

#include "audio_io/context.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace voicerig {

constexpr int kRate = 44'100;

// A voice-like tone of eight harmonics peaking near 0.4, following frequencyAt(seconds since the
// stream started); 0 Hz is silence.
class SungTone
{
public:
    // frequencyAt is called on the device thread for each frame, so whatever it captures has to
    // outlive this object and bear being read from there. A context or stream that cannot be
    // opened is reported with EXPECT and leaves seconds() at 0.
    explicit SungTone(std::function<double(double)> frequencyAt) : m_frequencyAt(std::move(frequencyAt))
    {
        const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
        EXPECT_EQ(audio_io::Context::create(m_context, pulse), audio_io::Result::Success);
        if (!m_context)
            return;
        audio_io::StreamConfig config;
        config.kind = audio_io::StreamKind::Playback;
        config.playbackChannels = 2;
        config.sampleRate = kRate;
        config.periodFrames = 1024;
        config.bufferPeriods = 8;
        config.onData = &SungTone::onData;
        config.user = this;
        EXPECT_EQ(m_context->open(config, m_stream), audio_io::Result::Success);
        if (m_stream) {
            EXPECT_EQ(m_stream->start(), audio_io::Result::Success);
        }
    }
    ~SungTone()
    {
        // The stream goes first: its callback uses this object, and it was opened from the
        // context.
        m_stream.reset();
        m_context.reset();
    }
    // Counts the frames generated, which run ahead of those heard by whatever is still buffered.
    double seconds() const { return double(m_sample.load()) / kRate; }

private:
    static void onData(void* user, float* out, const float*, std::uint32_t frames)
    {
        auto* tone = static_cast<SungTone*>(user);
        double norm = 0;
        // Dividing by 1 + 1/2 + … + 1/8 ≈ 2.718 keeps the sum within ±0.4 whatever the phase.
        for (int k = 1; k <= 8; ++k)
            norm += 1.0 / k;
        for (std::uint32_t f = 0; f < frames; ++f) {
            const double hz = tone->m_frequencyAt(double(tone->m_sample++) / kRate);
            float v = 0;
            if (hz > 0) {
                // The phase is accumulated instead of computed from the time, so a change of
                // frequency bends the wave without a jump. Wrapping at 2π is seamless because the
                // harmonics are whole multiples of it.
                tone->m_phase = std::fmod(tone->m_phase + 2 * std::numbers::pi * hz / kRate, 2 * std::numbers::pi);
                double sum = 0;
                for (int k = 1; k <= 8; ++k)
                    sum += std::sin(k * tone->m_phase) / k;
                v = float(0.4 * sum / norm);
            }
            out[2 * f] = v;
            out[2 * f + 1] = v;
        }
    }

    std::function<double(double)> m_frequencyAt;
    std::atomic<std::uint64_t> m_sample{0};
    double m_phase = 0; // device thread only
    std::unique_ptr<audio_io::Context> m_context;
    std::unique_ptr<audio_io::Stream> m_stream;
};

// Keeps Qt's events running until done holds or limitMs passed.
inline bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QEventLoop slice;
        QTimer::singleShot(20, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

// The Hann-windowed magnitude of one frequency over mono[from, to).
inline double magnitude(const std::vector<float>& mono, std::size_t from, std::size_t to, double frequency)
{
    // The range needs at least two samples, since the window divides by n - 1. The Hann window
    // averages about 0.5, so a steady sine of amplitude 0.4 reads about 0.4 / 4 = 0.1.
    const double w = 2 * std::numbers::pi * frequency / kRate;
    double re = 0, im = 0;
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
        re += mono[from + i] * hann * std::cos(w * double(i));
        im -= mono[from + i] * hann * std::sin(w * double(i));
    }
    return std::hypot(re, im) / double(n);
}

// The strongest frequency within ±60 cents of expected, in 1-cent steps.
inline double strongestNear(const std::vector<float>& mono, std::size_t from, std::size_t to, double expected)
{
    // In silence no step beats 0 and expected comes back unchanged, so a caller has to establish
    // separately that something sounded. For 440 Hz the search runs from about 425 to 455.5 Hz.
    double best = 0, bestHz = expected;
    for (double cents = -60; cents <= 60; cents += 1) {
        const double hz = expected * std::pow(2.0, cents / 1200);
        const double m = magnitude(mono, from, to, hz);
        if (m > best) {
            best = m;
            bestHz = hz;
        }
    }
    return bestHz;
}

// The first 10 ms block from `from` on holding a sample above level.
inline std::optional<std::size_t> firstSound(const std::vector<float>& mono, std::size_t from, float level)
{
    // 441 samples are 10 ms at 44.1 kHz. The result is the start of the block, so it can lie up to
    // 10 ms before the loud sample; a tail of 441 samples or fewer is not searched.
    for (std::size_t f = from; f + 441 < mono.size(); f += 441)
        for (std::size_t i = f; i < f + 441; ++i)
            if (std::fabs(mono[i]) > level)
                return f;
    return std::nullopt;
}

inline double midiHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

} // namespace voicerig
