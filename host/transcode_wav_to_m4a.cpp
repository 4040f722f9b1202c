/*
 * Turns an audio file into AAC through FFmpeg, reporting a failure as the step that failed and its
 * status. Transcoder opens and decodes the source, sets up the sink and then takes one of two
 * paths: pump() runs decoder, resampler, FIFO and a single encoder in turn, while a long 16-bit
 * PCM WAV goes to StretchEncoder, whose workers encode separate parts that one thread writes in
 * order. Both paths share the stream header made in configure() and end in finalize(). Inside,
 * errors travel as exceptions, which TranscodeWavToM4a() turns into a bool and a message.
 */
#include "host/transcode_wav_to_m4a.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
    // Points at a string literal, so it needs no owner and outlives the unwinding.
    const char* step;
    int status;
};
struct UnsupportedFormat {};

// FFmpeg reports errors as negative numbers; zero and positive results, such as sample counts,
// pass.
void check(int status, const char* step)
{
    if (status < 0)
        throw StepFailure{step, status};
}

// For allocators that report failure only by returning null, which is passed on as out of memory.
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
// Closes the file only if pb is still set. finalize() closes it with avio_closep, which clears pb,
// so after a successful run only the context is left to free.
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

using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// The AAC encoder the sink's stream was configured for; every encoder made from the same settings
// writes the same stream header.
struct AacSettings {
    // The rate also fixes the encoder's time base at 1/rate, so its time stamps count frames.
    // bitRate is in bits per second; globalHeader puts the codec header in the stream's extradata
    // instead of the packets.
    int rate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    bool globalHeader = false;
};

std::unique_ptr<AVCodecContext, CodecFree> openAacEncoder(const AacSettings& settings)
{
    const char* step = "configure AAC stream";
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    if (!encoder)
        throw StepFailure{step, AVERROR_ENCODER_NOT_FOUND};
    std::unique_ptr<AVCodecContext, CodecFree> enc(require(avcodec_alloc_context3(encoder), step));
    // FFmpeg's own AAC encoder takes planar float, so both encoding paths must deliver one float
    // plane per channel.
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = settings.rate;
    av_channel_layout_default(&enc->ch_layout, settings.channels);
    enc->bit_rate = settings.bitRate;
    enc->time_base = AVRational{1, settings.rate};
    if (settings.globalHeader)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc.get(), encoder, nullptr), step);
    return enc;
}

// A 16-bit PCM WAV can be read from any frame, so a long one is encoded in stretches, one encoder
// per stretch, on every core. Each encoder starts some frames ahead of its stretch and runs some
// past it, so its psychoacoustic state, block switching and rate control have settled on the same
// audio as one encoder running through would have by the stretch's first frame and still look
// ahead at its last; only the stretch's own packets are kept. The stretches are fixed frame counts,
// so the file's bytes do not depend on the number of cores.
class StretchEncoder
{
public:
    static constexpr int64_t kFrame = 1024;            // the AAC frame
    static constexpr int64_t kStretch = 1024 * kFrame; // about 24 s
    // The encoder's bit allocation takes seconds to settle: a shorter lead-in codes the start of a
    // stretch audibly worse than one encoder running through.
    static constexpr int64_t kLeadIn = 256 * kFrame;
    // Gives the encoder audio past the stretch's end; the packets this adds fall outside the kept
    // range.
    static constexpr int64_t kRunOut = 4 * kFrame;

    // dataStart is the byte offset of the first sample in src; frames counts samples per channel,
    // not bytes.
    StretchEncoder(const QString& src, int64_t dataStart, int64_t frames, AacSettings settings)
        : m_src(src)
        , m_dataStart(dataStart)
        , m_frames(frames)
        , m_settings(settings)
    {
    }

    // Rounds up, so a remainder gets a stretch of its own: 2 * kStretch + 12345 frames make three.
    int64_t stretches() const { return (m_frames + kStretch - 1) / kStretch; }

