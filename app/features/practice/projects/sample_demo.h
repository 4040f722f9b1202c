#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AudioStorage;
class PerformanceController;
class Preferences;

inline const QString kSampleSeededKey = QStringLiteral("studio.sampleSeeded");
inline const QString kSampleSeededRearmedKey = QStringLiteral("studio.sampleSeededRearmed");

// The sample groove: eight bars at 74 BPM of Am, F, C, G. A bar is 3243 ms (240000 / 74 rounded),
// times eight.
inline constexpr qint64 kSampleBpm = 74;
inline constexpr qint64 kSampleLayerMs = 25944;
inline constexpr double kSampleLayerVolume = 0.85;

enum class SampleStem { drums, bass, keys };

// The layer name of a stem ("Drums · Boom bap", …).
QString sampleStemName(SampleStem stem);

// The WAV bytes of one stem, or none when nothing could be rendered.
using SampleStemRenderer = std::function<QCoro::Task<std::optional<QByteArray>>(SampleStem)>;
// The SoundFont stems of the sample groove.
QCoro::Task<std::optional<QByteArray>> renderSampleStem(SampleStem stem);

// Gives a studio that is empty or holds only the app's own demos the one-time sample groove,
// once the controller has loaded. Never fails: errors go to the debug console, and a run that
// renders nothing leaves no trace, so the next one tries again.
QCoro::Task<> maybeSeedSampleDemo(PerformanceController& controller, AudioStorage& storage, Preferences& preferences,
                                  SampleStemRenderer render = renderSampleStem);
