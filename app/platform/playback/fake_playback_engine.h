#pragma once

// A playback engine for tests of its users: it records what it is asked, keeps handles valid until
// stopped or finished by the test, and fails where the test scripts it to. Nothing is heard and no
// time passes: fades and scheduled stops are only recorded.

#include "platform/playback/playback_engine.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class FakePlaybackEngine final : public PlaybackEngine
{
public:
    struct Load {
        SourceId id = 0;
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    struct Voice {
        VoiceHandle handle = 0;
        SourceId source = 0;
        float volume = 1.0f;
        float pan = 0.0f;
        bool paused = false;
        bool looping = false;
        std::optional<double> speed{};      // set by setRelativeSpeed
        std::optional<float> fadeTarget{};  // set by fadeVolume, with fadeSeconds
        double fadeSeconds = 0.0;
        std::optional<double> stopAfter{};  // set by scheduleStop
        bool stopped = false;
    };

    // Scripting: each set error is thrown (as PlaybackError) by every later call of that kind.
    void failStart(std::optional<std::string> error) { m_startError = std::move(error); }
    // Loads of names that begin with `prefix` (all names by default) fail.
    void failLoads(std::optional<std::string> error, std::string prefix = {})
    {
        m_loadError = std::move(error);
        m_loadErrorPrefix = std::move(prefix);
    }
    void failMaxVoices(std::optional<std::string> error) { m_maxVoicesError = std::move(error); }
    void failSpeed(std::optional<std::string> error) { m_speedError = std::move(error); }
    void failRelease(std::optional<std::string> error) { m_releaseError = std::move(error); }
    // The voice ends as if its sound had finished.
    void finish(VoiceHandle voice);

    int startCalls() const { return m_startCalls; }
    int maxActiveVoices() const { return m_maxActiveVoices; }
    const std::vector<Load>& loads() const { return m_loads; }
    const std::vector<Voice>& voices() const { return m_voices; }
    const std::vector<SourceId>& released() const { return m_released; }
    // The name a source was loaded under ("" for an unknown id).
    std::string nameOf(SourceId source) const;

    bool isRunning() const override { return m_running; }
    void start(const PlaybackConfig& config) override;
    void setMaxActiveVoices(int count) override;
    double outputLatencyMs() const override { return m_running ? 46.4 : 0.0; }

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
    Voice* find(VoiceHandle voice);
    SourceId addLoad(const std::string& name, std::vector<std::uint8_t> bytes);

    bool m_running = false;
    int m_startCalls = 0;
    int m_maxActiveVoices = kDefaultMaxActiveVoices;
    std::optional<std::string> m_startError, m_loadError, m_maxVoicesError, m_speedError, m_releaseError;
    std::string m_loadErrorPrefix;
    std::vector<Load> m_loads;
    std::vector<SourceId> m_released;
    std::vector<Voice> m_voices;
    std::map<VoiceHandle, std::int64_t> m_positions;
    std::map<GroupId, std::vector<VoiceHandle>> m_groups;
    SourceId m_nextSource = 1;
    VoiceHandle m_nextHandle = 1;
    GroupId m_nextGroup = 1;
};
