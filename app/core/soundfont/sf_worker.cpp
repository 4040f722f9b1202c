#include "core/soundfont/sf_worker.h"

#include "core/audio/audio_units.h"
#include "core/audio/large_buffer.h"
#include "core/audio/thread_heap.h"
#include "core/soundfont/fluidsynth_on_demand.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 64;
// Samples rendered in one call between events: long enough that FluidSynth's second rendering
// thread has whole runs of blocks to share, short enough to keep the float buffers small.
constexpr int kRun = 8'192;
static_assert(kRun % kBlock == 0);
constexpr int kDrumChannel = 9;
constexpr fluid_long_long_t kLargeRead = 1 << 20;
// What opening FluidSynth, creating the synthesiser and loading the bundled bank add to the worker's
// heap (measured: 8.4 MB), and a little more.
constexpr std::size_t kLoadHeap = std::size_t{10} << 20;

// FluidSynth's loader callbacks carry no user data, only the name given to fluid_synth_sfload, so
// the bytes being loaded are found by that name here (the real path: the sample cache can still
// read the file's time).
struct MemoryFiles {
    std::mutex mutex;
    std::map<std::string, const std::vector<char>*> files;

    static MemoryFiles& instance()
    {
        static MemoryFiles m;
        return m;
    }
};

class MemoryFileScope
{
public:
    MemoryFileScope(std::string name, const std::vector<char>& bytes) : m_name(std::move(name)), m_bytes(&bytes)
    {
        MemoryFiles& m = MemoryFiles::instance();
        std::lock_guard lock(m.mutex);
        m.files[m_name] = m_bytes;
    }
    ~MemoryFileScope()
    {
        MemoryFiles& m = MemoryFiles::instance();
        std::lock_guard lock(m.mutex);
        const auto it = m.files.find(m_name);
        if (it != m.files.end() && it->second == m_bytes)
            m.files.erase(it);
    }
    MemoryFileScope(const MemoryFileScope&) = delete;
    MemoryFileScope& operator=(const MemoryFileScope&) = delete;

private:
    std::string m_name;
    const std::vector<char>* m_bytes;
};

struct MemoryHandle {
    const char* data;
    fluid_long_long_t size;
    fluid_long_long_t pos;
};

void* memOpen(const char* filename)
{
    MemoryFiles& m = MemoryFiles::instance();
    std::lock_guard lock(m.mutex);
    const auto it = m.files.find(filename ? filename : "");
    if (it == m.files.end())
        return nullptr;
    return new MemoryHandle{it->second->data(), static_cast<fluid_long_long_t>(it->second->size()), 0};
}

int memRead(void* buf, fluid_long_long_t count, void* handle)
{
    auto* h = static_cast<MemoryHandle*>(handle);
    if (count < 0 || count > h->size - h->pos)
        return FLUID_FAILED;
    // The sample data, read whole into memory FluidSynth has just taken: present it in one call
    // rather than page by page.
    if (count >= kLargeRead)
        prefaultLargeBuffer(buf, static_cast<std::size_t>(count));
    std::memcpy(buf, h->data + h->pos, static_cast<std::size_t>(count));
    h->pos += count;
    return FLUID_OK;
}

int memSeek(void* handle, fluid_long_long_t offset, int origin)
{
    auto* h = static_cast<MemoryHandle*>(handle);
    fluid_long_long_t base = 0;
    if (origin == SEEK_CUR)
        base = h->pos;
    else if (origin == SEEK_END)
        base = h->size;
    else if (origin != SEEK_SET)
        return FLUID_FAILED;
    const fluid_long_long_t target = base + offset;
    if (target < 0 || target > h->size)
        return FLUID_FAILED;
    h->pos = target;
    return FLUID_OK;
}

fluid_long_long_t memTell(void* handle) { return static_cast<MemoryHandle*>(handle)->pos; }

int memClose(void* handle)
{
    delete static_cast<MemoryHandle*>(handle);
    return FLUID_OK;
}

