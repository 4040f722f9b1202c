/*
 * Turns one audio stream of a media file into interleaved float samples at the stream's own rate,
 * in one or two channels. openFile builds the chain of demuxer, decoder and converter; read then
 * pulls decoded frames, calling sendPacket when the decoder wants input and take to convert and
 * trim each frame. Positions are counted in frames: m_target is where output may begin, and m_next
 * is where the next decoded frame starts, empty after a seek until a frame sets it.
 */
#include "platform/playback/ffmpeg_decoder.h"

#include "core/audio/wav_format.h"
#include "platform/playback/ffmpeg_support.h"
#include "platform/playback/media_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <limits>

FfmpegDecoder::FfmpegDecoder(const std::string& path)
{
    silenceFfmpegLog();
    // The destructor does not run when a constructor throws, so whatever openFile had already
    // opened is freed here.
    try {
        openFile(path);
    } catch (...) {
        close();
        throw;
    }
}

FfmpegDecoder::~FfmpegDecoder() { close(); }

void FfmpegDecoder::seek(std::int64_t frame)
{
    frame = std::max<std::int64_t>(0, m_duration > 0 ? std::min(frame, m_duration) : frame);
    // With a time base of 1/1000, a rate of 44,100 and a start of 25, frame 66,150 becomes 1,500 +
    // 25 = 1,525.
    const std::int64_t ts = av_rescale_q(frame, AVRational{1, m_rate}, m_timeBase) + m_startPts;
    // A format that cannot seek there is read from its start and the frames before are skipped.
    if (av_seek_frame(m_format, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(m_format, m_stream, m_startPts, AVSEEK_FLAG_BACKWARD) < 0
        && avformat_seek_file(m_format, -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0) < 0)
        throw MediaError("the file cannot be sought");
    // Besides dropping frames from the old place, this takes the decoder out of draining, so
    // reading can resume after the end was reached.
    avcodec_flush_buffers(m_codec);
    m_target = frame;
    // A backward seek may land before the target, so take must learn the real position from the
    // next frame's timestamp.
    m_next.reset();
    m_inputEnded = false;
    m_done = false;
}

// Appends to `out` and stops only between decoded frames, so it can add more than asked: a request
// for 1,000 with decoded frames of 1,152 adds 1,152.
bool FfmpegDecoder::read(std::vector<float>& out, std::size_t frames)
{
    std::size_t added = 0;
    while (added < frames && !m_done) {
        const int r = avcodec_receive_frame(m_codec, m_frame);
        if (r == AVERROR(EAGAIN)) {
            sendPacket();
            continue;
        }
        if (r == AVERROR_EOF) {
            m_done = true;
            break;
        }
        if (r < 0)
            throw MediaError("decoding failed: " + ffmpegErrorText(r));
        added += take(out);
        av_frame_unref(m_frame);
        if (m_duration > 0 && m_next && *m_next >= m_duration)
            m_done = true;
    }
    return added > 0;
}

void FfmpegDecoder::openFile(const std::string& path)
{
    int r = avformat_open_input(&m_format, path.c_str(), nullptr, nullptr);
    if (r < 0)
        throw MediaError(ffmpegErrorText(r));
    r = avformat_find_stream_info(m_format, nullptr);
    if (r < 0)
        throw MediaError(ffmpegErrorText(r));
    const AVCodec* codec = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec)
        throw MediaError(m_stream == AVERROR_DECODER_NOT_FOUND ? "no decoder for its audio" : "no audio in the file");
    const AVStream* stream = m_format->streams[m_stream];
    const AVCodecParameters* par = stream->codecpar;
    const int inputChannels = par->ch_layout.nb_channels;
    // The same bounds as the WAV reader: a header saying 0 channels or 1 Hz is not audio.
    if (inputChannels < 1 || par->sample_rate < kWavMinSampleRate || par->sample_rate > kWavMaxSampleRate)
        throw MediaError("unsupported audio format");
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec)
        throw MediaError("out of memory for the decoder");
    avcodec_parameters_to_context(m_codec, par);
    // Lets the decoder move timestamps past the encoder delay it drops.
    m_codec->pkt_timebase = stream->time_base;
    r = avcodec_open2(m_codec, codec, nullptr);
    if (r < 0)
        throw MediaError("the decoder did not open: " + ffmpegErrorText(r));
    m_rate = par->sample_rate;
    // Mono stays mono; the converter mixes anything wider down to two channels.
    m_channels = inputChannels == 1 ? 1 : 2;
    m_timeBase = stream->time_base;
    m_startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The stream's own duration comes first. The container's is in microseconds: 2,500,000 becomes
    // 110,250 frames at 44,100 Hz.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_duration = av_rescale_q(stream->duration, m_timeBase, AVRational{1, m_rate});
    else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        m_duration = av_rescale_q(m_format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, m_rate});

    // The converter needs a definite input layout, so a decoder that reports none gets the default
    // one for its channel count.
    AVChannelLayout in{};
    if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_codec->ch_layout.nb_channels < 1)
        av_channel_layout_default(&in, inputChannels);
    else
        av_channel_layout_copy(&in, &m_codec->ch_layout);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_channels);
    // Both rates are equal, so only sample format and channels change and frame counts stay the
    // same, which the trimming in take relies on.
    r = swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_FLT, m_rate, &in, m_codec->sample_fmt, m_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || swr_init(m_swr) < 0)
        throw MediaError("unsupported audio format");
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame)
        throw MediaError("out of memory for the decoder");
}

