#pragma once

// Ready grooves for the Loop Lab: nine fixed vibes, a random one, and chord progressions given as
// steps above a key.

#include "features/practice/dsp/drum_patterns.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <random>
#include <utility>

struct LoopLabState;

// Semitones above the key, and whether the chord is minor.
using ChordStep = std::pair<int, bool>;

struct LoopVibe {
    QString emoji;
    QString name;
    int bpm = 90;
    QStringList bars; // four drum-bar preset names
    double swing = 0.0;
    int kit = 0;
    BassStyle bassStyle = BassStyle::rootFifth;
    int bassProg = 33;
    int padProg = 89;
    int key = 0;
    QList<ChordStep> chords;
};

struct LoopProgression {
    QString name;
    QList<ChordStep> steps;
};

const QList<LoopVibe>& loopVibes();
// The "Progression" menu of the Loop Lab.
const QList<LoopProgression>& loopProgressions();

// The chord text of the steps in a key, sharp names, joined by single spaces.
QString resolveProgression(const QList<ChordStep>& steps, int key);
// Replaces the groove with the vibe (one "Loop" section, no custom bass line, all layers on).
void applyVibe(LoopLabState& state, const LoopVibe& vibe);
// A random vibe named "Surprise"; the draws come from random in a fixed order.
LoopVibe surpriseVibe(std::mt19937& random);
