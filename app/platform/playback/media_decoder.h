#pragma once

// Reads a media file as float frames at the file's own rate: mono stays mono, everything with
// more channels becomes stereo. A 16-bit PCM WAV is read straight from a mapping of the file;
// every other format (m4a, mp3, ogg, flac, opus, aiff, other WAVs…) is decoded by FFmpeg. Frames
// are cut at the container's duration, so decoder padding past it never plays. One thread at a
// time; plain C++.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MediaDecoder
{
public:
    // Throws MediaError with the reason (FFmpeg's text, or what is wrong with the stream).
    static std::unique_ptr<MediaDecoder> open(const std::string& path);

    virtual ~MediaDecoder() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0; // 1 or 2
    // Frames at sampleRate(); 0 when the container does not say.
    virtual std::int64_t durationFrames() const = 0;
    // The next read starts exactly at `frame`.
    virtual void seek(std::int64_t frame) = 0;
    // Appends at least one and about `frames` frames to `out`; false at the end (nothing added).
    // Throws MediaError when decoding fails for good.
    virtual bool read(std::vector<float>& out, std::size_t frames) = 0;
};
