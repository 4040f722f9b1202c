/*
 * Plays a generated tone through a PulseAudio stream from construction to destruction. The
 * constructor opens and starts the stream, whose callback asks the frequency function for each
 * frame's pitch and lets next advance the phase. The atomic frame count is the state shared with
 * the caller, who reads it through seconds.
 */
#include "rig_tone.h"

#include "rig_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace rigtest {

RigTone::RigTone(std::function<double(double)> frequencyAt, Voice voice)
    : m_frequencyAt(std::move(frequencyAt)), m_voice(voice)
{
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    EXPECT_EQ(audio_io::Context::create(m_context, pulse), audio_io::Result::Success);
    // A failed expectation does not end the constructor, so a missing context has to be caught
    // before it is used.
    if (!m_context)
        return;
    audio_io::StreamConfig config;
    config.kind = audio_io::StreamKind::Playback;
    config.playbackChannels = 2;
    config.sampleRate = kRigRate;
    config.periodFrames = 1024;
    config.bufferPeriods = 8;
    config.onData = &RigTone::onData;
    config.user = this;
    EXPECT_EQ(m_context->open(config, m_stream), audio_io::Result::Success);
    if (m_stream) {
        EXPECT_EQ(m_stream->start(), audio_io::Result::Success);
    }
}

RigTone::~RigTone()
{
    // The stream goes before the context that opened it, while the members its callback reads
    // still exist.
    m_stream.reset();
    m_context.reset();
}

// Counts frames handed to the device, which runs ahead of what has been heard.
double RigTone::seconds() const { return double(m_sample.load()) / kRigRate; }

void RigTone::onData(void* user, float* out, const float*, std::uint32_t frames)
{
    auto* tone = static_cast<RigTone*>(user);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const float v = tone->next(tone->m_frequencyAt(double(tone->m_sample++) / kRigRate));
        out[2 * f] = v;
        out[2 * f + 1] = v;
    }
}

float RigTone::next(double hz)
{
    // The phase stands still during silence, so the tone resumes where it left off.
    if (hz <= 0)
        return 0;
    const double step = 2 * std::numbers::pi * hz / kRigRate;
    if (m_voice == Voice::sine) {
        const auto v = float(0.5 * std::sin(m_phase));
        // Adding up steps, rather than computing the phase from the time, keeps the wave
        // continuous when the frequency changes.
        m_phase = std::fmod(m_phase + step, 2 * std::numbers::pi);
        return v;
    }
    m_phase = std::fmod(m_phase + step, 2 * std::numbers::pi);
    double norm = 0, sum = 0;
    for (int k = 1; k <= 8; ++k) {
        norm += 1.0 / k;
        sum += std::sin(k * m_phase) / k;
    }
    // Dividing by the sum of the weights keeps the result within 0.4.
    return float(0.4 * sum / norm);
}

} // namespace rigtest
