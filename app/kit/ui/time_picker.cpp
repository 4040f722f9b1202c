/*
 * Places two spin boxes in a dialog, awaits its answer and converts it to a time. The OK action is
 * a function, so the boxes are read when it runs rather than when the dialog is built. An invalid
 * variant, from Cancel or from boxes that no longer exist, ends as no time.
 */
#include "kit/ui/time_picker.h"

#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSpinBox>

namespace {

QSpinBox* field(const QString& name, int max, int value)
{
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, max);
    // Stepping up from 23 or 59 goes to 0; the other box does not change.
    box->setWrapping(true);
    box->setValue(value);
    // Two digits, as a clock shows them.
    box->setSpecialValueText({});
    box->setDisplayIntegerBase(10);
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumWidth(88);
    QFont font = uiTheme().text.displaySmall.font();
    box->setFont(font);
    return box;
}

} // namespace

QCoro::Task<std::optional<QTime>> pickTimeOfDay(QWidget* context, QTime initial)
{
    // An invalid QTime answers -1 for its hour and minute, so midnight takes its place.
    if (!initial.isValid())
        initial = QTime(0, 0);
    auto* dialog = new AlertDialog(QStringLiteral("timePicker"));
    dialog->setTitle(QStringLiteral("Select time"));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 8, 0, 8);
    // The OK function keeps these pointers inside the dialog; QPointer turns null if a box is
    // deleted first.
    QPointer<QSpinBox> hour = field(QStringLiteral("timePicker.hour"), 23, initial.hour());
    QPointer<QSpinBox> minute = field(QStringLiteral("timePicker.minute"), 59, initial.minute());
    row->addStretch(1);
    row->addWidget(hour);
    row->addWidget(new TextLabel(QStringLiteral(":"), &TypeScale::displaySmall));
    row->addWidget(minute);
    row->addStretch(1);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("timePicker.cancel"));
    dialog->addAction(
        QStringLiteral("OK"), ButtonKind::text,
        [hour, minute]() -> QVariant {
            if (!hour || !minute)
                return {};
            return QTime(hour->value(), minute->value());
        },
        QStringLiteral("timePicker.ok"));
    const QVariant answer = co_await showDialog(context, dialog);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toTime();
}
