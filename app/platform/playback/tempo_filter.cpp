/*
 * Runs float audio through an FFmpeg filter graph that resamples it and changes its tempo. The
 * constructor builds the chain once, for fixed rates and one tempo, so another tempo needs a new
 * object. push copies input into a frame, feeds it to the source end and calls drain, which
 * appends what the sink has ready; finish marks the end of input and drains the rest, so it comes
 * after the last push. Negative FFmpeg results leave as MediaError through check.
 */
#include "platform/playback/tempo_filter.h"

#include "platform/playback/ffmpeg_support.h"
#include "platform/playback/media_error.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace {

std::string number(double v)
{
    // to_chars ignores the locale. A decimal comma would break the filter description, where a
    // comma separates filters.
    char text[32] = {};
    const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
    return std::string(text, end);
}

void check(int code, const char* what)
{
    if (code < 0)
        throw MediaError(std::string(what) + ": " + ffmpegErrorText(code));
}

} // namespace

TempoFilter::TempoFilter(int inputRate, int channels, int outputRate, double tempo)
    : m_inputRate(inputRate)
    , m_channels(channels)
{
    silenceFfmpegLog();
    const char* layout = channels == 1 ? "mono" : "stereo";
    m_graph = avfilter_graph_alloc();
    m_in = av_frame_alloc();
    m_out = av_frame_alloc();
    // The destructor does not run when a constructor throws, so each failure path here frees the
    // members itself.
    if (!m_graph || !m_in || !m_out) {
        freeGraph();
        throw MediaError("out of memory for the tempo filter");
    }
    AVFilterInOut* outputs = nullptr;
    AVFilterInOut* inputs = nullptr;
    try {
        const std::string args = "time_base=1/" + std::to_string(inputRate) + ":sample_rate=" + std::to_string(inputRate)
                                 + ":sample_fmt=flt:channel_layout=" + layout;
        check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr, m_graph),
              "tempo filter source");
        check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, m_graph),
              "tempo filter sink");
        const std::string rate = std::to_string(outputRate);
        // Resampling comes first, so atempo already works at the output rate. The closing aformat
        // fixes interleaved floats in the given layout, which drain relies on when it copies a
        // single plane.
        const std::string chain = "aresample=" + rate + ",atempo=" + number(std::clamp(tempo, 0.5, 2.0))
                                  + ",aformat=sample_fmts=flt:sample_rates=" + rate + ":channel_layouts=" + layout;
        outputs = avfilter_inout_alloc();
        inputs = avfilter_inout_alloc();
        if (!outputs || !inputs)
            throw MediaError("out of memory for the tempo filter");
        // The names are seen from the chain's side: the source's open output feeds the chain's
        // "in", and the chain's "out" leads to the sink. They are duplicated because
        // avfilter_inout_free frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        check(avfilter_graph_parse_ptr(m_graph, chain.c_str(), &inputs, &outputs, nullptr), "tempo filter graph");
        check(avfilter_graph_config(m_graph, nullptr), "tempo filter setup");
    } catch (...) {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        freeGraph();
        throw;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
}

TempoFilter::~TempoFilter() { freeGraph(); }

void TempoFilter::freeGraph()
{
    // Frees the source and sink contexts too, since the graph owns them. These calls accept null
    // and reset the pointers, so a half-built object can be freed as well.
    avfilter_graph_free(&m_graph);
    av_frame_free(&m_in);
    av_frame_free(&m_out);
}

void TempoFilter::push(const float* frames, std::size_t count, std::vector<float>& out)
{
    if (count == 0)
        return;
    // Drops whatever an earlier push that threw may have left in the frame. Format, layout and
    // sample count must be set before av_frame_get_buffer, which sizes the buffer from them.
    av_frame_unref(m_in);
    m_in->format = AV_SAMPLE_FMT_FLT;
    m_in->sample_rate = m_inputRate;
    av_channel_layout_default(&m_in->ch_layout, m_channels);
    m_in->nb_samples = static_cast<int>(count);
    // Counted in input frames, matching the time base of 1/inputRate: pushes of 1024 and 512
    // frames are stamped 0 and 1024, and the next gets 1536.
    m_in->pts = m_nextPts;
    check(av_frame_get_buffer(m_in, 0), "tempo filter input");
    std::memcpy(m_in->data[0], frames, count * static_cast<std::size_t>(m_channels) * sizeof(float));
    m_nextPts += static_cast<long long>(count);
    check(av_buffersrc_add_frame(m_source, m_in), "tempo filter input");
    drain(out);
}

void TempoFilter::finish(std::vector<float>& out)
{
    // A null frame tells the source that no more input comes, which makes the filters release what
    // they hold.
    check(av_buffersrc_add_frame(m_source, nullptr), "tempo filter end");
    drain(out);
}

void TempoFilter::drain(std::vector<float>& out)
{
    for (;;) {
        const int r = av_buffersink_get_frame(m_sink, m_out);
        // Both are normal ends: the graph wants more input, or everything has come out after
        // finish. One push may therefore yield no frames or several.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        check(r, "tempo filter output");
        const auto* data = reinterpret_cast<const float*>(m_out->data[0]);
        out.insert(out.end(), data, data + static_cast<std::size_t>(m_out->nb_samples) * static_cast<std::size_t>(m_channels));
        av_frame_unref(m_out);
    }
}
