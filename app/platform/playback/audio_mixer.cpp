/*
 * Mixes many voices into one stereo output, with a control side and a mixing side that share no
 * lock. Methods acting on a voice lock control, check the handle and push a Command; mix(), called
 * from the output callback, drains the queue, applies the commands to its voices and renders them
 * block by block. Atomics carry the answers back: a slot's position and the generation that last
 * ended in it, which frees the slot for reuse. Commands therefore take effect at the next mix()
 * call, and until one runs they pile up in the queue.
 */
#include "platform/playback/audio_mixer.h"

#include "audio_io/context.h"
#include "platform/playback/mix_voice.h"
#include "platform/playback/sound_source.h"
#include "platform/spsc_ring.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSlots = AudioMixer::kVoiceSlots;
constexpr std::size_t kBlock = AudioMixer::kBlockFrames;
constexpr std::size_t kQueue = 4'096;

enum class Op : std::uint8_t { Play, PlayStream, Stop, Pause, Seek, Volume, Pan, Speed, Fade, ScheduleStop, Release };

// The meaning of a and b depends on op: volume and pan for Play, target and seconds for Fade, a
// frame for Seek, seconds for ScheduleStop. flag is the paused state for Play, PlayStream and
// Pause. Release uses only source and leaves slot and gen at 0.
struct Command {
    Op op = Op::Stop;
    std::uint32_t slot = 0;
    std::uint32_t gen = 0;
    const SoundSource* source = nullptr;
    StreamFeed* feed = nullptr;
    double a = 0.0;
    double b = 0.0;
    bool flag = false;
    bool looping = false;
};

// What the control side reads of a slot without locking.
struct SlotShared {
    std::atomic<std::int64_t> position{0};
    std::atomic<std::uint32_t> ended{0}; // generation of the slot's last voice that ended
};

// What the control side keeps of a slot.
struct SlotControl {
    // Generation of the slot's newest voice. The slot is free when SlotShared::ended equals it,
    // which holds at the start because both are 0.
    std::uint32_t gen = 0;
    std::shared_ptr<StreamFeed> feed; // kept alive until the voice has ended
};

// The generation fills the upper 32 bits and slot + 1 the lower, so 0 is never a valid handle.
// Slot 0 in generation 1 gives 0x1'0000'0001.
VoiceHandle makeHandle(int slot, std::uint32_t gen)
{
    return (static_cast<std::uint64_t>(gen) << 32) | static_cast<std::uint64_t>(slot + 1);
}

// Half a second at 44100 Hz gives 22050 frames. Negative and NaN input gives 0, because the
// comparison f > 0 fails for both, and the cap of 9.0e18 keeps the cast within int64 range.
std::int64_t framesOf(double seconds, int rate)
{
    const double f = std::round(seconds * rate);
    return f > 0 ? static_cast<std::int64_t>(std::min(f, 9.0e18)) : 0;
}

} // namespace

struct AudioMixer::Impl {
    // Control side (guarded by control; never touched by the mixing thread).
    mutable std::mutex control;
    std::array<SlotControl, kSlots> slots{};
    int cursor = 0;
    SourceId nextSource = 1;
    GroupId nextGroup = 1;
    std::unordered_map<SourceId, std::unique_ptr<SoundSource>> sources;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<SoundSource>>> retiring;
    std::map<GroupId, std::vector<VoiceHandle>> groups;
    std::unique_ptr<audio_io::Context> context;
    // Members are destroyed in reverse order, so the buffers below would go before this stream;
    // that is why ~AudioMixer resets it explicitly.
    std::unique_ptr<audio_io::Stream> stream;
    std::uint64_t pushed = 0; // commands handed to the queue so far

