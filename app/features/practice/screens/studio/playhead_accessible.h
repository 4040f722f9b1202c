#pragma once

// The timeline's lanes as one slider for assistive technology: named "Playhead", its value the
// position as time, and a second later or earlier as its increase and decrease (none while the
// studio is locked by a recording pass).

#include <QAccessibleWidget>

class TimelineLanes;

class PlayheadAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit PlayheadAccessible(TimelineLanes* lanes);

    // Makes the lanes answer with this interface; once per process.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    // What the position reads after the action.
    QString localizedActionDescription(const QString& name) const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    TimelineLanes* lanes() const;
};