    // Stretch k's packets, in order: those whose time stamps lie in its share of the stream.
    std::vector<PacketPtr> encode(int64_t k) const
    {
        const bool last = k + 1 == stretches();
        // A packet stamped p carries the audio from p on; the encoder stamps its first one a frame
        // before the audio it was given.
        const int64_t keepFrom = k * kStretch - kFrame;
        // The last stretch has no upper bound, so it also keeps what the encoder gives up when
        // flushed.
        const int64_t keepTo = last ? INT64_MAX : (k + 1) * kStretch - kFrame;
        // For k = 1 feeding starts at 1,048,576 - 262,144 = 786,432, and stretch 0 has no lead-in.
        // The start must stay a multiple of kFrame: every encoder then cuts the audio at the same
        // frame boundaries, which lets packets of neighbouring stretches join.
        const int64_t feedFrom = std::max<int64_t>(0, k * kStretch - kLeadIn);
        const int64_t feedTo = last ? m_frames : std::min(m_frames, (k + 1) * kStretch + kRunOut);

        // Each call has its own file handle and encoder, so several threads can encode different
        // stretches through one const object.
        QFile file(m_src);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_dataStart + feedFrom * m_settings.channels * 2))
            throw StepFailure{"read sample", AVERROR(EIO)};
        auto enc = openAacEncoder(m_settings);
        std::unique_ptr<AVFrame, FrameFree> frame(require(av_frame_alloc(), "write sample"));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_settings.rate;
        frame->nb_samples = int(kFrame);
        check(av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout), "write sample");
        check(av_frame_get_buffer(frame.get(), 0), "write sample");
        PacketPtr packet(require(av_packet_alloc(), "write sample"));

        std::vector<PacketPtr> kept;
        // Takes every packet now ready. EAGAIN means the encoder wants more input, EOF that it has
        // been flushed; neither is a failure.
        const auto collect = [&] {
            for (;;) {
                const int status = avcodec_receive_packet(enc.get(), packet.get());
                if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                    return;
                check(status, "write sample");
                if (packet->pts >= keepFrom && packet->pts < keepTo) {
                    PacketPtr copy(require(av_packet_alloc(), "write sample"));
                    // Hands the data over without copying and leaves packet blank for the next
                    // receive.
                    av_packet_move_ref(copy.get(), packet.get());
                    kept.push_back(std::move(copy));
                }
                // Frees the packets of the lead-in and run-out; after a move there is nothing left
                // to free.
                av_packet_unref(packet.get());
            }
        };

        const int channels = m_settings.channels;
        std::vector<int16_t> pcm(size_t(kFrame * channels));
        for (int64_t at = feedFrom; at < feedTo; at += kFrame) {
            // Only the final take can be short: 12345 frames left over end in a take of 12345 - 12
            // * 1024 = 57.
            const int take = int(std::min(kFrame, feedTo - at));
            const qint64 bytes = qint64(take) * channels * 2;
            if (file.read(reinterpret_cast<char*>(pcm.data()), bytes) != bytes)
                throw StepFailure{"read sample", AVERROR(EIO)};
            // The encoder may still hold the buffer of the frame sent before; this swaps in
            // another one if so. It comes before nb_samples is lowered, because a new buffer is
            // sized by that count.
            check(av_frame_make_writable(frame.get()), "write sample");
            frame->nb_samples = take;
            for (int c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(frame->data[c]);
                // Maps the 16-bit range to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384
                // gives 0.5.
                for (int i = 0; i < take; ++i)
                    plane[i] = float(fromLittleEndian(pcm[size_t(i * channels + c)])) * (1.0f / 32768.0f);
            }
            // Stamps the position in the whole source, not in this stretch, so keepFrom and keepTo
            // mean the same to every encoder.
            frame->pts = at;
            check(avcodec_send_frame(enc.get(), frame.get()), "write sample");
            collect();
        }
        // A null frame flushes the encoder, which still holds delayed packets.
        check(avcodec_send_frame(enc.get(), nullptr), "write sample");
        collect();
        return kept;
    }

private:
    // WAV samples are little-endian; on a big-endian machine the two bytes are swapped, so 0x3412
    // as read becomes 0x1234.
    static int16_t fromLittleEndian(int16_t v)
    {
        if constexpr (std::endian::native == std::endian::little)
            return v;
        else
            return int16_t(uint16_t(v) << 8 | uint16_t(v) >> 8);
    }

    QString m_src;
    int64_t m_dataStart;
    int64_t m_frames;
    AacSettings m_settings;
};

// Serves one run: the steps fill the members in order and nothing resets them. The smart pointers
// release whatever was opened when a step throws.
class Transcoder
{
public:
    explicit Transcoder(int workers) : m_workers(workers) {}