    // Shared.
    SpscRing<Command> queue{kQueue};
    std::array<SlotShared, kSlots> shared{};
    std::atomic<int> maxActive{kDefaultMaxActiveVoices};
    // Output rate in Hz. start() writes it, and the mixing thread uses it to turn source rates and
    // seconds into frames.
    std::atomic<int> rate{44'100};
    std::atomic<bool> failed{false};

    // Mixing thread only.
    std::array<MixVoice, kSlots> voices{};
    std::array<int, kSlots> live{};
    std::array<int, kSlots> ranked{};
    std::array<float, kSlots> loudness{};
    std::array<bool, kSlots> audible{};
    // Working space for one stereo block, sized once so that the callback need not allocate it.
    std::vector<float> scratch = std::vector<float>(2 * kBlock);
    std::array<Command, 64> taken{};

    // ---- control side ----

    // Commands the mixer has taken; a sequence number to wait for.
    std::uint64_t consumed() const { return pushed - queue.available(); }

    void collect()
    {
        const std::uint64_t done = consumed();
        std::erase_if(retiring, [done](const auto& r) { return r.first <= done; });
        // A feed may be dropped once its voice has ended: endVoice() clears the mixer's pointer
        // before it publishes the generation, and the acquire load here pairs with that release
        // store.
        for (int s = 0; s < kSlots; ++s)
            if (slots[s].feed && shared[s].ended.load(std::memory_order_acquire) == slots[s].gen)
                slots[s].feed.reset();
    }

    // Callers hold control and the mixer only removes commands, so room found here cannot shrink
    // before the push that follows.
    void ensureRoom(std::size_t n) const
    {
        if (queue.capacity() - queue.available() < n)
            throw PlaybackError("the playback engine is not taking commands (its queue is full)");
    }

    void send(const Command& c)
    {
        ensureRoom(1);
        queue.push(std::span<const Command>(&c, 1));
        ++pushed;
    }

    // Answers the slot and generation of a valid handle, or -1.
    int slotOf(VoiceHandle h) const
    {
        const std::uint64_t low = h & 0xFFFF'FFFFu;
        const auto gen = static_cast<std::uint32_t>(h >> 32);
        if (low == 0 || low > static_cast<std::uint64_t>(kSlots) || gen == 0)
            return -1;
        const int s = static_cast<int>(low - 1);
        // A handle is stale when its slot was given to a newer voice or when its own voice has
        // ended.
        if (slots[s].gen != gen || shared[s].ended.load(std::memory_order_acquire) == gen)
            return -1;
        return s;
    }

    // Claims a free slot and starts a new generation in it, which makes older handles to that slot
    // invalid. The caller must then send the play command: without it no voice would ever end in
    // this generation and the slot would stay taken.
    int takeSlot()
    {
        for (int i = 0; i < kSlots; ++i) {
            // The search begins after the slot handed out last, so slots are reused in turn rather
            // than the lowest first.
            const int s = (cursor + i) % kSlots;
            if (shared[s].ended.load(std::memory_order_acquire) == slots[s].gen) {
                cursor = (s + 1) % kSlots;
                slots[s].feed.reset();
                // Generation 0 is skipped on overflow, since slotOf() treats it as invalid:
                // 0xFFFFFFFF is followed by 1.
                slots[s].gen = slots[s].gen + 1 == 0 ? 1 : slots[s].gen + 1;
                shared[s].position.store(0, std::memory_order_relaxed);
                return s;
            }
        }
        throw PlaybackError("every voice of the playback engine is taken");
    }

    // Shared path of the simple voice setters. A stale handle is ignored without an error, but a
    // full queue throws PlaybackError.
    void voiceCommand(VoiceHandle h, Op op, double a = 0.0, double b = 0.0, bool flag = false)
    {
        std::lock_guard lock(control);
        collect();
        const int s = slotOf(h);
        if (s < 0)
            return;
        send({.op = op, .slot = static_cast<std::uint32_t>(s), .gen = slots[s].gen, .a = a, .b = b, .flag = flag});
    }

    // ---- mixing thread ----

    void endVoice(int s)
    {
        MixVoice& v = voices[s];
        v.active = false;
        v.source = nullptr;
        v.feed = nullptr;
        // Stored last: once the control side sees this generation it may reuse the slot and drop
        // the feed.
        shared[s].ended.store(v.gen, std::memory_order_release);
    }

    void apply(const Command& c)
    {
        MixVoice& v = voices[c.slot];
        if (c.op == Op::Play || c.op == Op::PlayStream) {
            // Starts from defaults, so no fade, speed or scheduled stop of the slot's previous
            // voice carries over.
            v = MixVoice{};
            v.active = true;
            v.gen = c.gen;
            v.volume = static_cast<float>(c.a);
            v.pan = static_cast<float>(c.b);
            v.paused = c.flag;
            v.looping = c.looping;
            if (c.source) {
                v.source = c.source;
                v.pcm = c.source->samples();
                v.frames = c.source->frames();
                v.channels = c.source->channels();
                // Source frames to advance per output frame: a 22050 Hz source on a 44100 Hz
                // output gives 0.5, stored as a fixed-point number in units of kFrameOne. The
                // minimum of 1 keeps the position moving even when the ratio rounds to 0.
                const double step = static_cast<double>(c.source->sampleRate()) / rate.load(std::memory_order_relaxed);
                v.baseStep = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(step * kFrameOne)));
                v.step = v.baseStep;
            } else {
                v.feed = c.feed;
                v.channels = c.feed->channels();
            }
            v.gains = panGains(v.pan, v.channels);
            return;
        }
        // Handled before the generation check because this command names a source, not a voice:
        // every voice playing it ends, whatever its slot.
        if (c.op == Op::Release) {
            for (int s = 0; s < kSlots; ++s)
                if (voices[s].active && voices[s].source == c.source)
                    endVoice(s);
            return;
        }
        // The voice may have ended after the control side checked the handle, so a late command is
        // dropped here instead of reaching the slot's next voice.
        if (!v.active || v.gen != c.gen)
            return;
        const int r = rate.load(std::memory_order_relaxed);
        switch (c.op) {
        case Op::Stop:
            endVoice(static_cast<int>(c.slot));
            break;
        case Op::Pause:
            v.paused = c.flag;
            break;
        case Op::Seek:
            // Streams cannot seek; the command does nothing for them.
            if (!v.feed) {
                auto frame = static_cast<std::uint64_t>(std::max(0.0, c.a));
                // With 600 frames, a seek to 1000 lands on frame 400 when looping and on the end,
                // 600, when not. The check for zero frames avoids a modulo by zero.
                if (v.looping && v.frames > 0)
                    frame %= v.frames;
                // The position keeps whole frames in the upper 32 bits and the fraction in the
                // lower, so a seek clears the fraction.
                v.pos = std::min(frame, v.frames) << 32;
            }
            break;
        case Op::Volume:
            v.volume = static_cast<float>(c.a);
            // A direct volume change cancels a running fade, which would otherwise go on from its
            // own values.
            v.fading = false;
            break;
        case Op::Pan:
            v.pan = static_cast<float>(c.a);
            v.gains = panGains(v.pan, v.channels);
            break;
        case Op::Speed:
            v.speed = std::clamp(c.a, 0.01, 64.0);
            // Computed from baseStep and not from the current step, so repeated speed changes
            // replace each other: 2.0 and then 0.5 plays at half speed.
            v.step = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(static_cast<double>(v.baseStep) * v.speed)));
            break;
        case Op::Fade: {
            const std::int64_t total = framesOf(c.b, r);
            // A fade without length sets the volume at once, so fadeTotal is never 0 while fading.
            if (total == 0) {
                v.volume = static_cast<float>(c.a);
                v.fading = false;
            } else {
                v.fading = true;
                // The fade starts from the volume held now, so a new fade can take over from one
                // still running.
                v.fadeFrom = v.volume;
                v.fadeTo = static_cast<float>(c.a);
                v.fadeTotal = total;
                v.fadeDone = 0;
            }
            break;
        }
        case Op::ScheduleStop:
            v.stopIn = framesOf(c.a, r);
            break;
        default:
            break;
        }
    }

    // Renders one block of at most kBlock frames, in three steps: list the voices that play,
    // choose which are heard, then render them all.
    void mixBlock(float* out, std::size_t n)
    {
        int count = 0;
        for (int s = 0; s < kSlots; ++s) {
            const MixVoice& v = voices[s];
            if (!v.active || v.paused)
                continue;
            live[count] = s;
            // ranked is a second copy of the list because nth_element reorders it, while live
            // keeps slot order for rendering.
            ranked[count] = s;
            // A fading voice counts with the larger of its current and target volume, so one
            // rising from 0 to 0.8 ranks as 0.8 and is not muted as silent.
            loudness[s] = std::max(std::fabs(v.volume), v.fading ? std::fabs(v.fadeTo) : 0.0f);
            audible[s] = true;
            ++count;
        }
        const int limit = maxActive.load(std::memory_order_relaxed);
        if (count > limit) {
            // The loudest `limit` voices are heard (ties: the lower slot); the rest advance silently.
            const auto louder = [this](int a, int b) {
                return loudness[a] != loudness[b] ? loudness[a] > loudness[b] : a < b;
            };
            // Only the split at limit matters, so a full sort is not needed. With a limit of 2 and
            // loudness 0.5 in slot 0, 0.5 in slot 3 and 0.9 in slot 7, slots 7 and 0 are heard and
            // slot 3 is not.
            std::nth_element(ranked.begin(), ranked.begin() + limit, ranked.begin() + count, louder);
            for (int i = limit; i < count; ++i)
                audible[ranked[i]] = false;
        }
        for (int i = 0; i < count; ++i) {
            const int s = live[i];
            renderVoice(voices[s], out, n, audible[s], scratch.data());
            // renderVoice() can clear active itself when a voice finishes; endVoice() then
            // publishes this to the control side.
            if (!voices[s].active)
                endVoice(s);
        }
    }

    void mix(float* out, std::size_t frames) noexcept
    {
        // Everything published so far, so a group's commands (pushed together) act in one block.
        while (const std::size_t n = queue.pop(taken))
            for (std::size_t i = 0; i < n; ++i)
                apply(taken[i]);
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t n = std::min(kBlock, frames - done);
            // The voices share this output, so it is cleared first; with nothing playing the
            // result is silence. The factor 2 is for interleaved left and right samples.
            std::fill(out + 2 * done, out + 2 * (done + n), 0.0f);
            mixBlock(out + 2 * done, n);
            done += n;
        }
        for (int s = 0; s < kSlots; ++s) {
            // Positions are published once per call, after all blocks, so position() moves in
            // steps of one callback. Streams report the frames delivered, sources the whole-frame
            // part of the fixed-point position.
            const MixVoice& v = voices[s];
            if (v.active)
                shared[s].position.store(v.feed ? v.delivered : static_cast<std::int64_t>(v.pos >> 32),
                                         std::memory_order_relaxed);
        }
    }

    static void onData(void* user, float* out, const float*, std::uint32_t frames)
    {
        static_cast<Impl*>(user)->mix(out, frames);
    }

    // Only sets a flag and takes no lock; the stream itself is replaced by the next start().
    static void onNotification(void* user, audio_io::Notification kind)
    {
        if (kind == audio_io::Notification::Stopped)
            static_cast<Impl*>(user)->failed.store(true);
    }
};

