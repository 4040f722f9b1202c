#include "models/folder.h"

Folder Folder::fromJson(const Json& obj)
{
    using namespace jsonread;
    // Every member is given, so no throwaway id or time is made; braced members read in order.
    return Folder{
        .id = requiredText(obj, "id"),
        .name = text(obj, "name"),
        .createdAt = requiredTimestamp(obj, "createdAt"),
        .appearance = Appearance::fromJsonAt(obj, "appearance"),
        .pinned = boolean(obj, "pinned", false),
        .order = integer(obj, "order", 0),
    };
}

Json Folder::toJson() const
{
    Json j = Json::object();
    j["id"] = jsonwrite::text(id);
    j["name"] = jsonwrite::text(name);
    j["createdAt"] = jsonwrite::stamp(createdAt);
    j["appearance"] = appearance.toJson();
    j["pinned"] = pinned;
    j["order"] = order;
    return j;
}
