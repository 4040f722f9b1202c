/*
 * Converts setlist memberships to and from the JSON extra of a trash entry, with membershipsExtra
 * writing the shape that membershipsFromExtra reads.
 */
#include "features/setlist/setlist_membership.h"

Json SetlistMembership::toJson() const
{
    Json obj = Json::object();
    obj["setlistId"] = jsonwrite::text(setlistId);
    obj["index"] = index;
    obj["played"] = played;
    return obj;
}

Json membershipsExtra(const QList<SetlistMembership>& memberships)
{
    Json list = Json::array();
    for (const SetlistMembership& m : memberships)
        list.push_back(m.toJson());
    Json extra = Json::object();
    extra["memberships"] = std::move(list);
    return extra;
}

QList<SetlistMembership> membershipsFromExtra(const Json& extra)
{
    // An extra that is not an object counts as no memberships instead of throwing.
    if (!extra.is_object())
        return {};
    return jsonread::objects(extra, "memberships", [](const Json& e) {
        // Designated initialisers must follow the struct's field order, so setlistId is read last.
        return SetlistMembership{
            .index = jsonread::integer(e, "index", 0),
            .played = jsonread::boolean(e, "played", false),
            .setlistId = jsonread::requiredText(e, "setlistId"),
        };
    });
}