AudioMixer::AudioMixer() : m_impl(std::make_unique<Impl>()) {}

AudioMixer::~AudioMixer()
{
    // Closing the stream first: once it is gone no callback can touch a voice.
    std::lock_guard lock(m_impl->control);
    // Holding control here cannot deadlock with the callback, because mix() and onNotification()
    // never take it.
    m_impl->stream.reset();
}

void AudioMixer::mix(float* out, std::size_t frames) noexcept { m_impl->mix(out, frames); }

int AudioMixer::outputRate() const { return m_impl->rate.load(); }

bool AudioMixer::isRunning() const
{
    std::lock_guard lock(m_impl->control);
    return m_impl->stream && !m_impl->failed.load();
}

// Does nothing while a working stream exists. After a device stop it opens a new stream but keeps
// the context, the sources and the voices.
void AudioMixer::start(const PlaybackConfig& config)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.control);
    if (d.stream && !d.failed.load())
        return;
    d.stream.reset();
    if (config.channels != 2)
        throw PlaybackError("the playback engine mixes 2 channels, not " + std::to_string(config.channels));
    if (!d.context) {
        const audio_io::Result r = audio_io::Context::create(d.context);
        if (r != audio_io::Result::Success)
            throw PlaybackError(std::string("no audio context: ") + audio_io::resultName(r));
    }
    audio_io::StreamConfig sc;
    sc.kind = audio_io::StreamKind::Playback;
    sc.playbackId = config.device;
    sc.playbackChannels = 2;
    sc.sampleRate = config.sampleRate;
    sc.periodFrames = config.bufferFrames;
    sc.onData = &Impl::onData;
    sc.onNotification = &Impl::onNotification;
    sc.user = &d;
    std::unique_ptr<audio_io::Stream> stream;
    audio_io::Result r = d.context->open(sc, stream);
    if (r != audio_io::Result::Success)
        throw PlaybackError(std::string("the output did not open: ") + audio_io::resultName(r));
    // The device may run at another rate than requested, so its own answer is preferred. It must
    // be stored before start(), since callbacks use it from then on.
    d.rate.store(stream->sampleRate() > 0 ? stream->sampleRate() : config.sampleRate);
    // Cleared before starting, so that a stop reported during start() is not lost.
    d.failed.store(false);
    r = stream->start();
    if (r != audio_io::Result::Success)
        throw PlaybackError(std::string("the output did not start: ") + audio_io::resultName(r));
    // Kept only after a successful start; on the error paths above the local pointer closes the
    // stream.
    d.stream = std::move(stream);
}

