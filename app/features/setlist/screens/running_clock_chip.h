#pragma once

#include "core/clock.h"

#include <QAbstractButton>
#include <QPointer>

class ShowClock;

// The show clock of one gig as a pill: play or pause mark and the elapsed time. A tap starts or
// pauses the clock, press and hold resets it with "Undo". Shows 0:00 and ignores input while the
// clock belongs to another gig. Parts "runningClock.chip", "runningClock.time".
class RunningClockChip final : public QAbstractButton
{
    Q_OBJECT
public:
    RunningClockChip(ShowClock& clock, QString gigId, QWidget* parent = nullptr);

    QString timeText() const;
    bool isRunning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mine() const;
    void refresh();
    void tick();
    void reset();

    QPointer<ShowClock> m_clock;
    QString m_gigId;
    OneShotTimer m_timer;
};
