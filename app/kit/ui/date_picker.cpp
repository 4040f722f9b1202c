/*
 * Puts a calendar in an alert dialog and suspends until its route closes. OK and activating a day
 * both close it with a QDate; an invalid answer becomes nullopt.
 */
#include "kit/ui/date_picker.h"

#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

#include <QCalendarWidget>

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last)
{
    auto* dialog = new AlertDialog(QStringLiteral("datePicker"));
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePicker.calendar"));
    calendar->setDateRange(first, last);
    // A start day outside the range moves to the nearer end; std::clamp needs first to be no later
    // than last.
    calendar->setSelectedDate(std::clamp(initial, first, last));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    dialog->setContent(calendar);
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(), QStringLiteral("datePicker.cancel"));
    // The day is read at the press, since the selection can change while the dialog is open.
    dialog->addAction(QStringLiteral("OK"), ButtonKind::filled,
        std::function<QVariant()>([calendar]() { return QVariant(calendar->selectedDate()); }),
        QStringLiteral("datePicker.confirm"));
    QObject::connect(calendar, &QCalendarWidget::activated, dialog,
        [dialog](QDate date) { closeRouteOf(dialog, QVariant(date)); });
    QCoro::Task<QVariant> shown = showDialog(context, dialog, true, QStringLiteral("datePicker"));
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toDate();
}