// At least one voice stays audible. The limit decides how many are heard, not how many can play,
// and applies from the next block.
void AudioMixer::setMaxActiveVoices(int count) { m_impl->maxActive.store(std::clamp(count, 1, kVoiceSlots)); }

double AudioMixer::outputLatencyMs() const
{
    std::lock_guard lock(m_impl->control);
    return m_impl->stream && !m_impl->failed.load() ? m_impl->stream->outputLatencyMs() : 0.0;
}

SourceId AudioMixer::loadWav(const std::string& name, std::span<const std::uint8_t> bytes)
{
    // Loading happens before the lock is taken, so a long file does not hold up other calls, and a
    // failure leaves no source registered.
    std::unique_ptr<SoundSource> source = SoundSource::fromBytes(name, bytes);
    std::lock_guard lock(m_impl->control);
    const SourceId id = m_impl->nextSource++;
    m_impl->sources.emplace(id, std::move(source));
    return id;
}

SourceId AudioMixer::loadWavFile(const std::string& path)
{
    std::unique_ptr<SoundSource> source = SoundSource::fromFile(path);
    std::lock_guard lock(m_impl->control);
    const SourceId id = m_impl->nextSource++;
    m_impl->sources.emplace(id, std::move(source));
    return id;
}

void AudioMixer::release(SourceId source)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.control);
    d.collect();
    auto it = d.sources.find(source);
    if (it == d.sources.end())
        return;
    d.send({.op = Op::Release, .source = it->second.get()});
    // Freed once the mixer has taken the command: after it, no voice reads the samples.
    d.retiring.emplace_back(d.pushed, std::move(it->second));
    d.sources.erase(it);
}

