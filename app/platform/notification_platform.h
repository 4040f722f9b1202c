#pragma once

#include "core/local_date_time.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

// A group of notifications as platforms with channels show them.
struct NotificationCategory {
    QString id;
    QString name;
    QString description;
    bool highImportance = false;

    bool operator==(const NotificationCategory&) const = default;
};

// One notification to show at an absolute moment.
struct ScheduledNotification {
    int id = 0;
    QString title;
    QString body;
    NotificationCategory category;
    std::optional<QString> payload;
    LocalDateTime when;

    bool operator==(const ScheduledNotification&) const = default;
};

struct NotificationSettings {
    QString appName;
    QString appUserModelId;
    QString activatorGuid;
};

struct LaunchDetails {
    bool launchedByNotification = false;
    std::optional<QString> payload;
};

// Thrown by initialize when nothing on this desktop can show notifications (no session bus), as
// opposed to a service that is there and refuses.
class NotificationServiceMissing : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The operating system's local notifications with a schedule. UI thread only; failures throw.
class NotificationPlatform
{
public:
    // Receives the payload of a notification the user activated.
    using TapCallback = std::function<void(std::optional<QString> payload)>;

    virtual ~NotificationPlatform() = default;

    virtual QCoro::Task<> initialize(NotificationSettings settings, TapCallback onTap) = 0;
    // Replaces a notification scheduled under the same id.
    virtual QCoro::Task<> schedule(ScheduledNotification notification) = 0;
    virtual QCoro::Task<> cancel(int id) = 0;
    virtual QCoro::Task<LaunchDetails> launchDetails() = 0;
};
