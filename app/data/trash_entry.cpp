/*
 * Converts a trash entry to and from its JSON object. Reading replaces an absent data or extra
 * with an empty object, and writing leaves out an empty extra, so the two directions agree.
 */
#include "data/trash_entry.h"

TrashEntry TrashEntry::fromJson(const Json& obj, const LocalDateTime& readTime)
{
    using namespace jsonread;
    if (!obj.is_object())
        throw RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(typeName(obj)));
    const Json* data = optObject(obj, "data");
    const Json* extra = optObject(obj, "extra");
    // An entry without a usable deletedAt takes the reader's time, so it looks newly trashed on
    // each read.
    return TrashEntry{
        .entityId = requiredText(obj, "entityId"),
        .type = requiredText(obj, "type"),
        .title = text(obj, "title"),
        .deletedAt = lenientTimestamp(obj, "deletedAt").value_or(readTime),
        .data = data ? *data : Json::object(),
        .audio = strictTextList(obj, "audio"),
        .extra = extra ? *extra : Json::object(),
    };
}

Json TrashEntry::toJson() const
{
    Json j = Json::object();
    j["entityId"] = jsonwrite::text(entityId);
    j["type"] = jsonwrite::text(type);
    j["title"] = jsonwrite::text(title);
    j["deletedAt"] = jsonwrite::stamp(deletedAt);
    j["data"] = data;
    if (!audio.isEmpty())
        j["audio"] = jsonwrite::textList(audio);
    if (!extra.empty())
        j["extra"] = extra;
    return j;
}
