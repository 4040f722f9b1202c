/*
 * Presents the timeline's playhead to assistive technology as a slider whose value is the position
 * in milliseconds. A factory creates the interface for TimelineLanes widgets once install() has
 * run. The object keeps no position of its own: reads and changes go through the lanes to their
 * timeline.
 */
#include "features/practice/screens/studio/playhead_accessible.h"

#include "features/practice/screens/studio/timeline_geometry.h"
#include "features/practice/screens/studio/timeline_lanes.h"
#include "features/practice/screens/studio/track_timeline.h"

#include <algorithm>

namespace {

constexpr qint64 kStepMs = 1000;

QAccessibleInterface* playheadFactory(const QString& className, QObject* object)
{
    // A null result for other classes lets Qt go on to its remaining factories.
    if (className == QLatin1String("TimelineLanes"))
        if (auto* lanes = qobject_cast<TimelineLanes*>(object))
            return new PlayheadAccessible(lanes);
    return nullptr;
}

} // namespace

PlayheadAccessible::PlayheadAccessible(TimelineLanes* lanes)
    : QAccessibleWidget(lanes, QAccessible::Slider, QStringLiteral("Playhead"))
{
}

void PlayheadAccessible::install()
{
    // A static local is initialised once, so repeated calls don't register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(playheadFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TimelineLanes* PlayheadAccessible::lanes() const
{
    // The cast holds because the constructor accepts nothing but TimelineLanes.
    return static_cast<TimelineLanes*>(widget());
}

void* PlayheadAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Without this answer Qt would not find the value methods, as the base class doesn't know of
    // them.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString PlayheadAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return timelineTime(lanes()->timeline().positionMs());
    return QAccessibleWidget::text(kind);
}

QVariant PlayheadAccessible::currentValue() const
{
    return lanes()->timeline().positionMs();
}

void PlayheadAccessible::setCurrentValue(const QVariant& value)
{
    lanes()->timeline().seekTo(value.toLongLong());
}

QVariant PlayheadAccessible::maximumValue() const
{
    return lanes()->timeline().geometry().totalMs;
}

QVariant PlayheadAccessible::minimumValue() const
{
    return qint64(0);
}

QVariant PlayheadAccessible::minimumStepSize() const
{
    return kStepMs;
}

QStringList PlayheadAccessible::actionNames() const
{
    // A locked timeline offers no step actions.
    if (lanes()->timeline().locked())
        return {};
    return {increaseAction(), decreaseAction()};
}

QString PlayheadAccessible::localizedActionDescription(const QString& name) const
{
    const TrackTimeline& timeline = lanes()->timeline();
    // Zero marks a name that is neither of the two step actions and sends it to the base class.
    const qint64 step = name == increaseAction() ? kStepMs : name == decreaseAction() ? -kStepMs : 0;
    if (step == 0)
        return QAccessibleWidget::localizedActionDescription(name);
    // Describes an action by the time it leads to, kept within the timeline: at 400 ms, decreasing
    // gives -600, which is clamped to 0.
    return timelineTime(std::clamp<qint64>(timeline.positionMs() + step, 0, timeline.geometry().totalMs));
}

void PlayheadAccessible::doAction(const QString& name)
{
    // Names other than these two are ignored.
    if (name == increaseAction())
        lanes()->timeline().stepPlayhead(1);
    else if (name == decreaseAction())
        lanes()->timeline().stepPlayhead(-1);
}

QStringList PlayheadAccessible::keyBindingsForAction(const QString& name) const
{
    if (name == increaseAction())
        return {QStringLiteral("Right")};
    if (name == decreaseAction())
        return {QStringLiteral("Left")};
    return {};
}
