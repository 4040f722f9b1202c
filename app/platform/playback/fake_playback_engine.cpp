/*
 * Keeps plain lists of loads, voices and released ids and answers queries from them. Loads get
 * rising ids, which play checks against the loads and releases before it appends a voice. Control
 * calls reach that voice by handle through find, which passes over stopped voices, so a call on an
 * ended or unknown handle changes no voice. Scripted errors are thrown before a call records its
 * effect, except that a failed start is still counted. Nothing is locked, so calls must not
 * overlap between threads.
 */
#include "platform/playback/fake_playback_engine.h"

#include <algorithm>
#include <fstream>
#include <iterator>

void FakePlaybackEngine::finish(VoiceHandle voice)
{
    if (Voice* v = find(voice))
        v->stopped = true;
}

std::string FakePlaybackEngine::nameOf(SourceId source) const
{
    for (const Load& l : m_loads)
        if (l.id == source)
            return l.name;
    return {};
}

void FakePlaybackEngine::start(const PlaybackConfig&)
{
    // Counted before the scripted error, so one failed and one good start make 2.
    ++m_startCalls;
    if (m_startError)
        throw PlaybackError(*m_startError);
    m_running = true;
}

void FakePlaybackEngine::setMaxActiveVoices(int count)
{
    if (m_maxVoicesError)
        throw PlaybackError(*m_maxVoicesError);
    m_maxActiveVoices = count;
}

SourceId FakePlaybackEngine::addLoad(const std::string& name, std::vector<std::uint8_t> bytes)
{
    if (m_loadError && name.starts_with(m_loadErrorPrefix))
        throw PlaybackError(*m_loadError);
    // Taken after the scripted error, so a failed load uses up no id and leaves no entry.
    const SourceId id = m_nextSource++;
    m_loads.push_back({id, name, std::move(bytes)});
    return id;
}

SourceId FakePlaybackEngine::loadWav(const std::string& name, std::span<const std::uint8_t> bytes)
{
    return addLoad(name, {bytes.begin(), bytes.end()});
}

SourceId FakePlaybackEngine::loadWavFile(const std::string& path)
{
    // The path also serves as the name, so a scripted prefix is matched against it, but only once
    // the file has opened.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PlaybackError("cannot open " + path);
    return addLoad(path, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

void FakePlaybackEngine::release(SourceId source)
{
    if (m_releaseError)
        throw PlaybackError(*m_releaseError);
    for (Voice& v : m_voices)
        if (v.source == source)
            v.stopped = true;
    // The load itself stays listed: nameOf still finds it, while play refuses the id.
    m_released.push_back(source);
}

VoiceHandle FakePlaybackEngine::play(SourceId source, float volume, float pan, bool paused, bool looping)
{
    const bool known = std::any_of(m_loads.begin(), m_loads.end(), [source](const Load& l) { return l.id == source; });
    if (!known || std::find(m_released.begin(), m_released.end(), source) != m_released.end())
        throw PlaybackError("no such sound source: " + std::to_string(source));
    m_voices.push_back({.handle = m_nextHandle++, .source = source, .volume = volume, .pan = pan, .paused = paused,
                        .looping = looping});
    return m_voices.back().handle;
}

VoiceHandle FakePlaybackEngine::playStream(std::shared_ptr<StreamFeed>, float volume, bool paused)
{
    // The feed is never read. The source stays 0, which no load gets because ids start at 1, so
    // releasing a loaded source leaves streams alone.
    m_voices.push_back({.handle = m_nextHandle++, .volume = volume, .paused = paused});
    return m_voices.back().handle;
}

// The pointer lasts only until the next play or playStream, whose push_back may move the voices.
FakePlaybackEngine::Voice* FakePlaybackEngine::find(VoiceHandle voice)
{
    for (Voice& v : m_voices)
        if (v.handle == voice && !v.stopped)
            return &v;
    return nullptr;
}

bool FakePlaybackEngine::isValid(VoiceHandle voice) const
{
    return std::any_of(m_voices.begin(), m_voices.end(), [voice](const Voice& v) { return v.handle == voice && !v.stopped; });
}

void FakePlaybackEngine::stop(VoiceHandle voice) { finish(voice); }

void FakePlaybackEngine::setPaused(VoiceHandle voice, bool paused)
{
    if (Voice* v = find(voice))
        v->paused = paused;
}

void FakePlaybackEngine::seek(VoiceHandle voice, std::int64_t frame)
{
    if (find(voice))
        m_positions[voice] = frame;
}

std::optional<std::int64_t> FakePlaybackEngine::position(VoiceHandle voice) const
{
    if (!isValid(voice))
        return std::nullopt;
    // Only seek moves the position: a voice never sought reports 0, and one sought to 500 reports
    // 500 until it ends.
    const auto it = m_positions.find(voice);
    return it == m_positions.end() ? 0 : it->second;
}

void FakePlaybackEngine::setVolume(VoiceHandle voice, float volume)
{
    if (Voice* v = find(voice))
        v->volume = volume;
}

void FakePlaybackEngine::setPan(VoiceHandle voice, float pan)
{
    if (Voice* v = find(voice))
        v->pan = pan;
}

void FakePlaybackEngine::setRelativeSpeed(VoiceHandle voice, double speed)
{
    // Thrown even for an ended handle, since this check comes before the lookup.
    if (m_speedError)
        throw PlaybackError(*m_speedError);
    if (Voice* v = find(voice))
        v->speed = speed;
}

void FakePlaybackEngine::fadeVolume(VoiceHandle voice, float target, double seconds)
{
    if (Voice* v = find(voice)) {
        v->fadeTarget = target;
        v->fadeSeconds = seconds;
    }
}

void FakePlaybackEngine::scheduleStop(VoiceHandle voice, double seconds)
{
    if (Voice* v = find(voice))
        v->stopAfter = seconds;
}

GroupId FakePlaybackEngine::createGroup()
{
    // Indexing creates the empty group, which addToGroup must find before it stores a handle.
    m_groups[m_nextGroup];
    return m_nextGroup++;
}

void FakePlaybackEngine::addToGroup(GroupId group, VoiceHandle voice)
{
    if (auto it = m_groups.find(group); it != m_groups.end())
        it->second.push_back(voice);
}

void FakePlaybackEngine::unpauseGroup(GroupId group)
{
    if (auto it = m_groups.find(group); it != m_groups.end())
        for (VoiceHandle h : it->second)
            setPaused(h, false);
}

// Only the grouping goes; its voices keep their state.
void FakePlaybackEngine::destroyGroup(GroupId group) { m_groups.erase(group); }