void FfmpegDecoder::close()
{
    // Each of these accepts a null pointer and nulls what it frees, so a partly finished open can
    // be closed too.
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    swr_free(&m_swr);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

void FfmpegDecoder::sendPacket()
{
    if (m_inputEnded) {
        m_done = true; // the decoder answered EAGAIN after its flush: nothing more will come
        return;
    }
    for (;;) {
        const int r = av_read_frame(m_format, m_packet);
        if (r < 0) {
            // The end, or a read error that ends the stream where it is.
            avcodec_send_packet(m_codec, nullptr);
            // The null packet started draining: the decoder now hands out what it still holds,
            // then answers AVERROR_EOF, which ends read.
            m_inputEnded = true;
            return;
        }
        if (m_packet->stream_index != m_stream) {
            av_packet_unref(m_packet);
            continue;
        }
        const int sent = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        if (sent == AVERROR_INVALIDDATA)
            continue; // a damaged packet is skipped
        return;
    }
}

// Converts the decoded frame and appends the part between the seek target and the duration.
std::size_t FfmpegDecoder::take(std::vector<float>& out)
{
    const int n = m_frame->nb_samples;
    if (n <= 0)
        return 0;
    // Only the first frame after a seek uses its timestamp; later ones add up sample counts, so
    // rounding in a coarse time base cannot shift them. Without a timestamp the frame is taken to
    // start at the target.
    if (!m_next) {
        const std::int64_t pts = m_frame->best_effort_timestamp;
        m_next = pts != AV_NOPTS_VALUE ? av_rescale_q(pts - m_startPts, m_timeBase, AVRational{1, m_rate}) : m_target;
    }
    const std::int64_t start = *m_next;
    *m_next += n;
    const auto ch = static_cast<std::size_t>(m_channels);
    m_convert.resize(static_cast<std::size_t>(n) * ch);
    auto* dst = reinterpret_cast<std::uint8_t*>(m_convert.data());
    const int got = swr_convert(m_swr, &dst, n, const_cast<const std::uint8_t**>(m_frame->extended_data), n);
    if (got < 0)
        throw MediaError("decoding failed: " + ffmpegErrorText(got));
    // With a target of 1,000, a frame of 1,152 samples starting at 576 gives `from` 424. A
    // duration of 1,500 gives `to` 924, so 500 frames are appended. A frame wholly before the
    // target gives `from` equal to `got` and adds nothing.
    const std::int64_t from = std::clamp<std::int64_t>(m_target - start, 0, got);
    std::int64_t to = got;
    if (m_duration > 0)
        to = std::clamp<std::int64_t>(m_duration - start, from, got);
    out.insert(out.end(), m_convert.begin() + static_cast<std::ptrdiff_t>(from * static_cast<std::int64_t>(ch)),
               m_convert.begin() + static_cast<std::ptrdiff_t>(to * static_cast<std::int64_t>(ch)));
    return static_cast<std::size_t>(to - from);
}
