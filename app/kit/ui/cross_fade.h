#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

// Cross-fades a widget from how it looks now to how it will look: take a CrossFade before the
// change, run() it after; the old look is laid over the widget and fades out. Input passes
// through the fading picture. With reduced motion nothing is taken or shown.
class CrossFade
{
public:
    explicit CrossFade(QWidget* target);
    // Whether the old look was taken and will show over the change.
    bool holds() const { return !m_before.isNull(); }
    // ready, when given, keeps the old look whole until it answers true (a change finished in a
    // later turn).
    void run(int durationMs, std::function<bool()> ready = {});

private:
    QPointer<QWidget> m_target;
    QPixmap m_before;
};

// Raises the old look of a fade running on target over target's children again (a child raised
// after the fade began would show through it too early).
void keepCrossFadeOnTop(QWidget* target);

// The widget as grab() paints it, taken where it can be from the frame its window has already
// painted: only the parts hidden there (under widgets stacked above it, clipped by its parents)
// are painted again.
QPixmap shownLook(QWidget* target);

// Makes the memory of target's first fade ahead, on a worker (its window must have a frame): the
// first fade otherwise copies into fresh memory, a page fault for every 4 KB, tens of milliseconds
// on a busy machine. Nothing without motion.
void prepareCrossFades(QWidget* target);
