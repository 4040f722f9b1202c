#pragma once

#include "core/clock.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class IconLabel;
class ShowClock;
class TextLabel;

// The stage's set clock pill: a timer mark and the show clock's elapsed time ("12:34", with a
// target "47:10 / 45m"), bold, on the surface colour at 72 %. Past the target
// the mark and text turn amber (F59E0B on a dark theme, 92400E on a light one) and the pill gets an
// amber border at 70 %. Shows nothing while no gig is attached. Redraws every second (on the
// process clock) and at every show-clock change.
class SetClock : public QWidget
{
    Q_OBJECT
public:
    SetClock(ShowClock& clock, std::optional<qint64> targetMinutes, QWidget* parent = nullptr);

    bool isOverTime() const { return m_overTime; }
    QColor amber() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void tick();

    QPointer<ShowClock> m_clock;
    std::optional<qint64> m_target;
    IconLabel* m_icon;
    TextLabel* m_text;
    OneShotTimer m_timer;
    bool m_shown = false;
    bool m_overTime = false;
};
