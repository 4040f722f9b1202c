#pragma once

// The low-latency playback engine, the "audio playback" facility: sound sources loaded from WAV
// bytes or files, voices that play them with volume, pan, speed, looping, fades and scheduled
// stops, groups of voices that start together, and streaming voices fed by a decoder. Plain C++
// (no Qt). Control calls may come from any thread; they cross to the mixer in a lock-free queue
// and take effect at the start of the next mixed block.

#include "audio_io/device_id.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

// 0 is never a valid id, handle or group.
using SourceId = std::uint64_t;
using VoiceHandle = std::uint64_t;
using GroupId = std::uint64_t;

class PlaybackError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct PlaybackConfig {
    std::optional<audio_io::DeviceId> device{}; // none: the default output
    int sampleRate = 44'100;
    int bufferFrames = 1'024;
    int channels = 2;
};

// Voices mixed at once unless setMaxActiveVoices says otherwise.
inline constexpr int kDefaultMaxActiveVoices = 32;

// Audio that a streaming voice pulls block by block on the mixer's thread. pull must not lock,
// allocate or log; it answers how many frames (of channels() interleaved floats at the engine's
// rate) it wrote, fewer when it has nothing more right now: the rest of the block is silence.
class StreamFeed
{
public:
    virtual ~StreamFeed() = default;
    virtual int channels() const noexcept = 0; // 1 or 2
    virtual std::size_t pull(float* out, std::size_t frames) noexcept = 0;
};

class PlaybackEngine
{
public:
    virtual ~PlaybackEngine() = default;

    virtual bool isRunning() const = 0;
    // Opens and starts the output; a started engine is left alone. Throws PlaybackError.
    virtual void start(const PlaybackConfig& config) = 0;
    // Over the limit only the loudest voices are heard; the others go on silently.
    virtual void setMaxActiveVoices(int count) = 0;
    // The output's latency as the device reports it; 0 while not running.
    virtual double outputLatencyMs() const = 0;

    // 16-bit mono or stereo PCM at any rate (played at pitch). loadWav keeps its own copy of the
    // bytes; loadWavFile maps the file. Throws PlaybackError for anything else.
    virtual SourceId loadWav(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
    virtual SourceId loadWavFile(const std::string& path) = 0;
    // Stops the source's voices, then frees it. An unknown id is ignored.
    virtual void release(SourceId source) = 0;

    // Throws PlaybackError for an unknown source or when every voice slot is taken.
    virtual VoiceHandle play(SourceId source, float volume = 1.0f, float pan = 0.0f, bool paused = false,
                             bool looping = false) = 0;
    // A voice that plays the feed until stopped; mono feeds take the pan law at centre.
    virtual VoiceHandle playStream(std::shared_ptr<StreamFeed> feed, float volume = 1.0f, bool paused = false) = 0;

    // Calls with a handle that is not valid (finished, stopped, never issued) do nothing.
    virtual bool isValid(VoiceHandle voice) const = 0;
    virtual void stop(VoiceHandle voice) = 0;
    virtual void setPaused(VoiceHandle voice, bool paused) = 0;
    // In frames of the source; a looping voice wraps the frame into the loop.
    virtual void seek(VoiceHandle voice, std::int64_t frame) = 0;
    // Frames of the source played so far (within the loop for a looping voice); frames delivered
    // for a streaming voice. None for a handle that is not valid.
    virtual std::optional<std::int64_t> position(VoiceHandle voice) const = 0;
    virtual void setVolume(VoiceHandle voice, float volume) = 0;
    // -1 left .. 1 right.
    virtual void setPan(VoiceHandle voice, float pan) = 0;
    // 1 is the source's own speed (and pitch); resampled with linear interpolation.
    virtual void setRelativeSpeed(VoiceHandle voice, double speed) = 0;
    // Linear per sample from the volume it has to the target; then the voice keeps playing.
    virtual void fadeVolume(VoiceHandle voice, float target, double seconds) = 0;
    // Ends the voice exactly that many seconds (rounded to frames) after the block it reaches.
    virtual void scheduleStop(VoiceHandle voice, double seconds) = 0;

    virtual GroupId createGroup() = 0;
    virtual void addToGroup(GroupId group, VoiceHandle voice) = 0;
    // Every valid voice of the group starts in the same block.
    virtual void unpauseGroup(GroupId group) = 0;
    virtual void destroyGroup(GroupId group) = 0;
};