// The whole file, or an error naming the path and the reason.
std::vector<char> readBytes(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // Read straight into a buffer of the file's size: grown chunk by chunk, the bank was copied and
    // page-faulted several times over. A size that changes meanwhile is only a first guess.
    std::error_code sizeUnknown;
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path, sizeUnknown));
    std::vector<char> bytes;
    std::size_t got = 0;
    if (!sizeUnknown && size > 0) {
        reserveLarge(bytes, size);
        prefaultLargeBuffer(bytes.data(), size);
        bytes.resize(size);
        got = std::fread(bytes.data(), 1, size, f);
    }
    bytes.resize(got);
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    return bytes;
}

struct Event {
    std::int64_t at;
    bool on;
    int channel;
    int key;
    int velocity;
};

std::int64_t noteEnd(std::int64_t start, std::int64_t length)
{
    if (start > 0 && length > std::numeric_limits<std::int64_t>::max() - start)
        return std::numeric_limits<std::int64_t>::max();
    return start + length;
}

} // namespace

struct SfWorker::Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    Synth() = default;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    ~Synth()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    // A synthesiser with no bank yet, or nullptr when FluidSynth refuses.
    static std::unique_ptr<Synth> create()
    {
        auto s = std::make_unique<Synth>();
        s->settings = new_fluid_settings();
        if (!s->settings)
            return nullptr;
        fluid_settings_setnum(s->settings, "synth.sample-rate", kEngineRate);
        fluid_settings_setint(s->settings, "synth.polyphony", 64);
        fluid_settings_setint(s->settings, "synth.reverb.active", 0);
        fluid_settings_setint(s->settings, "synth.chorus.active", 0);
        fluid_settings_setnum(s->settings, "synth.gain", kSfSynthGain);
        // A job holds a handful of voices at a time, which FluidSynth shares among its threads
        // block by block: a second thread cuts a render by a fifth (measured), more only add
        // hand-offs. Renders are offline work, never run at real-time priority.
        fluid_settings_setint(s->settings, "synth.cpu-cores", std::thread::hardware_concurrency() > 1 ? 2 : 1);
        fluid_settings_setint(s->settings, "audio.realtime-prio", 0);
        s->synth = new_fluid_synth(s->settings);
        if (!s->synth)
            return nullptr;
        fluid_sfloader_t* loader = new_fluid_defsfloader(s->settings);
        if (!loader)
            return nullptr;
        fluid_sfloader_set_callbacks(loader, memOpen, memRead, memSeek, memTell, memClose);
        fluid_synth_add_sfloader(s->synth, loader); // the synthesiser owns it from here
        return s;
    }

    // The bank from bytes; false when FluidSynth rejects it.
    bool loadBank(const std::string& name, const std::vector<char>& bytes)
    {
        const MemoryFileScope scope(name, bytes);
        runFluidSynthParallelWorkOnThisThread();
        return fluid_synth_sfload(synth, name.c_str(), 1) != FLUID_FAILED;
    }

    // Every job starts from the same state, whatever ran before. system_reset alone lets the last
    // job's releasing voices sound on into the next one, so they are cut and one discarded block
    // lets the mixer retire them; and a voice slot keeps traces of its last note (measured: up to
    // 70 LSB in the next note's first blocks), so every slot then sounds the same short note once
    // and is cut again. Both cost a few blocks per job.
    void prepare()
    {
        cut();
        const int voices = fluid_synth_get_polyphony(synth);
        for (int i = 0; i < voices; ++i)
            fluid_synth_noteon(synth, 0, 24 + i % 96, 100);
        renderDiscarded();
        cut();
    }

    void cut()
    {
        fluid_synth_system_reset(synth);
        fluid_synth_all_sounds_off(synth, -1);
        renderDiscarded();
    }

    void renderDiscarded()
    {
        float left[kBlock];
        float right[kBlock];
        fluid_synth_write_float(synth, kBlock, left, 0, 1, right, 0, 1);
    }

    std::vector<std::int16_t> render(const SfRenderJob& job)
    {
        const std::int64_t wanted = std::max<std::int64_t>(job.frames, 0) + std::max<std::int64_t>(job.tail, 0);
        if (wanted > kSfMaxRenderSamples)
            throw std::length_error("a render of " + std::to_string(wanted) + " samples is longer than 30 minutes");
        const std::int64_t total = (wanted + kBlock - 1) / kBlock * kBlock;

        prepare();
        for (const auto& [channel, program] : job.programs) {
            if (channel != kDrumChannel)
                fluid_synth_cc(synth, channel, 0, 0);
            fluid_synth_program_change(synth, channel, program);
        }

        std::vector<Event> events;
        events.reserve(job.notes.size() * 2);
        for (const SfNote& n : job.notes) {
            if (n.velocity < 1 || n.length < 1)
                continue;
            const int velocity = std::min(n.velocity, 127);
            events.push_back({n.start, true, n.channel, n.key, velocity});
            events.push_back({noteEnd(n.start, n.length), false, n.channel, n.key, 0});
        }
        // A note-off sorts before a note-on at the same sample, so a repeated key restarts cleanly.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at != b.at ? a.at < b.at : (!a.on && b.on); });

        std::vector<std::int16_t> out;
        reserveLarge(out, static_cast<std::size_t>(total));
        prefaultLargeBuffer(out.data(), static_cast<std::size_t>(total) * sizeof(std::int16_t));
        out.resize(static_cast<std::size_t>(total));
        std::vector<float> left(kRun);
        std::vector<float> right(kRun);
        std::size_t next = 0;
        for (std::int64_t b = 0; b < total;) {
            // Events take effect at the start of the block that holds them (at most 63 samples early).
            for (; next < events.size() && events[next].at < b + kBlock; ++next) {
                const Event& e = events[next];
                if (e.on)
                    fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
                else
                    fluid_synth_noteoff(synth, e.channel, e.key);
            }
            // Every block up to the one holding the next event in one call.
            std::int64_t end = std::min(total, b + kRun);
            if (next < events.size())
                end = std::min(end, events[next].at / kBlock * kBlock);
            const int length = static_cast<int>(end - b);
            if (fluid_synth_write_float(synth, length, left.data(), 0, 1, right.data(), 0, 1) != FLUID_OK)
                throw std::runtime_error("the synthesiser could not render a block");
            std::int16_t* dst = out.data() + b;
            for (int i = 0; i < length; ++i)
                dst[i] = toSample16((static_cast<double>(left[i]) + static_cast<double>(right[i])) / 2.0 * 32'767.0);
            b = end;
        }
        fluid_synth_all_notes_off(synth, -1);
        return out;
    }
};

