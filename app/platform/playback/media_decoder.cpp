/*
 * Picks the reader for a file and holds the one for plain WAV. MediaDecoder::open tries the WAV
 * reader first and goes on to FFmpeg when that throws PlaybackError. The WAV reader's seek and
 * read share one cursor, m_next, counted in frames from 0 to the file's length.
 */
#include "platform/playback/media_decoder.h"

#include "platform/playback/ffmpeg_decoder.h"
#include "platform/playback/playback_engine.h"
#include "platform/playback/sound_source.h"

#include <algorithm>

namespace {

// 16-bit mono or stereo PCM read in place.
class WavDecoder final : public MediaDecoder
{
public:
    explicit WavDecoder(std::unique_ptr<SoundSource> source) : m_source(std::move(source)) {}

    int sampleRate() const override { return m_source->sampleRate(); }
    int channels() const override { return m_source->channels(); }
    std::int64_t durationFrames() const override { return m_source->frames(); }

    void seek(std::int64_t frame) override { m_next = std::clamp<std::int64_t>(frame, 0, m_source->frames()); }

    bool read(std::vector<float>& out, std::size_t frames) override
    {
        const std::int64_t left = static_cast<std::int64_t>(m_source->frames()) - m_next;
        if (left <= 0)
            return false;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(frames)));
        const auto ch = static_cast<std::size_t>(m_source->channels());
        // The cursor counts frames, the pointer samples: frame 100 of a stereo file starts at
        // sample 200.
        const std::int16_t* from = m_source->samples() + static_cast<std::size_t>(m_next) * ch;
        const std::size_t at = out.size();
        out.resize(at + n * ch);
        // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5; the largest sample, 32767, stays
        // just below 1.
        for (std::size_t i = 0; i < n * ch; ++i)
            out[at + i] = static_cast<float>(from[i]) / 32768.0f;
        m_next += static_cast<std::int64_t>(n);
        return true;
    }

private:
    std::unique_ptr<SoundSource> m_source;
    std::int64_t m_next = 0;
};

} // namespace

std::unique_ptr<MediaDecoder> MediaDecoder::open(const std::string& path)
{
    try {
        return std::make_unique<WavDecoder>(SoundSource::fromFile(path));
    } catch (const PlaybackError&) {
        // Not a 16-bit mono or stereo WAV (or not readable): FFmpeg has the final word and the reason.
    }
    return std::make_unique<FfmpegDecoder>(path);
}
