// The FFmpeg functions this library calls, each opening its FFmpeg library on its first call.
// Linked the usual way, FFmpeg and the hundred-odd libraries it needs would load at every start of
// the program, before its first frame, although only a compressed recording or a tempo change
// uses them, and that on the stream's feeder thread. Each definition keeps FFmpeg's own
// declaration, which the compiler checks it against.
//
// A library that cannot be opened fails the call that needed it with a MediaError naming it and
// the loader's reason, and a later call tries again; releasing something when the library never
// loaded does nothing, since nothing of it can exist.

#include "core/on_demand_library.h"
#include "platform/playback/media_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <array>

namespace {

// The enumerators are indexes into g_libraries, so both lists must keep the same order:
// Lib::format is 2 and picks the third entry, libavformat. A new library takes an enumerator here,
// an entry at the same place below and one more in the array's size. With two entries swapped the
// code would still compile, but names would be looked up in the wrong library.
enum class Lib { util, codec, format, filter, resample };

// By the major version these headers belong to, as the linker would have recorded it.
std::array<OnDemandLibrary, 5> g_libraries = {
    OnDemandLibrary("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)),
    OnDemandLibrary("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)),
    OnDemandLibrary("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)),
    OnDemandLibrary("libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR)),
    OnDemandLibrary("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)),
};

// Looks a function up by its exported name and returns it as a pointer of type Fn, with the
// library opened first if need be. A failure leaves as MediaError, the type the callers of the
// decoder and the stream's feeder already catch, so a missing library ends up where an unreadable
// file does. The name is only text here; the match between name and Fn comes from the macros
// below, which derive both from the same token.
template <typename Fn>
Fn resolve(Lib lib, const char* name)
{
    // A scoped enum does not convert to an index by itself, hence the cast.
    return g_libraries[static_cast<std::size_t>(lib)].function<Fn, MediaError>(name, "FFmpeg");
}

// The function only if its library is open already.
template <typename Fn>
Fn resolveIfOpen(Lib lib, const char* name)
{
    // The symbol arrives as an untyped address, so the cast gives it back its signature. A null
    // address stays a null pointer, which is what MLV_FFMPEG_RELEASE tests before it calls.
    return reinterpret_cast<Fn>(g_libraries[static_cast<std::size_t>(lib)].symbolIfOpen(name));
}

} // namespace

// Defines a function under FFmpeg's own name with C linkage, so ordinary calls elsewhere link to
// it and are passed on. For av_strerror the body resolves "av_strerror" from Lib::util and returns
// fn(errnum, buf, size). The static is set once, even with several threads calling; if resolve
// throws it stays unset, which is what lets the next call try again. Params and args bring their
// own parentheses, so their commas do not split the macro's arguments. Returning fn's result also
// works where ret is void.
#define MLV_FFMPEG_CALL(lib, ret, name, params, args)                                                                   \
    extern "C" ret name params                                                                                         \
    {                                                                                                                  \
        static const auto fn = resolve<decltype(&name)>(Lib::lib, #name);                                             \
        return fn args;                                                                                                \
    }

// For void functions that give something back. Unlike the macro above it keeps no static: a
// release may run before the library is open, and a remembered null would turn every later release
// into a no-op and leak. The price is a lookup on each call, av_packet_unref and av_frame_unref
// included. While the library is closed the arguments are left untouched, so a pointer passed by
// address is not reset to null either.
#define MLV_FFMPEG_RELEASE(lib, name, params, args)                                                                     \
    extern "C" void name params                                                                                        \
    {                                                                                                                  \
        if (const auto fn = resolveIfOpen<decltype(&name)>(Lib::lib, #name))                                           \
            fn args;                                                                                                   \
    }

// One line per function, grouped by the library that exports it. The prefix does not tell which:
// av_packet_alloc belongs to libavcodec, av_read_frame to libavformat and av_buffersrc_add_frame
// to libavfilter. Whatever creates, configures or processes uses MLV_FFMPEG_CALL and may therefore
// throw MediaError on top of returning FFmpeg's own error codes; that goes for helpers such as
// av_strerror and av_log_set_level too. Functions that free, unref or close use
// MLV_FFMPEG_RELEASE, so cleanup does not open a library just to release nothing. The names in
// args must follow the order of params, as they are passed on by position.
MLV_FFMPEG_CALL(util, void, av_log_set_level, (int level), (level))
MLV_FFMPEG_CALL(util, int, av_strerror, (int errnum, char* buf, size_t size), (errnum, buf, size))
MLV_FFMPEG_CALL(util, char*, av_strdup, (const char* s), (s))
MLV_FFMPEG_CALL(util, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
MLV_FFMPEG_CALL(util, AVFrame*, av_frame_alloc, (void), ())
MLV_FFMPEG_CALL(util, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
MLV_FFMPEG_CALL(util, void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
MLV_FFMPEG_CALL(util, int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
MLV_FFMPEG_RELEASE(util, av_frame_unref, (AVFrame * frame), (frame))
MLV_FFMPEG_RELEASE(util, av_frame_free, (AVFrame * *frame), (frame))
MLV_FFMPEG_RELEASE(util, av_channel_layout_uninit, (AVChannelLayout * layout), (layout))

MLV_FFMPEG_CALL(codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
MLV_FFMPEG_CALL(codec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par),
    (codec, par))
MLV_FFMPEG_CALL(codec, int, avcodec_open2, (AVCodecContext * context, const AVCodec* codec, AVDictionary** options),
    (context, codec, options))
MLV_FFMPEG_CALL(codec, int, avcodec_send_packet, (AVCodecContext * context, const AVPacket* packet), (context, packet))
MLV_FFMPEG_CALL(codec, int, avcodec_receive_frame, (AVCodecContext * context, AVFrame* frame), (context, frame))
MLV_FFMPEG_CALL(codec, void, avcodec_flush_buffers, (AVCodecContext * context), (context))
MLV_FFMPEG_CALL(codec, AVPacket*, av_packet_alloc, (void), ())
MLV_FFMPEG_RELEASE(codec, av_packet_unref, (AVPacket * packet), (packet))
MLV_FFMPEG_RELEASE(codec, av_packet_free, (AVPacket * *packet), (packet))
MLV_FFMPEG_RELEASE(codec, avcodec_free_context, (AVCodecContext * *context), (context))

MLV_FFMPEG_CALL(format, int, avformat_open_input,
    (AVFormatContext * *format, const char* url, const AVInputFormat* input, AVDictionary** options),
    (format, url, input, options))
MLV_FFMPEG_CALL(format, int, avformat_find_stream_info, (AVFormatContext * format, AVDictionary** options),
    (format, options))
MLV_FFMPEG_CALL(format, int, av_find_best_stream,
    (AVFormatContext * format, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags),
    (format, type, wanted, related, decoder, flags))
MLV_FFMPEG_CALL(format, int, av_read_frame, (AVFormatContext * format, AVPacket* packet), (format, packet))
MLV_FFMPEG_CALL(format, int, av_seek_frame, (AVFormatContext * format, int stream, int64_t timestamp, int flags),
    (format, stream, timestamp, flags))
MLV_FFMPEG_CALL(format, int, avformat_seek_file,
    (AVFormatContext * format, int stream, int64_t minTs, int64_t ts, int64_t maxTs, int flags),
    (format, stream, minTs, ts, maxTs, flags))
MLV_FFMPEG_RELEASE(format, avformat_close_input, (AVFormatContext * *format), (format))

MLV_FFMPEG_CALL(filter, AVFilterGraph*, avfilter_graph_alloc, (void), ())
MLV_FFMPEG_CALL(filter, const AVFilter*, avfilter_get_by_name, (const char* name), (name))
MLV_FFMPEG_CALL(filter, int, avfilter_graph_create_filter,
    (AVFilterContext * *context, const AVFilter* filter, const char* name, const char* args, void* opaque,
        AVFilterGraph* graph),
    (context, filter, name, args, opaque, graph))
MLV_FFMPEG_CALL(filter, AVFilterInOut*, avfilter_inout_alloc, (void), ())
MLV_FFMPEG_CALL(filter, int, avfilter_graph_parse_ptr,
    (AVFilterGraph * graph, const char* filters, AVFilterInOut** inputs, AVFilterInOut** outputs, void* log),
    (graph, filters, inputs, outputs, log))
MLV_FFMPEG_CALL(filter, int, avfilter_graph_config, (AVFilterGraph * graph, void* log), (graph, log))
MLV_FFMPEG_CALL(filter, int, av_buffersrc_add_frame, (AVFilterContext * context, AVFrame* frame), (context, frame))
MLV_FFMPEG_CALL(filter, int, av_buffersink_get_frame, (AVFilterContext * context, AVFrame* frame), (context, frame))
MLV_FFMPEG_RELEASE(filter, avfilter_inout_free, (AVFilterInOut * *inout), (inout))
MLV_FFMPEG_RELEASE(filter, avfilter_graph_free, (AVFilterGraph * *graph), (graph))

MLV_FFMPEG_CALL(resample, int, swr_alloc_set_opts2,
    (SwrContext * *swr, AVChannelLayout* outLayout, enum AVSampleFormat outFormat, int outRate,
        AVChannelLayout* inLayout, enum AVSampleFormat inFormat, int inRate, int logOffset, void* log),
    (swr, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, log))
MLV_FFMPEG_CALL(resample, int, swr_init, (SwrContext * swr), (swr))
MLV_FFMPEG_CALL(resample, int, swr_convert,
    (SwrContext * swr, uint8_t** out, int outCount, const uint8_t** in, int inCount), (swr, out, outCount, in, inCount))
MLV_FFMPEG_RELEASE(resample, swr_free, (SwrContext * *swr), (swr))