// The handle is valid on return, before the mixer has seen the command, so it can be passed to the
// setters or to a group straight away. The commands stay in order in the queue.
VoiceHandle AudioMixer::play(SourceId source, float volume, float pan, bool paused, bool looping)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.control);
    d.collect();
    auto it = d.sources.find(source);
    if (it == d.sources.end())
        throw PlaybackError("no such sound source: " + std::to_string(source));
    // Checked before takeSlot(), because a send that failed afterwards would leave the slot taken
    // with no voice to end it.
    d.ensureRoom(1);
    const int s = d.takeSlot();
    d.send({.op = Op::Play, .slot = static_cast<std::uint32_t>(s), .gen = d.slots[s].gen, .source = it->second.get(),
            .a = volume, .b = pan, .flag = paused, .looping = looping});
    return makeHandle(s, d.slots[s].gen);
}

VoiceHandle AudioMixer::playStream(std::shared_ptr<StreamFeed> feed, float volume, bool paused)
{
    if (!feed)
        throw PlaybackError("no stream to play");
    Impl& d = *m_impl;
    std::lock_guard lock(d.control);
    d.collect();
    d.ensureRoom(1);
    const int s = d.takeSlot();
    d.send({.op = Op::PlayStream, .slot = static_cast<std::uint32_t>(s), .gen = d.slots[s].gen, .feed = feed.get(),
            .a = volume, .flag = paused});
    // The command carries only a raw pointer; this reference keeps the feed alive until the voice
    // has ended.
    d.slots[s].feed = std::move(feed);
    return makeHandle(s, d.slots[s].gen);
}

bool AudioMixer::isValid(VoiceHandle voice) const
{
    std::lock_guard lock(m_impl->control);
    return m_impl->slotOf(voice) >= 0;
}

