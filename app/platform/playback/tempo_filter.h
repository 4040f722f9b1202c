#pragma once

// Float frames at one rate in, float frames at the output rate out, played `tempo` times as fast
// with the pitch kept: FFmpeg's aresample and atempo filters in one graph. Plain C++; one thread.

#include <cstddef>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

class TempoFilter
{
public:
    // tempo within 0.5..2; channels 1 or 2. Throws MediaError when FFmpeg refuses the graph.
    TempoFilter(int inputRate, int channels, int outputRate, double tempo);
    ~TempoFilter();
    TempoFilter(const TempoFilter&) = delete;
    TempoFilter& operator=(const TempoFilter&) = delete;

    // Interleaved input frames; what the filter has ready is appended to `out`.
    void push(const float* frames, std::size_t count, std::vector<float>& out);
    // End of input: appends everything the filter still holds.
    void finish(std::vector<float>& out);

private:
    void drain(std::vector<float>& out);
    void freeGraph();

    int m_inputRate;
    int m_channels;
    long long m_nextPts = 0;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    AVFrame* m_in = nullptr;
    AVFrame* m_out = nullptr;
};
