#pragma once

// A media file as a streaming voice's feed. A feeder thread decodes ahead (MediaDecoder), resamples
// to the output rate and changes the tempo without the pitch (TempoFilter) into a lock-free ring of
// blocks; the mixer's thread pulls from the ring. Every seek and rate change starts a fresh ring, so
// nothing from before it is heard and the feeder never waits for the mixer to clear stale audio. A
// fresh ring is heard only once it holds a good stretch (or the rest of the file), so a slow start
// delays the audio instead of breaking it up; until then, and whenever a ring starves, the voice
// gives silence and the position stands still. Plain C++ (no Qt).

#include "platform/playback/playback_engine.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class MediaDecoder;

class MediaStream final : public StreamFeed
{
public:
    // Opens the file and starts the feeder at the file's start, at rate 1. Throws MediaError.
    static std::shared_ptr<MediaStream> open(const std::string& path, int outputRate = 44'100);
    // The same over a decoder that is already open (tests hand in their own).
    static std::shared_ptr<MediaStream> open(std::unique_ptr<MediaDecoder> decoder, int outputRate = 44'100);

    ~MediaStream() override;
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    int channels() const noexcept override;
    std::size_t pull(float* out, std::size_t frames) noexcept override;

    // The container's duration in ms; 0 when it is unknown (then known once the end is decoded).
    std::int64_t durationMs() const;
    // File time of the next frame to be heard. Jumps to the target at once on seek.
    std::int64_t positionMs() const;
    // Clamped to 0..the duration.
    void seekMs(std::int64_t ms);
    // Clamped to 0.5..2; the tempo changes from the current position on.
    void setRate(double rate);
    double rate() const;
    // Every frame up to the end was pulled since the last seek or rate change.
    bool finished() const;

    // Blocks until the feeder holds at least `frames` frames ahead of the mixer, and a ring not heard
    // yet enough to start (or the rest of the file, or a full ring), or `limit` passes; answers
    // whether it does. For callers that drive mix themselves.
    bool waitBuffered(std::size_t frames, std::chrono::milliseconds limit);

private:
    MediaStream() = default;
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};