    void run(const QString& src, const QString& dst, int kbps)
    {
        // The order matters. A source with an unsupported rate or channel count is refused before
        // createSink() opens the destination, and configure() needs the decoder's format as well
        // as the sink's flags.
        openSource(src);
        readSourceType();
        createSink(dst);
        configure(kbps);
        if (const std::optional<StretchEncoder> stretches = stretchesOf(src))
            encodeInStretches(*stretches);
        else
            pump();
        finalize();
    }

private:
    void openSource(const QString& src)
    {
        AVDictionary* options = nullptr;
        // Limits what the source can make FFmpeg open to local files.
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVFormatContext* in = nullptr;
        const int status = avformat_open_input(&in, fileUrl(src).constData(), nullptr, &options);
        // Freed before the status is checked, because check() may throw and would skip it.
        av_dict_free(&options);
        check(status, "open source");
        m_in.reset(in);
        // The WAV reader leaves its file at the first sample once it has read the header.
        m_dataStart = avio_tell(in->pb);
        // May read on into the samples, so the position had to be noted before this call.
        check(avformat_find_stream_info(in, nullptr), "open source");
    }

    // What the source delivers once decoded: the first audio stream's rate, channels, format.
    void readSourceType()
    {
        const char* step = "get source type";
        // The index doubles as the stop condition, so the first audio stream wins.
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
        // The rate is never converted later on, so 22050 Hz or six channels end here.
        if ((m_rate != 44100 && m_rate != 48000) || m_channels > 2)
            throw UnsupportedFormat{};
    }

    void createSink(const QString& dst)
    {
        const char* step = "create sink";
        AVFormatContext* out = nullptr;
        // The container follows from the destination's file extension.
        check(avformat_alloc_output_context2(&out, nullptr, nullptr, QFile::encodeName(dst).constData()), step);
        // Owned before avio_open is tried, so a failure there still frees the context.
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
        // Kept for the stretch encoders: their packets go under the header built from m_enc and
        // must come from equal settings.
        m_aac = AacSettings{m_rate, m_channels, aacBitsPerSecond(kbps), bool(m_out->oformat->flags & AVFMT_GLOBALHEADER)};
        m_enc = openAacEncoder(m_aac);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, m_channels);

        AVStream* stream = require(avformat_new_stream(m_out.get(), nullptr), step);
        // Must follow the opening of the encoder, which fills in the extradata that goes into the
        // file's header.
        check(avcodec_parameters_from_context(stream->codecpar, m_enc.get()), step);
        stream->time_base = m_enc->time_base;

