/*
 * Turns a metronome configuration into click audio, one device block at a time. Control calls
 * reach it as commands that post puts in a ring; render drains the ring before it lays any frame,
 * so playback state changes between blocks. Clicks sit on an integer frame grid whose fractional
 * part is carried from click to click, and barLine is the point where waiting configurations,
 * tempo ramps, muted bars and the polyrhythm grid take effect. Started clicks become voices that
 * mix adds to the block, and each rendered block ends by publishing a position snapshot.
 */
#include "click_scheduler.h"

#include "mn_config.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace pitchwell {

namespace {

// Stands in for a seed of 0, because xorshift maps 0 to 0 and the draws would never change.
constexpr std::uint32_t kDefaultSeed = 0x9e3779b9u;
constexpr std::int64_t kDefaultRampStep = 4'000'000;
// Scales every voice together with the master gain; overlapping voices can still add up past 1,
// which is why mix clamps the sum.
constexpr float kMixLevel = 0.85f;

// Marks the commands that a full ring must not give up in favour of a settings change.
bool isTransport(std::uint32_t kind)
{
    return kind == ClickScheduler::Start || kind == ClickScheduler::Stop || kind == ClickScheduler::Pause
        || kind == ClickScheduler::Resume;
}

std::uint32_t xorshift(std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

} // namespace

// The zeroed configuration has to pass checkedMnConfig first: a subdivision or pulse group of 0
// would make the interval's denominator 0 in recomputeTiming.
ClickScheduler::ClickScheduler()
{
    m_active = checkedMnConfig(MnConfig{});
    m_samples = synthesiseAllClicks(settledClickFrameRate(m_frameRate));
    recomputeTiming();
}

// Expects one posting thread at a time, since the write counter is loaded and stored without a
// read-modify-write. While the ring has room the command is appended; when it is full, the newest
// waiting command is replaced or the new one is dropped, and the caller is not told which.
void ClickScheduler::post(const Command& command)
{
    for (;;) {
        const std::uint32_t write = m_writeCounter.load(std::memory_order_relaxed);
        const std::uint32_t read = m_readCounter.load(std::memory_order_acquire);
        // The unsigned difference stays right when the counters wrap: write 2 and read 4294967295
        // give 3 waiting commands.
        if (write - read < kRingSlots) {
            const std::uint32_t slot = write % kRingSlots;
            m_slots[slot] = command;
            m_postedKinds[slot] = command.kind;
            // The release stores come after the command is written, so a drain that acquires the
            // pending state sees it whole.
            m_slotStates[slot].store(SlotPending, std::memory_order_release);
            m_writeCounter.store(write + 1, std::memory_order_release);
            return;
        }
        // With the ring full, a tempo, gain or configuration change gives way to a waiting
        // transport command: a SetTempo arriving behind a Stop is dropped and the Stop survives. A
        // transport command replaces whatever is newest.
        const std::uint32_t newest = (write - 1) % kRingSlots;
        if (!isTransport(command.kind) && isTransport(m_postedKinds[newest]))
            return;
        std::uint32_t expected = SlotPending;
        // Claiming the slot keeps drain from copying a half-written command; the claim fails once
        // drain has taken the slot.
        if (m_slotStates[newest].compare_exchange_strong(expected, SlotRewriting, std::memory_order_acquire)) {
            m_slots[newest] = command;
            m_postedKinds[newest] = command.kind;
            m_slotStates[newest].store(SlotPending, std::memory_order_release);
            return;
        }
        // The callback is draining this very slot; it frees the ring within its drain.
        while (m_writeCounter.load(std::memory_order_relaxed) - m_readCounter.load(std::memory_order_acquire)
               >= kRingSlots)
            std::this_thread::yield();
    }
}

// Takes the write counter once, so commands posted during the drain wait for the next block.
void ClickScheduler::drain()
{
    const std::uint32_t write = m_writeCounter.load(std::memory_order_acquire);
    std::uint32_t read = m_readCounter.load(std::memory_order_relaxed);
    while (read != write) {
        const std::uint32_t slot = read % kRingSlots;
        std::uint32_t expected = SlotPending;
        // A slot being replaced right now waits for the next callback, together with those after it.
        if (!m_slotStates[slot].compare_exchange_strong(expected, SlotReading, std::memory_order_acquire))
            break;
        // The command is copied out before the slot is marked consumed, and a consumed slot can no
        // longer be replaced by post.
        const Command command = m_slots[slot];
        m_slotStates[slot].store(SlotConsumed, std::memory_order_release);
        ++read;
        carryOut(command);
    }
    // Slots become free for appending only here, after the whole batch, which is what a waiting
    // post looks for.
    m_readCounter.store(read, std::memory_order_release);
}

void ClickScheduler::carryOut(const Command& command)
{
    const bool sounding = m_state == CountIn || m_state == Running;
    switch (command.kind) {
    case Start:
        apply(checkedMnConfig(command.config), true);
        break;
    case Stop:
        if (sounding) {
            // A sounding metronome is only marked here; render fades one block and then enters
            // Stopped.
            m_stopping = true;
        } else {
            voicesOff();
            m_state = Stopped;
        }
        break;
    case Pause:
        if (sounding) {
            // Grid position, bar and remainder are kept for Resume, while ringing voices are cut
            // for good.
            m_state = Paused;
            voicesOff();
        }
        break;
    case Resume:
        if (m_state == Paused)
            m_state = m_bar < 0 ? CountIn : Running;
        break;
    case SetTempo:
        // Takes effect at once instead of at the bar line, but the next click is already placed,
        // so the new interval counts from there. The ramp is switched off because the next bar
        // line would otherwise overwrite this tempo.
        m_tempo = clampedTempoMicroBpm(command.tempoMicroBpm);
        m_active.tempoMicroBpm = m_tempo;
        m_active.rampMode = 0;
        recomputeTiming();
        break;
    case SetMasterGain:
        // Holds until the next apply, which takes the master gain from its configuration again.
        m_masterGain = static_cast<float>(checkedGain(command.gain));
        break;
    case Configure:
        // Unless stopped, the configuration waits for a bar line so that a bar is not changed
        // midway; a later one arriving before then replaces it.
        if (m_state != Stopped) {
            m_pending = checkedMnConfig(command.config);
            m_pendingSet = true;
        } else {
            m_active = checkedMnConfig(command.config);
            m_tempo = m_active.tempoMicroBpm;
            recomputeTiming();
        }
        break;
    default:
        break;
    }
}

// Keeps the click interval as a fraction of frames, both halves scaled by 1000 so that swing fits
// in as whole thousandths. At 48,000 Hz, 120 BPM, subdivision 2 and factors of 1, the straight
// interval is 2.88e12 / 2.4e8 = 12,000 frames. Swing 0.667 turns each pair into 16,008 and 7,992,
// which still add up to 24,000, so the beat keeps its length.
void ClickScheduler::recomputeTiming()
{
    const std::int64_t rate = std::llround(m_frameRate);
    const std::int64_t multiplier = m_active.intervalMultiplier;
    m_straightNumerator = rate * multiplier * 60000 * 1000;
    m_denominator = std::max<std::int64_t>(1, m_tempo / 1000) * m_active.pulseGroup * m_active.subdivision * 1000;
    std::int64_t swing = std::llround(m_active.swing * 1000);
    // An odd subdivision cannot be split into long-short pairs, so it stays straight.
    if (swing <= 500 || m_active.subdivision % 2 == 1) {
        m_longNumerator = m_straightNumerator;
        m_shortNumerator = m_straightNumerator;
    } else {
        swing = std::min<std::int64_t>(swing, 750);
        m_longNumerator = 2 * swing * rate * multiplier * 60000;
        m_shortNumerator = 2 * (1000 - swing) * rate * multiplier * 60000;
    }
    // Render carries at most one frame per click, which needs the remainder to stay below the
    // denominator.
    if (m_remainder >= m_denominator)
        m_remainder = 0;
    m_intervalLength = std::max<std::int64_t>(1, m_straightNumerator / m_denominator);
}

// With restart it begins a new run from frame 0; without it, from barLine, the new settings take
// over while position, bar count and random state go on.
void ClickScheduler::apply(const MnConfig& config, bool restart)
{
    m_active = config;
    // A configuration with a ramp keeps the tempo reached so far when it is applied mid-run.
    if (restart || (config.tempoMicroBpm != m_tempo && config.rampMode == 0))
        m_tempo = config.tempoMicroBpm;
    m_masterGain = static_cast<float>(config.masterGain);
    recomputeTiming();
    const std::int64_t oneMillisecond = static_cast<std::int64_t>(m_frameRate) / 1000;
    // Thins the subdivision until straight pulses are at least a millisecond apart, with new
    // timing at every step because the denominator contains the subdivision.
    while (m_active.subdivision > 1 && m_straightNumerator / m_denominator < oneMillisecond) {
        --m_active.subdivision;
        recomputeTiming();
    }
    if (!restart)
        return;

    ++m_startCount;
    m_framePosition = 0;
    m_nextClickFrame = 0;
    // Count-in bars are negative: two of them run as -2 and -1, and bar 0 is the first real one.
    m_bar = -m_active.countInBars;
    m_clickBar = m_bar;
    m_beat = m_pulse = m_clickBeat = m_clickPulse = 0;
    m_random = m_active.randomSeed != 0 ? m_active.randomSeed : kDefaultSeed;
    m_lastClickFrame = 0;
    m_rampStartTempo = m_tempo;
    m_remainder = 0;
    m_randomMuted = m_gapMuted = m_stopping = false;
    m_nextPolyFrame = m_polyRemainder = 0;
    m_polyMade = 0;
    // A configuration still waiting from before the start would otherwise replace this one at bar
    // 0.
    m_pendingSet = false;
    voicesOff();
    m_state = m_active.countInBars > 0 ? CountIn : Running;
    barLine();
}

// Runs before the first click of the bar in m_bar, with m_nextClickFrame already on that click.
// The waiting configuration goes first because the gap, ramp and polyrhythm steps read m_active.
void ClickScheduler::barLine()
{
    if (m_state == CountIn && m_bar >= 0)
        m_state = Running;
    if (m_pendingSet && m_bar >= 0) {
        m_pendingSet = false;
        apply(m_pending, false);
    }
    const std::int64_t play = m_active.gapPlayBars;
    const std::int64_t mute = m_active.gapMuteBars;
    // With 3 bars played and 1 muted, bars 0 to 2 sound, bar 3 is silent and bar 4 sounds again.
    m_gapMuted = play > 0 && mute > 0 && m_bar >= 0 && m_bar % (play + mute) >= play;

    if (m_bar > 0 && m_active.rampMode == 1) {
        const std::int64_t target = m_active.rampTargetMicroBpm;
        if (m_bar % m_active.rampEveryBars == 0 && m_tempo != target) {
            const std::int64_t step = m_active.rampStepMicroBpm != 0 ? m_active.rampStepMicroBpm : kDefaultRampStep;
            // The last step is cut to land on the target: from 100 to 110 BPM in steps of 4, the
            // tempo goes 104, 108, 110.
            m_tempo = m_tempo < target ? std::min(m_tempo + step, target) : std::max(m_tempo - step, target);
            recomputeTiming();
        }
    } else if (m_bar > 0 && m_active.rampMode == 2) {
        const std::int64_t target = m_active.rampTargetMicroBpm;
        const std::int64_t every = m_active.rampEveryBars;
        // Computed from the starting tempo, so rounding does not pile up: from 100 to 140 BPM over
        // 8 bars, bar 2 has 110.
        m_tempo = m_bar >= every ? target : m_rampStartTempo + (target - m_rampStartTempo) * m_bar / every;
        recomputeTiming();
    }

    if (m_active.polyCount > 0) {
        // The spacing is the bar length over polyCount. Four beats at 120 BPM and 48,000 Hz make
        // 96,000 frames, so a count of 3 gives 32,000.
        m_polyNumerator = (m_straightNumerator / 1000) * m_active.subdivision * m_active.beatsPerBar;
        m_polyDenominator = std::max<std::int64_t>(1, (m_denominator / 1000) * m_active.polyCount);
        m_nextPolyFrame = m_nextClickFrame;
        m_polyRemainder = 0;
        m_polyMade = 0;
    }
}

void ClickScheduler::render(float* out, int frames, int channels)
{
    if (out == nullptr || frames <= 0 || channels <= 0)
        return;
    // Mix adds to the buffer, and a stopped or paused block leaves it as it is, so it must start
    // at zero.
    std::fill(out, out + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 0.0f);
    drain();

    // The stopping block starts no new clicks; the ringing voices fall linearly from full level to
    // 1/frames at the last frame.
    if ((m_state == CountIn || m_state == Running) && m_stopping) {
        mix(out, frames, channels);
        for (int i = 0; i < frames; ++i) {
            const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(frames);
            for (int c = 0; c < channels; ++c)
                out[static_cast<std::size_t>(i) * channels + c] *= fade;
        }
        voicesOff();
        m_stopping = false;
        m_state = Stopped;
    } else if (m_state == CountIn || m_state == Running) {
        const std::int64_t begin = m_framePosition;
        const std::int64_t end = begin + frames;
        while (m_nextClickFrame < end) {
            while (m_active.polyCount > 0 && m_nextPolyFrame <= m_nextClickFrame && m_polyMade < m_active.polyCount) {
                if (m_nextPolyFrame >= begin)
                    startPolyClick(m_nextPolyFrame - begin);
                advancePoly();
            }
            startMainClick(m_nextClickFrame - begin);
            m_lastClickFrame = m_nextClickFrame;
            // The counters below move on to the next click, so the position of the one just
            // started is kept for publish.
            m_clickBar = m_bar;
            m_clickBeat = m_beat;
            m_clickPulse = m_pulse;

            const std::int64_t numerator = m_active.subdivision % 2 == 1 ? m_straightNumerator
                : m_pulse % 2 == 0                                      ? m_longNumerator
                                                                        : m_shortNumerator;
            // The fraction is carried instead of rounded away: 20,353.85 frames (130 BPM at 44,100
            // Hz) gives 20,353 first and 20,354 next.
            m_nextClickFrame += numerator / m_denominator;
            m_remainder += numerator % m_denominator;
            if (m_remainder >= m_denominator) {
                ++m_nextClickFrame;
                m_remainder -= m_denominator;
            }
            m_intervalLength = std::max<std::int64_t>(1, m_nextClickFrame - m_lastClickFrame);

            if (++m_pulse >= m_active.subdivision) {
                m_pulse = 0;
                if (++m_beat >= m_active.beatsPerBar) {
                    m_beat = 0;
                    ++m_bar;
                    barLine();
                }
            }
        }
        while (m_active.polyCount > 0 && m_nextPolyFrame < end && m_polyMade < m_active.polyCount) {
            startPolyClick(m_nextPolyFrame - begin);
            advancePoly();
        }
        mix(out, frames, channels);
        m_framePosition = end;
    }
    publish();
}

// Uses the same carry as the main grid. It must follow startPolyClick, which reads m_polyMade to
// recognise the bar's first click.
void ClickScheduler::advancePoly()
{
    m_nextPolyFrame += m_polyNumerator / m_polyDenominator;
    m_polyRemainder += m_polyNumerator % m_polyDenominator;
    if (m_polyRemainder >= m_polyDenominator) {
        ++m_nextPolyFrame;
        m_polyRemainder -= m_polyDenominator;
    }
    ++m_polyMade;
}

// Each sound has two samples, the plain one at 2 * sound and the accented one after it. The
// count-in plays only the first pulse of a beat, accented, whatever the beat levels say.
void ClickScheduler::startMainClick(std::int64_t offset)
{
    const int sound = m_active.soundIndex;
    if (m_state == CountIn || m_bar < 0) {
        if (m_pulse == 0)
            startVoice(offset, 2 * sound + 1, static_cast<float>(m_active.accentGain), false);
        return;
    }
    if (m_gapMuted)
        return;
    const int level = m_active.beatLevels[m_beat % 32];
    if (level == 0)
        return;
    if (m_pulse != 0) {
        // Pulses inside a beat share the fate of its first pulse, so a randomly muted beat is
        // silent throughout.
        if (m_randomMuted || m_active.softGain <= 0.004)
            return;
        startVoice(offset, 2 * sound, static_cast<float>(m_active.softGain), false);
        return;
    }
    if (m_active.randomMuteProbability > 0) {
        m_random = xorshift(m_random);
        // The draw is scaled to below 1, so a probability of 1 mutes every beat that draws. Silent
        // beats and gap bars return earlier and use up no draw.
        if (m_active.randomMuteProbability > static_cast<double>(m_random) / 4294967296.0) {
            m_randomMuted = true;
            return;
        }
    }
    m_randomMuted = false;
    switch (level) {
    case 1:
        startVoice(offset, 2 * sound, static_cast<float>(m_active.softGain), false);
        break;
    case 2:
        startVoice(offset, 2 * sound, static_cast<float>(m_active.beatGain), false);
        break;
    case 3:
        startVoice(offset, 2 * sound + 1, static_cast<float>(0.7 * m_active.accentGain), false);
        break;
    default:
        startVoice(offset, 2 * sound + 1, static_cast<float>(m_active.accentGain), false);
        break;
    }
}

void ClickScheduler::startPolyClick(std::int64_t offset)
{
    if (m_bar < 0 || m_gapMuted)
        return;
    const int index = 2 * m_active.polySound + (m_polyMade == 0 ? 1 : 0);
    startVoice(offset, index, static_cast<float>(m_active.polyGain), true);
}

// Takes a free voice, or else the one furthest into its sample. Voices that have not yet begun to
// sound are never replaced; if all are like that, the click is dropped and the observer hears
// nothing of it.
void ClickScheduler::startVoice(std::int64_t offset, int sampleIndex, float gain, bool poly)
{
    const std::vector<float>& sample = m_samples[static_cast<std::size_t>(sampleIndex)];
    if (sample.empty() || gain <= 0.0001f)
        return;
    Voice* chosen = nullptr;
    for (Voice& voice : m_voices) {
        if (!voice.active) {
            chosen = &voice;
            break;
        }
    }
    if (chosen == nullptr) {
        for (Voice& voice : m_voices)
            if (voice.position > 0 && (chosen == nullptr || voice.position > chosen->position))
                chosen = &voice;
        if (chosen == nullptr)
            return;
    }
    *chosen = Voice{sample.data(), static_cast<std::int32_t>(sample.size()), static_cast<std::int32_t>(-offset), gain,
                    true};
    if (m_observer != nullptr)
        m_observer->onClick(ClickEvent{m_framePosition + offset, m_bar, m_beat, m_pulse, poly, sampleIndex, gain});
}

// A voice's position is negative until its onset: a click at frame 100 starts at -100, so a
// 480-frame block skips 100 frames, plays 380 samples and leaves the position at 380.
void ClickScheduler::mix(float* out, int frames, int channels)
{
    const float level = m_masterGain * kMixLevel;
    bool mixed = false;
    for (Voice& voice : m_voices) {
        if (!voice.active)
            continue;
        mixed = true;
        const float gain = voice.gain * level;
        // Frames before the click's onset are skipped; the voice ends with its sample.
        const std::int64_t first = std::max<std::int64_t>(0, -static_cast<std::int64_t>(voice.position));
        const std::int64_t last = std::min<std::int64_t>(frames, static_cast<std::int64_t>(voice.length) - voice.position);
        // The channel count is fixed for the callback: one loop per common count, so none of them
        // loops over channels inside the sample loop and each vectorises.
        const float* sample = voice.sample + (voice.position + first);
        const std::int64_t n = last - first;
        float* at = out + static_cast<std::size_t>(first) * static_cast<std::size_t>(channels);
        if (channels == 2) {
            for (std::int64_t i = 0; i < n; ++i) {
                const float value = sample[i] * gain;
                at[2 * i] += value;
                at[2 * i + 1] += value;
            }
        } else if (channels == 1) {
            for (std::int64_t i = 0; i < n; ++i)
                at[i] += sample[i] * gain;
        } else {
            for (std::int64_t i = 0; i < n; ++i) {
                const float value = sample[i] * gain;
                float* frame = at + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
                for (int c = 0; c < channels; ++c)
                    frame[c] += value;
            }
        }
        voice.position += frames;
        if (voice.position >= voice.length)
            voice.active = false;
    }
    if (!mixed)
        return; // silence needs no clipping
    // Clamped only after all voices are added, since clipping in between would change the sum.
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void ClickScheduler::voicesOff()
{
    for (Voice& voice : m_voices)
        voice.active = false;
}

void ClickScheduler::silenceVoices()
{
    voicesOff();
}

// Voices point into the old samples, so they are switched off before the vectors are replaced.
// This bypasses the command ring and must not overlap a render call.
void ClickScheduler::rebuildSamples(double deviceRate)
{
    voicesOff();
    const int rate = settledClickFrameRate(deviceRate);
    m_frameRate = rate;
    m_samples = synthesiseAllClicks(rate);
    recomputeTiming();
}

// Phase comes from the last click started plus the share of its interval already played: pulse 1
// of 4, halfway to the next, gives (1 + 0.5) / 4 = 0.375. The clamps hold it in range when the
// interval has changed since that click.
void ClickScheduler::publish()
{
    ++m_publications;
    const double interval = static_cast<double>(m_intervalLength);
    const double elapsed = std::clamp(static_cast<double>(m_framePosition - m_lastClickFrame) / interval, 0.0, 1.0);
    const double phase = std::clamp((m_clickPulse + elapsed) / std::max(1, m_active.subdivision), 0.0, 1.0);
    const double barPhase = std::clamp((m_clickBeat + phase) / std::max(1, m_active.beatsPerBar), 0.0, 1.0);
    MnSnapshot snapshot{};
    snapshot.sequence = m_publications;
    snapshot.startCount = m_startCount;
    snapshot.framePosition = m_framePosition;
    snapshot.bar = m_clickBar;
    snapshot.beatInBar = m_clickBeat;
    snapshot.pulseInBeat = m_clickPulse;
    snapshot.phase = phase;
    snapshot.barPhase = barPhase;
    snapshot.tempoMicroBpm = m_tempo;
    snapshot.signal = m_state;
    snapshot.muted = m_gapMuted ? 1 : 0;
    snapshot.sampleRate = static_cast<std::int32_t>(std::llround(m_frameRate));
    snapshot.reserved = 0;
    m_snapshot.publish(snapshot);
}

} // namespace pitchwell
