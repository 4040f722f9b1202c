#pragma once

#include "models/user_profile.h"

#include <QObject>

#include <qcoro/qcorotask.h>

class Preferences;

// The user's profile as the app reads it: made from the preferences once, replaced whole by
// update, which tells readers before the preference is written.
class ProfileController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kKey = "user_profile";

    // Reads user_profile; a missing or unreadable one gives the default profile and writes nothing.
    explicit ProfileController(Preferences& preferences, QObject* parent = nullptr);

    const UserProfile& profile() const { return m_profile; }

    // Completes when the preferences file holds the new profile.
    QCoro::Task<> update(UserProfile profile);

signals:
    void changed();

private:
    Preferences& m_preferences;
    UserProfile m_profile;
};
