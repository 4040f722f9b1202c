#pragma once

#include "features/setlist/stage/frame_ticker.h"
#include "features/setlist/stage/scroll_position.h"

#include <QObject>

#include <memory>

// Hands-free scrolling of a lyric sheet at a steady speed (logical pixels per second, always
// within the scroll-speed range). Each frame moves the sheet by the time since the previous
// frame times the speed in effect, so speed changes act at once; reaching the end pauses. A
// user's drag pauses a running scroll and resumes it when the drag ends. Owned by the screen
// that shows the sheet; UI thread only.
class AutoScroller : public QObject
{
    Q_OBJECT
public:
    AutoScroller(std::unique_ptr<ScrollPosition> position, std::unique_ptr<FrameTicker> ticker, double initialSpeed,
                 QObject* parent = nullptr);
    ~AutoScroller() override;

    // The view this scroller drives; the screen attaches its sheet to it.
    ScrollPosition& position() { return *m_position; }

    double speed() const { return m_speed; }
    // Set by a speed chosen by hand (adjustSpeed); auto-fit leaves a pinned speed alone.
    bool pinned() const { return m_pinned; }
    bool isPlaying() const { return m_ticker->isRunning(); }

    void play();
    void pause();
    void toggle();
    // By dy pixels within the sheet: animated over 300 ms while paused, at once while playing.
    void nudge(double dy);
    // Pauses and animates back to the top over 400 ms.
    void toTop();
    // A speed worked out for the song (auto-fit, the stage default); pinned stays as it is.
    void setDerivedSpeed(double speed);
    // The user's plus and minus: changes the speed by delta and pins it.
    void adjustSpeed(double delta);
    void unpin();
    void userDragStarted();
    void userDragEnded();

signals:
    void changed();

private:
    void onTick(qint64 elapsedMicroseconds);

    // Declared first so the ticker goes first.
    std::unique_ptr<ScrollPosition> m_position;
    std::unique_ptr<FrameTicker> m_ticker;
    double m_speed;
    bool m_pinned = false;
    bool m_resumeAfterDrag = false;
    qint64 m_lastTick = 0;
};
