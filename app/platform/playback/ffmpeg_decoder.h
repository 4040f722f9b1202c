#pragma once

// MediaDecoder over FFmpeg 5.1: libavformat demuxes, libavcodec decodes, libswresample turns the
// decoder's samples into interleaved float (mono kept, more channels folded to stereo) at the
// file's rate. Decoded frames before a seek target and past the container's duration are dropped.

#include "platform/playback/media_decoder.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <optional>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

class FfmpegDecoder final : public MediaDecoder
{
public:
    // Throws MediaError with FFmpeg's reason, or when the stream has no channels or a rate
    // outside what the app's WAV reader accepts.
    explicit FfmpegDecoder(const std::string& path);
    ~FfmpegDecoder() override;
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::int64_t durationFrames() const override { return m_duration; }
    void seek(std::int64_t frame) override;
    bool read(std::vector<float>& out, std::size_t frames) override;

private:
    void openFile(const std::string& path);
    void close();
    void sendPacket();
    std::size_t take(std::vector<float>& out);

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_rate = 0;
    int m_channels = 0;
    AVRational m_timeBase{1, 1};
    std::int64_t m_startPts = 0;
    std::int64_t m_duration = 0;
    std::int64_t m_target = 0;          // frames before it are dropped after a seek
    std::optional<std::int64_t> m_next; // source frame of the next decoded sample
    bool m_inputEnded = false;
    bool m_done = false;
    std::vector<float> m_convert;
};
