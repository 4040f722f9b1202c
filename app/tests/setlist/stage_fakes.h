#pragma once

// Stand-ins for the scroll view and the frame source of the stage logic.

#include "features/setlist/stage/frame_ticker.h"
#include "features/setlist/stage/scroll_position.h"

#include <QList>

#include <algorithm>

namespace stagetest {

class FakeScrollPosition final : public ScrollPosition
{
public:
    struct Animation {
        double target;
        int ms;
        bool operator==(const Animation&) const = default;
    };

    bool laidOut = true;
    double at = 0;
    double extent = 1000;
    QList<Animation> animations;
    int jumps = 0;

    bool isLaidOut() const override { return laidOut; }
    double offset() const override { return at; }
    double maxExtent() const override { return extent; }
    void jumpTo(double offset) override
    {
        ++jumps;
        move(offset);
    }
    void animateTo(double target, int ms) override { animations.append({target, ms}); }

    // The view moves (a drag, an animation step, a layout).
    void move(double offset)
    {
        at = offset;
        emit changed();
    }
};

class FakeTicker final : public FrameTicker
{
public:
    Callback callback;
    bool running = false;
    int starts = 0;

    void setCallback(Callback c) override { callback = std::move(c); }
    void start() override
    {
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    // One displayed frame, elapsedMicroseconds after the last start.
    void frame(qint64 elapsedMicroseconds)
    {
        if (running && callback)
            callback(elapsedMicroseconds);
    }
};

} // namespace stagetest
