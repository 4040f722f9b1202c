#pragma once

// Shared by the demo mixer's two source files (the mixer and its stem voices); not for its users.

#include "features/practice/mixer/demo_mixer.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace demomixer {

inline constexpr int kStemRate = 44'100;

inline double clampedVolume(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
inline double clampedPan(double p) { return std::isfinite(p) ? std::clamp(p, -1.0, 1.0) : 0.0; }

inline qint64 framesToUs(std::int64_t frames) { return frames * 1'000'000 / kStemRate; }
inline std::int64_t usToFrames(qint64 us) { return us * kStemRate / 1'000'000; }

// The path as the Qt-free jobs and the engine open it.
inline std::string fileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace demomixer

// Held by every running operation: a disposed mixer is deleted only when the last one ends, so no
// continuation finds it freed.
class DemoMixer::Busy
{
public:
    explicit Busy(DemoMixer* mixer) : m_mixer(mixer) { ++m_mixer->m_busy; }
    ~Busy() { m_mixer->forgetBusy(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    DemoMixer* m_mixer;
};
