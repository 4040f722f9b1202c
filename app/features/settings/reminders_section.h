#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ListTile;
class Preferences;
class SetlistController;
class SwitchRow;

// "7:30 AM": the app locale's (English, United States) short time.
QString reminderTimeText(int hour, int minute);

// The reminders on the Settings page: gig reminders and the daily practice reminder with its
// time. Every change is stored and handed to the notification service at once; the stored keys
// and the service follow the user's choice even when the page has closed meanwhile, only the
// switch and the snack bar need the section.
// Parts: "reminders.gigs", "reminders.practice" (switch rows), "reminders.time".
class RemindersSection final : public QWidget
{
    Q_OBJECT
public:
    RemindersSection(Preferences& preferences, SetlistController& setlists, QWidget* parent = nullptr);

    static constexpr int kDefaultHour = 18;

private:
    void refresh();
    QCoro::Task<> setGigs(bool on);
    QCoro::Task<> applyPractice();
    QCoro::Task<> pickTime();

    Preferences& m_preferences;
    SetlistController& m_setlists;
    bool m_gigs = true;
    bool m_practice = false;
    // Notifications cannot show in this process: both switches show off, whatever is stored.
    bool m_unavailable = false;
    int m_hour = kDefaultHour;
    int m_minute = 0;
    SwitchRow* m_gigsRow;
    SwitchRow* m_practiceRow;
    QWidget* m_timeDivider;
    ListTile* m_timeRow;
    class TextLabel* m_timeText;
};
