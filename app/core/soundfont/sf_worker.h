#pragma once

// The SoundFont synthesiser's one worker thread: it owns the synthesiser and serves load and render
// requests strictly in arrival order, each answered exactly once through its own reply callback
// (called on the worker thread, or at once on the caller's thread after stop). Plain C++ over
// FluidSynth; SoundFontEngine turns the replies into QFutures.

#include "core/soundfont/sf_note.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// synth.gain: FluidSynth's default of 0.2 renders about 14 dB quieter; 1.0 still leaves full drums
// and bass unclipped.
inline constexpr double kSfSynthGain = 1.0;

class SfWorker
{
public:
    using Samples = std::vector<std::int16_t>;

    struct LoadResult {
        bool ok = false;
        // Why the file could not be read; empty when it was read but the synthesiser rejected it.
        std::string error;
    };
    using LoadReply = std::function<void(LoadResult)>;
    // The samples, or none (no SoundFont loaded, or the render failed: then error says why).
    using RenderReply = std::function<void(std::optional<Samples>, std::string error)>;

    // Starts the thread (throws std::system_error when it cannot). beforeLoad runs on the thread
    // ahead of every load; what it throws fails that load with its message.
    explicit SfWorker(std::function<void()> beforeLoad = {});
    // Stops and joins; requests still queued are answered as after stop().
    ~SfWorker();
    SfWorker(const SfWorker&) = delete;
    SfWorker& operator=(const SfWorker&) = delete;

    // Reads the SoundFont file's bytes once and creates the synthesiser from them (44.1 kHz, 64
    // voices, no reverb or chorus). A failed load keeps a synthesiser loaded earlier.
    void load(std::string path, LoadReply reply);
    // Samples of the job from a reset synthesiser: frames + tail rounded up to a multiple of 64.
    void render(SfRenderJob job, RenderReply reply);
    // Ends the thread once the request in hand is done; everything queued or sent later is answered
    // with false / none without work. Never blocks on the request in hand.
    void stop();

private:
    struct Request {
        std::optional<std::string> loadPath; // a load request when set, else a render
        SfRenderJob job;
        LoadReply loadReply;
        RenderReply renderReply;
    };

    void post(Request request);
    void run();
    void handle(Request& request);
    static void refuse(Request& request);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    bool m_stopping = false;
    std::function<void()> m_beforeLoad;
    // The loaded synthesiser; touched by the thread alone.
    struct Synth;
    std::unique_ptr<Synth> m_synth;
    std::thread m_thread;
};
