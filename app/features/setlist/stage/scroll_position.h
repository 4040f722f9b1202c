#pragma once

#include <QObject>

// The scroll view an AutoScroller drives and a ScrollProgressBar follows, seen through what they
// need of it. The Qt form drives a scroll area's vertical bar; tests use a fake.
class ScrollPosition : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A view is attached and its extents are known; nothing else here means anything otherwise.
    virtual bool isLaidOut() const = 0;
    virtual double offset() const = 0;
    virtual double maxExtent() const = 0;
    // Moves at once, stopping a running animation.
    virtual void jumpTo(double offset) = 0;
    // Moves to target over ms milliseconds, easing out cubically.
    virtual void animateTo(double target, int ms) = 0;

signals:
    // The offset or the extents changed.
    void changed();
};

// How far the view has scrolled, 0 … 1; 0 when not laid out or when it cannot scroll.
double scrollFraction(const ScrollPosition& position);

// Whether a progress bar showing drawn should redraw for next: a move of 0.01 or more, or
// reaching or leaving exactly 0.
bool progressNeedsRedraw(double drawn, double next);
