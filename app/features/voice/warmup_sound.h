/*
 * Declares the page's sound calls as an abstract QObject: setup, preloading and disposal are
 * coroutines to await, while the playing and stopping calls return nothing, so callers get no
 * result from them.
 */
#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <set>
#include <vector>

// The sounds the warm-up page plays; VoiceWarmupEngine is the real one.
class WarmupSound : public QObject
{
public:
    using QObject::QObject;
    ~WarmupSound() override = default;

    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> preloadNotes(std::set<int> notes) = 0;
    virtual void playNote(int midi) = 0;
    virtual void playChord(const std::vector<int>& notes, double volume) = 0;
    virtual void click() = 0;
    virtual void stopNote() = 0;
    virtual void stopAll() = 0;
    virtual QCoro::Task<> dispose() = 0;
};
