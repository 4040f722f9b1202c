#pragma once

// The playback engine on audio_io: a mixer of up to kVoiceSlots voices into a stereo float
// output. The device's callback (or, without a device, the caller of mix) is the only reader of
// the voices; control calls reach it through a lock-free queue drained at the start of each block.
// The mixing thread never locks, allocates or logs: every voice slot, buffer and queue entry is
// made with the mixer.

#include "platform/playback/playback_engine.h"

#include <cstddef>
#include <memory>

class AudioMixer final : public PlaybackEngine
{
public:
    // Voices that may exist at once (playing, paused or silent over the limit).
    static constexpr int kVoiceSlots = 256;
    // The loudest-voices choice is made per block of at most this many frames.
    static constexpr std::size_t kBlockFrames = 1'024;

    AudioMixer();
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Renders `frames` interleaved stereo frames into `out` (overwriting it). While the engine
    // runs its device thread calls this; otherwise tests and benchmarks call it to run the engine
    // without a device, never both at once.
    void mix(float* out, std::size_t frames) noexcept;
    // The output rate voices are resampled to: 44,100 Hz until start opens a device at another.
    int outputRate() const;

    bool isRunning() const override;
    void start(const PlaybackConfig& config) override;
    void setMaxActiveVoices(int count) override;
    double outputLatencyMs() const override;

    SourceId loadWav(const std::string& name, std::span<const std::uint8_t> bytes) override;
    SourceId loadWavFile(const std::string& path) override;
    void release(SourceId source) override;

    VoiceHandle play(SourceId source, float volume = 1.0f, float pan = 0.0f, bool paused = false,
                     bool looping = false) override;
    VoiceHandle playStream(std::shared_ptr<StreamFeed> feed, float volume = 1.0f, bool paused = false) override;

    bool isValid(VoiceHandle voice) const override;
    void stop(VoiceHandle voice) override;
    void setPaused(VoiceHandle voice, bool paused) override;
    void seek(VoiceHandle voice, std::int64_t frame) override;
    std::optional<std::int64_t> position(VoiceHandle voice) const override;
    void setVolume(VoiceHandle voice, float volume) override;
    void setPan(VoiceHandle voice, float pan) override;
    void setRelativeSpeed(VoiceHandle voice, double speed) override;
    void fadeVolume(VoiceHandle voice, float target, double seconds) override;
    void scheduleStop(VoiceHandle voice, double seconds) override;

    GroupId createGroup() override;
    void addToGroup(GroupId group, VoiceHandle voice) override;
    void unpauseGroup(GroupId group) override;
    void destroyGroup(GroupId group) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The process's one playback engine, made on first use and closed at exit.
std::shared_ptr<AudioMixer> sharedAudioMixer();