// Takes effect when the mixer applies the command, so isValid() can still answer true right after
// this call.
void AudioMixer::stop(VoiceHandle voice) { m_impl->voiceCommand(voice, Op::Stop); }

void AudioMixer::setPaused(VoiceHandle voice, bool paused) { m_impl->voiceCommand(voice, Op::Pause, 0, 0, paused); }

void AudioMixer::seek(VoiceHandle voice, std::int64_t frame)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.control);
    d.collect();
    const int s = d.slotOf(voice);
    if (s < 0)
        return;
    d.send({.op = Op::Seek, .slot = static_cast<std::uint32_t>(s), .gen = d.slots[s].gen,
            .a = static_cast<double>(std::max<std::int64_t>(0, frame))});
}

std::optional<std::int64_t> AudioMixer::position(VoiceHandle voice) const
{
    std::lock_guard lock(m_impl->control);
    const int s = m_impl->slotOf(voice);
    // Nothing is answered for a voice that has ended, even though its last position is still
    // stored.
    if (s < 0)
        return std::nullopt;
    return m_impl->shared[s].position.load(std::memory_order_relaxed);
}

void AudioMixer::setVolume(VoiceHandle voice, float volume) { m_impl->voiceCommand(voice, Op::Volume, volume); }

void AudioMixer::setPan(VoiceHandle voice, float pan) { m_impl->voiceCommand(voice, Op::Pan, pan); }

void AudioMixer::setRelativeSpeed(VoiceHandle voice, double speed)
{
    // Written as a negation so that NaN is refused along with zero and negative speeds. Accepted
    // values are later clamped to 0.01 to 64.
    if (!(speed > 0))
        return;
    m_impl->voiceCommand(voice, Op::Speed, speed);
}

void AudioMixer::fadeVolume(VoiceHandle voice, float target, double seconds)
{
    // A fade time that is infinite or NaN becomes 0, which sets the target volume at once.
    m_impl->voiceCommand(voice, Op::Fade, target, std::isfinite(seconds) ? seconds : 0.0);
}

void AudioMixer::scheduleStop(VoiceHandle voice, double seconds)
{
    m_impl->voiceCommand(voice, Op::ScheduleStop, std::isfinite(seconds) ? seconds : 0.0);
}

GroupId AudioMixer::createGroup()
{
    std::lock_guard lock(m_impl->control);
    const GroupId id = m_impl->nextGroup++;
    // Inserts an empty member list, so that addToGroup() finds the group.
    m_impl->groups[id];
    return id;
}

void AudioMixer::addToGroup(GroupId group, VoiceHandle voice)
{
    std::lock_guard lock(m_impl->control);
    auto it = m_impl->groups.find(group);
    if (it != m_impl->groups.end() && m_impl->slotOf(voice) >= 0)
        it->second.push_back(voice);
}

// Lets voices start in step: play them paused, add them to a group, then call this. The group
// keeps its members afterwards.
void AudioMixer::unpauseGroup(GroupId group)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.control);
    d.collect();
    auto it = d.groups.find(group);
    if (it == d.groups.end())
        return;
    std::vector<Command> batch;
    for (const VoiceHandle h : it->second) {
        const int s = d.slotOf(h);
        // Members that have ended are skipped. The generation goes along, so one that ends before
        // the mixer gets here is ignored there too.
        if (s >= 0)
            batch.push_back({.op = Op::Pause, .slot = static_cast<std::uint32_t>(s), .gen = d.slots[s].gen, .flag = false});
    }
    // The whole batch must fit, otherwise nothing is pushed and no member starts without the
    // others.
    d.ensureRoom(batch.size());
    // Pushed at once, so the mixer takes them all at the start of one block.
    d.queue.push(std::span<const Command>(batch));
    d.pushed += batch.size();
}

// Forgets the group only; its voices keep playing or stay paused as they were.
void AudioMixer::destroyGroup(GroupId group)
{
    std::lock_guard lock(m_impl->control);
    m_impl->groups.erase(group);
}

std::shared_ptr<AudioMixer> sharedAudioMixer()
{
    // Created on the first call, and C++ guarantees a single construction even when threads call
    // at the same moment.
    static const std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    return mixer;
}
