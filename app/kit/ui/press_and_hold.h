#pragma once

#include "core/clock.h"

#include <QObject>

#include <functional>

class QWidget;

// Long press for any widget: a left button held for 500 ms on the Clock runs onHold and swallows
// the release, so the click that would follow does not happen; a shorter press passes through
// untouched. Lives as a child of the widget.
class PressAndHold final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kHoldMs = 500;

    PressAndHold(QWidget* target, std::function<void()> onHold);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    std::function<void()> m_onHold;
    OneShotTimer m_timer;
    bool m_held = false;
};
