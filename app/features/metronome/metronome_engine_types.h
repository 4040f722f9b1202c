#pragma once
// The values that cross the metronome engine interface.

#include <QList>
#include <QMetaType>
#include <QString>

enum class MetronomeRamp { off, ladder };

enum class MetronomeSignal { stopped, countIn, running, paused, error };

// 1 count-in, 2 running, 3 paused, 4 error; anything else stopped.
MetronomeSignal metronomeSignalFromCode(int code);

struct MetronomeEngineConfig {
    double bpm = 100.0;
    int beatsPerBar = 4;
    int subdivision = 1;
    int pulseGroup = 1;
    int intervalMultiplier = 1;
    double swing = 0.5;
    double masterGain = 0.9;
    double accentGain = 0.9;
    double beatGain = 0.8;
    double softGain = 0.55;
    int soundIndex = 0;
    int countInBars = 0;
    int gapPlayBars = 0;
    int gapMuteBars = 0;
    double randomMuteProbability = 0.0;
    int randomSeed = 0;
    int polyCount = 0;
    int polySound = 5;
    double polyGain = 0.8;
    MetronomeRamp ramp = MetronomeRamp::off;
    double rampTargetBpm = 160.0;
    double rampStepBpm = 4.0;
    int rampEveryBars = 4;
    // Native scale: 0 silent, 1 soft, 2 normal, 3 strong accent, 4 full accent. Missing entries:
    // 4 for the first beat, 2 for the others.
    QList<int> beatLevels;

    bool operator==(const MetronomeEngineConfig&) const = default;
};

struct MetronomeSnapshotData {
    int bar = 0; // negative during the count-in
    int beat = 0;
    double phase = 0;
    double bpm = 0;
    MetronomeSignal signal = MetronomeSignal::stopped;
    bool muted = false;

    bool operator==(const MetronomeSnapshotData&) const = default;
};

struct AudioOutputDevice {
    QString id;
    QString name;
    bool isDefault = false;

    bool operator==(const AudioOutputDevice&) const = default;
};

// Which controls the screen offers; a false flag hides its control.
struct MetronomeCapabilities {
    bool supportsCompoundMeters = false;
    bool supportsFineTempo = false;
    bool reservedThird = false; // read by nothing
    bool supportsSwing = false;
    bool supportsCountIn = false;
    bool supportsPoly = false;
    bool supportsRandomMute = false;
    bool supportsOutputDevice = false;
    bool reservedNinth = false; // read by nothing

    bool operator==(const MetronomeCapabilities&) const = default;
};

Q_DECLARE_METATYPE(MetronomeSnapshotData)