SfWorker::SfWorker(std::function<void()> beforeLoad) : m_beforeLoad(std::move(beforeLoad)), m_thread([this] { run(); })
{
}

SfWorker::~SfWorker()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void SfWorker::load(std::string path, LoadReply reply)
{
    Request r;
    r.loadPath = std::move(path);
    r.loadReply = std::move(reply);
    post(std::move(r));
}

void SfWorker::render(SfRenderJob job, RenderReply reply)
{
    Request r;
    r.job = std::move(job);
    r.renderReply = std::move(reply);
    post(std::move(r));
}

void SfWorker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void SfWorker::post(Request request)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(request));
            m_wake.notify_one();
            return;
        }
    }
    refuse(request);
}

void SfWorker::refuse(Request& request)
{
    if (request.loadPath)
        request.loadReply(LoadResult{});
    else
        request.renderReply(std::nullopt, {});
}

void SfWorker::run()
{
    for (;;) {
        Request request;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            stopping = m_stopping;
        }
        // Replies are called with no lock held, so a reply may post or stop.
        if (stopping)
            refuse(request);
        else
            handle(request);
    }
}

void SfWorker::handle(Request& request)
{
    if (request.loadPath) {
        LoadResult result;
        try {
            const ThreadHeapReserve heap(kLoadHeap);
            if (m_beforeLoad)
                m_beforeLoad();
            // The bank's bytes need no synthesiser, so they are read while it is created. Read
            // alongside the opening of FluidSynth instead, they held it up as long as they took.
            std::future<std::vector<char>> reading =
                std::async(std::launch::async | std::launch::deferred, readBytes, *request.loadPath);
            std::unique_ptr<Synth> synth = Synth::create();
            const std::vector<char> bytes = reading.get();
            if (synth && synth->loadBank(*request.loadPath, bytes)) {
                m_synth = std::move(synth);
                result.ok = true;
            }
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        request.loadReply(std::move(result));
        return;
    }
    std::optional<Samples> samples;
    std::string error;
    if (m_synth) {
        try {
            samples = m_synth->render(request.job);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
    }
    request.renderReply(std::move(samples), std::move(error));
}
