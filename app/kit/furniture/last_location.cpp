/*
 * Keeps the last place visited as a JSON object under one preference key and reads it back. save()
 * only writes the preference; load() checks the members it needs and, when they hold, also
 * publishes the place through the process-wide lastKnown().
 */
#include "kit/furniture/last_location.h"

#include "core/clock.h"
#include "core/json_read.h"
#include "core/preferences.h"

namespace {

// A text member, absent or null as nullopt; anything else that is not text fails the read.
std::optional<std::optional<QString>> optionalText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // The outer optional tells whether the read succeeded, the inner one whether there is text:
    // absence is a success without text.
    if (it == object.end() || it->is_null())
        return std::optional<QString>();
    if (!it->is_string())
        return std::nullopt;
    return std::optional<QString>(QString::fromStdString(it->get<std::string>()));
}

} // namespace

QString LastLocation::preferenceKey() { return QStringLiteral("nav.lastLocation"); }

// The texts are taken by value so that they survive suspension; preferences is a reference and has
// to outlive the task.
QCoro::Task<> LastLocation::save(Preferences& preferences, QString id, QString kind, QString title,
    std::optional<QString> songId)
{
    Json object = Json::object();
    object["kind"] = kind.toStdString();
    object["id"] = id.toStdString();
    if (songId)
        object["songId"] = songId->toStdString();
    object["title"] = title.toStdString();
    object["at"] = Clock::instance().now().toIsoStdString();
    co_await preferences.setString(preferenceKey(), QString::fromStdString(jsonwrite::dump(object)));
}

std::optional<LastLocation> LastLocation::load(Preferences& preferences)
{
    const std::optional<QString> stored = preferences.getString(preferenceKey());
    if (!stored)
        return std::nullopt;
    const std::optional<Json> parsed = jsonread::tryParse(stored->toStdString());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& object = *parsed;
    const auto kind = object.find("kind");
    const auto id = object.find("id");
    if (kind == object.end() || !kind->is_string() || id == object.end() || !id->is_string())
        return std::nullopt;
    const auto songId = optionalText(object, "songId");
    const auto title = optionalText(object, "title");
    // Only the outer optionals are tested: a null songId passes, while a number there rejects the
    // whole place.
    if (!songId || !title)
        return std::nullopt;
    LastLocation place{
        .kind = QString::fromStdString(kind->get<std::string>()),
        .id = QString::fromStdString(id->get<std::string>()),
        .songId = *songId,
        .title = title->value_or(QString()),
    };
    // The failed reads above return earlier and leave lastKnown() as it was.
    lastKnown().set(place);
    return place;
}

LastKnownLocation& LastLocation::lastKnown()
{
    static LastKnownLocation* known = new LastKnownLocation; // process-wide, never freed
    return *known;
}

void LastKnownLocation::set(std::optional<LastLocation> value)
{
    // Stored before the signal, so listeners read the new value; setting an equal value signals
    // too.
    m_value = std::move(value);
    emit changed();
}
