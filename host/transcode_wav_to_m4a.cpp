#include "host/transcode_wav_to_m4a.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace {

const char kUnsupported[] = "unsupported sample rate/channel count for AAC";

// A failed step, carried to the one place that formats it.
struct StepFailure {
    const char* step;
    int status;
};
struct UnsupportedFormat {};

void check(int status, const char* step)
{
    if (status < 0)
        throw StepFailure{step, status};
}

template<class T>
T* require(T* made, const char* step)
{
    if (!made)
        throw StepFailure{step, AVERROR(ENOMEM)};
    return made;
}

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// FFmpeg opens "name:rest" as protocol "name"; the file protocol's prefix keeps a path a path.
QByteArray fileUrl(const QString& path) { return "file:" + QFile::encodeName(path); }

class Transcoder
{
public:
    void run(const QString& src, const QString& dst, int kbps)
    {
        openSource(src);
        readSourceType();
        createSink(dst);
        configure(kbps);
        pump();
        finalize();
    }

private:
    void openSource(const QString& src)
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVFormatContext* in = nullptr;
        const int status = avformat_open_input(&in, fileUrl(src).constData(), nullptr, &options);
        av_dict_free(&options);
        check(status, "open source");
        m_in.reset(in);
        check(avformat_find_stream_info(in, nullptr), "open source");
    }

    // What the source delivers once decoded: the first audio stream's rate, channels, format.
    void readSourceType()
    {
        const char* step = "get source type";
        for (unsigned i = 0; i < m_in->nb_streams && m_streamIndex < 0; ++i)
            if (m_in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                m_streamIndex = int(i);
        if (m_streamIndex < 0)
            throw StepFailure{step, AVERROR_STREAM_NOT_FOUND};
        const AVCodecParameters* par = m_in->streams[m_streamIndex]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder)
            throw StepFailure{step, AVERROR_DECODER_NOT_FOUND};
        m_dec.reset(require(avcodec_alloc_context3(decoder), step));
        check(avcodec_parameters_to_context(m_dec.get(), par), step);
        check(avcodec_open2(m_dec.get(), decoder, nullptr), step);

        // As the reader reports a type without these attributes.
        m_rate = m_dec->sample_rate > 0 ? m_dec->sample_rate : 44100;
        m_channels = m_dec->ch_layout.nb_channels > 0 ? m_dec->ch_layout.nb_channels : 1;
        if ((m_rate != 44100 && m_rate != 48000) || m_channels > 2)
            throw UnsupportedFormat{};
    }

    void createSink(const QString& dst)
    {
        const char* step = "create sink";
        AVFormatContext* out = nullptr;
        check(avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(dst).constData()), step);
        m_out.reset(out);
        if (!(out->oformat->flags & AVFMT_NOFILE))
            check(avio_open(&out->pb, fileUrl(dst).constData(), AVIO_FLAG_WRITE), step);
    }

    void configure(int kbps)
    {
        const char* step = "configure AAC stream";
        // The Windows encoder takes 16-bit integer PCM only.
        if (m_dec->sample_fmt != AV_SAMPLE_FMT_S16 && m_dec->sample_fmt != AV_SAMPLE_FMT_S16P)
            throw StepFailure{step, AVERROR(EINVAL)};
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder)
            throw StepFailure{step, AVERROR_ENCODER_NOT_FOUND};

        AVChannelLayout layout;
        av_channel_layout_default(&layout, m_channels);
        m_enc.reset(require(avcodec_alloc_context3(encoder), step));
        m_enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_enc->sample_rate = m_rate;
        check(av_channel_layout_copy(&m_enc->ch_layout, &layout), step);
        m_enc->bit_rate = aacBitsPerSecond(kbps);
        m_enc->time_base = AVRational{1, m_rate};
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            m_enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(m_enc.get(), encoder, nullptr), step);

        AVStream* stream = require(avformat_new_stream(m_out.get(), nullptr), step);
        check(avcodec_parameters_from_context(stream->codecpar, m_enc.get()), step);
        stream->time_base = m_enc->time_base;

        AVChannelLayout inLayout;
        if (m_dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_dec->ch_layout.nb_channels != m_channels)
            av_channel_layout_default(&inLayout, m_channels);
        else
            check(av_channel_layout_copy(&inLayout, &m_dec->ch_layout), step);
        SwrContext* swr = nullptr;
        const int made = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, m_rate, &inLayout, m_dec->sample_fmt,
                                             m_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&layout);
        check(made, step);
        m_swr.reset(swr);
        check(swr_init(swr), step);

        m_frameSize = (m_enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || m_enc->frame_size <= 0
            ? 1024
            : m_enc->frame_size;
        m_fifo.reset(require(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_channels, m_frameSize * 2), step));
        m_frame.reset(require(av_frame_alloc(), step));
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_rate;
        m_frame->nb_samples = m_frameSize;
        check(av_channel_layout_copy(&m_frame->ch_layout, &m_enc->ch_layout), step);
        check(av_frame_get_buffer(m_frame.get(), 0), step);
        m_decoded.reset(require(av_frame_alloc(), step));
        m_packet.reset(require(av_packet_alloc(), step));

        check(avformat_write_header(m_out.get(), nullptr), step);
    }

    // Packet by packet, so memory stays flat however long the source is.
    void pump()
    {
        const char* step = "read sample";
        for (;;) {
            const int status = av_read_frame(m_in.get(), m_packet.get());
            if (status == AVERROR_EOF)
                break;
            check(status, step);
            const bool ours = m_packet->stream_index == m_streamIndex;
            const int sent = ours ? avcodec_send_packet(m_dec.get(), m_packet.get()) : 0;
            av_packet_unref(m_packet.get());
            check(sent, step);
            if (ours)
                drainDecoder();
        }
        check(avcodec_send_packet(m_dec.get(), nullptr), step);
        drainDecoder();
        encodeFromFifo(true);
    }

    void drainDecoder()
    {
        for (;;) {
            const int status = avcodec_receive_frame(m_dec.get(), m_decoded.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            check(status, "read sample");
            convert(m_decoded->extended_data, m_decoded->nb_samples);
            av_frame_unref(m_decoded.get());
            encodeFromFifo(false);
        }
    }

    void convert(uint8_t** input, int samples)
    {
        const char* step = "write sample";
        const int room = swr_get_out_samples(m_swr.get(), samples);
        check(room, step);
        if (room == 0)
            return;
        if (m_planes.size() != size_t(m_channels))
            m_planes.resize(size_t(m_channels));
        std::vector<uint8_t*> pointers;
        for (auto& plane : m_planes) {
            if (plane.size() < size_t(room))
                plane.resize(size_t(room));
            pointers.push_back(reinterpret_cast<uint8_t*>(plane.data()));
        }
        const int converted = swr_convert(m_swr.get(), pointers.data(), room, const_cast<const uint8_t**>(input), samples);
        check(converted, step);
        if (converted > 0)
            check(av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(pointers.data()), converted), step);
    }

    // Whole encoder frames; at the end also the short last one.
    void encodeFromFifo(bool last)
    {
        const char* step = "write sample";
        if (last)
            convert(nullptr, 0); // what the resampler still holds
        for (;;) {
            const int available = av_audio_fifo_size(m_fifo.get());
            if (available == 0 || (available < m_frameSize && !last))
                return;
            const int take = std::min(available, m_frameSize);
            check(av_frame_make_writable(m_frame.get()), step);
            m_frame->nb_samples = take;
            const int read = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), take);
            check(read, step);
            m_frame->pts = m_nextPts;
            m_nextPts += take;
            check(avcodec_send_frame(m_enc.get(), m_frame.get()), step);
            writePackets(step);
        }
    }

    void writePackets(const char* step)
    {
        AVStream* stream = m_out->streams[0];
        for (;;) {
            const int status = avcodec_receive_packet(m_enc.get(), m_packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            check(status, step);
            av_packet_rescale_ts(m_packet.get(), m_enc->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            check(av_interleaved_write_frame(m_out.get(), m_packet.get()), step);
        }
    }

    void finalize()
    {
        const char* step = "finalize";
        check(avcodec_send_frame(m_enc.get(), nullptr), step);
        writePackets(step);
        check(av_write_trailer(m_out.get()), step);
        if (!(m_out->oformat->flags & AVFMT_NOFILE))
            check(avio_closep(&m_out->pb), step);
    }

    std::unique_ptr<AVFormatContext, InputCloser> m_in;
    std::unique_ptr<AVFormatContext, OutputCloser> m_out;
    std::unique_ptr<AVCodecContext, CodecFree> m_dec;
    std::unique_ptr<AVCodecContext, CodecFree> m_enc;
    std::unique_ptr<SwrContext, SwrFree> m_swr;
    std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::unique_ptr<AVFrame, FrameFree> m_decoded;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    std::vector<std::vector<float>> m_planes;
    int m_streamIndex = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_frameSize = 0;
    int64_t m_nextPts = 0;
};

} // namespace

int aacBitsPerSecond(int kbps)
{
    if (kbps <= 96)
        return 96000;
    if (kbps <= 128)
        return 128000;
    if (kbps <= 160)
        return 160000;
    return 192000;
}

bool FormatStepError(QString* error, const char* step, int status)
{
    if (error)
        *error = QStringLiteral("%1 failed (hr=0x%2)").arg(QLatin1String(step)).arg(quint32(status), 0, 16);
    return false;
}

bool TranscodeWavToM4a(const QString& src, const QString& dst, int kbps, QString* error)
{
    // "MFStartup": FFmpeg needs no start-up; its log is silenced once for the process.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    try {
        Transcoder().run(src, dst, kbps);
        return true;
    } catch (const StepFailure& failure) {
        return FormatStepError(error, failure.step, failure.status);
    } catch (const UnsupportedFormat&) {
        if (error)
            *error = QString::fromLatin1(kUnsupported);
        return false;
    }
}