        AVChannelLayout inLayout;
        // A source that gives only a channel count, or none at all, gets the default layout for
        // m_channels, as the resampler needs a real one.
        if (m_dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_dec->ch_layout.nb_channels != m_channels)
            av_channel_layout_default(&inLayout, m_channels);
        else
            check(av_channel_layout_copy(&inLayout, &m_dec->ch_layout), step);
        SwrContext* swr = nullptr;
        const int made = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, m_rate, &inLayout, m_dec->sample_fmt,
                                             m_rate, 0, nullptr);
        // Both layouts are released before check() can throw, which is why the status waits in
        // made.
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&layout);
        check(made, step);
        m_swr.reset(swr);
        check(swr_init(swr), step);

        // An encoder that takes any frame size, or names none, is fed 1024 samples at a time.
        m_frameSize = (m_enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || m_enc->frame_size <= 0
            ? 1024
            : m_enc->frame_size;
        // Two frames are only the starting size; the FIFO grows when more is written.
        m_fifo.reset(require(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_channels, m_frameSize * 2), step));
        m_frame.reset(require(av_frame_alloc(), step));
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_rate;
        m_frame->nb_samples = m_frameSize;
        check(av_channel_layout_copy(&m_frame->ch_layout, &m_enc->ch_layout), step);
        check(av_frame_get_buffer(m_frame.get(), 0), step);
        m_decoded.reset(require(av_frame_alloc(), step));
        m_packet.reset(require(av_packet_alloc(), step));

        // Comes last because the stream must be fully described by now. The muxer may replace
        // stream->time_base here, so packets are rescaled before they are written.
        check(avformat_write_header(m_out.get(), nullptr), step);
    }

    // Long 16-bit PCM WAV sources only: how they split into stretches.
    std::optional<StretchEncoder> stretchesOf(const QString& src) const
    {
        const AVStream* stream = m_in->streams[m_streamIndex];
        const AVCodecParameters* par = stream->codecpar;
        // StretchEncoder reads raw samples past the decoder, so layout and byte order must be
        // exactly what it expects, and the encoder must use its frame size. Anything else goes
        // through pump().
        if (std::strcmp(m_in->iformat->name, "wav") != 0 || par->codec_id != AV_CODEC_ID_PCM_S16LE
            || par->block_align != 2 * m_channels || m_dataStart <= 0 || m_enc->frame_size != StretchEncoder::kFrame)
            return std::nullopt;
        // The header's length, unless the file ends sooner.
        const int64_t size = avio_size(m_in->pb);
        // A negative error from avio_size ends here too.
        if (size <= m_dataStart)
            return std::nullopt;
        // Whole frames only, 4 bytes each in stereo; stray bytes at the end are dropped.
        int64_t frames = (size - m_dataStart) / par->block_align;
        // The duration counts frames only in a time base of 1/rate. Taking the smaller number
        // keeps chunks that follow the samples from being read as audio.
        if (stream->duration > 0 && stream->time_base.num == 1 && stream->time_base.den == m_rate)
            frames = std::min(frames, stream->duration);
        // Below 2,097,152 frames, about 48 s at 44.1 kHz, one encoder does the whole job.
        if (frames < 2 * StretchEncoder::kStretch)
            return std::nullopt;
        return StretchEncoder(src, m_dataStart, frames, m_aac);
    }

    // The stretches are encoded on every core and written in order as they come; workers stay at
    // most a few stretches ahead of the writer, so memory stays flat however long the source is.
    void encodeInStretches(const StretchEncoder& stretches)
    {
        const int64_t count = stretches.stretches();
        const int64_t cores = m_workers > 0 ? m_workers : int64_t(std::thread::hardware_concurrency());
        // hardware_concurrency() may return 0, which becomes one worker; 16 cores and 3 stretches
        // make three workers.
        const int64_t workers = std::clamp<int64_t>(cores, 1, count);
        // With 4 workers stretches 0 to 7 may start at once, and stretch 8 only after stretch 0 is
        // written. The window is never empty, so the stretch the writer waits for can always be
        // claimed.
        const int64_t ahead = 2 * workers;
        std::vector<std::vector<PacketPtr>> done(static_cast<size_t>(count));
        std::vector<char> ready(size_t(count), 0);
        std::exception_ptr failure;
        // Guards done, ready, failure, next, written and stop, which the workers and the writer
        // share.
        std::mutex mutex;
        std::condition_variable changed;
        int64_t next = 0;
        int64_t written = 0;
        bool stop = false;

        const auto work = [&] {
            for (;;) {
                int64_t k;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || next >= count || next < written + ahead; });
                    if (stop || next >= count)
                        return;
                    k = next++;
                }
                std::vector<PacketPtr> packets;
                std::exception_ptr error;
                // An exception that left a thread's function would end the process, so it is
                // carried to the writer.
                try {
                    packets = stretches.encode(k);
                } catch (...) {
                    error = std::current_exception();
                }
                {
                    const std::lock_guard lock(mutex);
                    // Keeps the first failure; later ones are dropped.
                    if (error && !failure)
                        failure = error;
                    stop = stop || bool(error);
                    done[size_t(k)] = std::move(packets);
                    // Set even after an error, with an empty list in the slot; the writer looks at
                    // failure first and never takes it for a finished stretch.
                    ready[size_t(k)] = 1;
                }
                // Writer and workers wait on the same condition variable for different things, so
                // waking just one could pick a thread that cannot go on.
                changed.notify_all();
            }
        };
        // Declared after everything the workers use, so on leaving the function the threads are
        // joined before that state is destroyed.
        std::vector<std::jthread> pool;
        // The workers do not watch the jthread's stop token, so they are told through stop and
        // then joined by clear(). A stretch being encoded is finished first.
        const auto stopPool = [&] {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            pool.clear();
        };
        for (int64_t w = 0; w < workers; ++w)
            pool.emplace_back(work);

        AVStream* stream = m_out->streams[0];
        for (int64_t k = 0; k < count; ++k) {
            std::vector<PacketPtr> packets;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ready[size_t(k)] || failure; });
                if (failure) {
                    // stopPool() takes the same mutex and the workers need it to finish, so
                    // holding it here would deadlock. Once they are joined, failure can be read
                    // without it.
                    lock.unlock();
                    stopPool();
                    std::rethrow_exception(failure);
                }
                // Empties the slot, so a stretch's packets are freed as soon as they are written.
                packets = std::move(done[size_t(k)]);
            }
            try {
                for (PacketPtr& packet : packets) {
                    av_packet_rescale_ts(packet.get(), m_enc->time_base, stream->time_base);
                    packet->stream_index = stream->index;
                    // Takes over the packet's data and leaves it blank; the unique_ptr then frees
                    // only the empty shell.
                    check(av_interleaved_write_frame(m_out.get(), packet.get()), "write sample");
                }
            } catch (...) {
                stopPool();
                throw;
            }
            {
                const std::lock_guard lock(mutex);
                // Moves the window on by one, which lets a waiting worker claim the next stretch.
                written = k + 1;
            }
            changed.notify_all();
        }
        stopPool();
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
            // The result is kept until the packet has been released, because check() may throw.
            // Packets of other streams are skipped.
            const int sent = ours ? avcodec_send_packet(m_dec.get(), m_packet.get()) : 0;
            av_packet_unref(m_packet.get());
            check(sent, step);
            if (ours)
                drainDecoder();
        }
        // A null packet makes the decoder give up the frames it still holds; only then is the
        // short last encoder frame due.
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
            // Encoding after each decoded frame keeps less than one encoder frame waiting in the
            // FIFO.
            encodeFromFifo(false);
        }
    }

    // Resamples into m_planes and appends the result to the FIFO. A null input with 0 samples
    // drains what the resampler still holds.
    void convert(uint8_t** input, int samples)
    {
        const char* step = "write sample";
        // An upper bound on the output; swr_convert returns the count actually written, and only
        // that many go into the FIFO.
        const int room = swr_get_out_samples(m_swr.get(), samples);
        check(room, step);
        if (room == 0)
            return;
        if (m_planes.size() != size_t(m_channels))
            m_planes.resize(size_t(m_channels));
        std::vector<uint8_t*> pointers;
        // The planes only grow and are reused between calls. The pointers are collected afresh
        // each time, since a resize can move a plane.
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
            // With 1500 samples waiting and a frame size of 1024, one frame is sent and 476 stay
            // for the next call; at the end those 476 go out as a short frame.
            if (available == 0 || (available < m_frameSize && !last))
                return;
            const int take = std::min(available, m_frameSize);
            // Done before nb_samples is lowered, for the same reason as in
            // StretchEncoder::encode().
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

    // Reuses m_packet, which pump() has already emptied by the time it drains the decoder.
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

    // Packets held back by the encoder must be written before the trailer, and the trailer before
    // the file is closed. Closing is checked too, since the last buffered bytes are written then.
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
    AacSettings m_aac;
    std::unique_ptr<SwrContext, SwrFree> m_swr;
    std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::unique_ptr<AVFrame, FrameFree> m_decoded;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    // Scratch output of convert(), one plane per channel.
    std::vector<std::vector<float>> m_planes;
    int m_streamIndex = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_frameSize = 0;
    // Stamp of the next frame from the FIFO, in samples per channel; the stretch path sets its own
    // stamps.
    int64_t m_nextPts = 0;
    int64_t m_dataStart = -1;
    // Zero or less means one worker per core.
    const int m_workers;
};

} // namespace

// Rounds up to the next of four rates and stops at the highest: 128 gives 128000, 129 gives 160000
// and 320 gives 192000.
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

// Returns false every time, so a caller can fail and report in one statement. The status is
// printed as unsigned 32-bit hex: -5 appears as 0xfffffffb.
bool FormatStepError(QString* error, const char* step, int status)
{
    if (error)
        *error = QStringLiteral("%1 failed (hr=0x%2)").arg(QLatin1String(step)).arg(quint32(status), 0, 16);
    return false;
}

bool TranscodeWavToM4a(const QString& src, const QString& dst, int kbps, QString* error, int workers)
{
    // "MFStartup": FFmpeg needs no start-up; its log is silenced once for the process.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    try {
        // The temporary is destroyed at the end of this statement or during unwinding, so the
        // files are closed before the function returns.
        Transcoder(workers).run(src, dst, kbps);
        return true;
    } catch (const StepFailure& failure) {
        return FormatStepError(error, failure.step, failure.status);
    } catch (const UnsupportedFormat&) {
        if (error)
            *error = QString::fromLatin1(kUnsupported);
        return false;
    }
}
