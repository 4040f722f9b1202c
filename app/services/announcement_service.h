#pragma once

#include "core/backend_options.h"
#include "services/announcement.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;
class Preferences;

// Reads the announcement document of the hosted database (no sign-in), decides whether this
// user should see it and remembers a dismissal. Nothing here throws and nothing goes to the log.
class AnnouncementService
{
public:
    static constexpr qint64 kDeadlineMs = 10000;
    static const QString kDismissedKey; // "announce.dismissed"

    // preferences and clock must outlive the service.
    AnnouncementService(Preferences& preferences, DefaultFirebaseOptions options, Clock& clock);

    // The document as it is; none for any status but 200, a missing "fields", id or message, and
    // any failure (those also print "[announce] fetch failed: …" on stderr). Without a configured
    // account service it asks nothing and answers none.
    QCoro::Task<std::optional<Announcement>> fetch();
    // The announcement when it has a message, is meant for this platform and build and was not
    // dismissed.
    QCoro::Task<std::optional<Announcement>> announcementWorthShowing();
    QCoro::Task<> dismiss(QString id);

private:
    Preferences& m_preferences;
    DefaultFirebaseOptions m_options;
    Clock& m_clock;
};
