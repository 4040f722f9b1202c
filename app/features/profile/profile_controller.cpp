/*
 * Loads the stored profile once at construction, then keeps it in memory and writes it back whole
 * on each update.
 */
#include "features/profile/profile_controller.h"

#include "core/json_read.h"
#include "core/preferences.h"

ProfileController::ProfileController(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_profile(UserProfile::defaults())
{
    const std::optional<QString> stored = preferences.getString(QString::fromLatin1(kKey));
    if (!stored)
        return;
    const std::optional<Json> parsed = jsonread::tryParse(stored->toStdString());
    try {
        if (parsed && parsed->is_object())
            m_profile = UserProfile::fromJson(*parsed);
    } catch (const RecordReadError&) {
        // A damaged profile stays the default until the user's first change overwrites it.
    }
}

QCoro::Task<> ProfileController::update(UserProfile profile)
{
    // The assignment and the signal happen during the call, before the returned task is awaited,
    // so a slot on changed already reads the new profile.
    m_profile = std::move(profile);
    emit changed();
    return m_preferences.setString(QString::fromLatin1(kKey), QString::fromStdString(jsonwrite::dump(m_profile.toJson())));
}
