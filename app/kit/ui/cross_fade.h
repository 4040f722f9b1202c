#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// Cross-fades a widget from how it looks now to how it will look: take a CrossFade before the
// change, run() it after; the old look is laid over the widget and fades out. Input passes
// through the fading picture. With reduced motion nothing is taken or shown.
class CrossFade
{
public:
    explicit CrossFade(QWidget* target);
    void run(int durationMs);

private:
    QPointer<QWidget> m_target;
    QPixmap m_before;
};

// The widget as grab() paints it, taken where it can be from the frame its window has already
// painted: only the parts hidden there (under widgets stacked above it, clipped by its parents)
// are painted again.
QPixmap shownLook(QWidget* target);

// Makes the memory of target's first fade ahead, on a worker (its window must have a frame): the
// first fade otherwise copies into fresh memory, a page fault for every 4 KB, tens of milliseconds
// on a busy machine. Nothing without motion.
void prepareCrossFades(QWidget* target);
