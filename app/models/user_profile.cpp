/*
 * Converts the user profile to and from JSON and makes changed copies of it. Sex is stored by
 * name, and sexFromName finds it by running sexName over kSexes, so the two directions share one
 * spelling.
 */
#include "models/user_profile.h"

#include <array>

namespace {
// A new Sex value must be added here as well as in sexName, or its stored name reads back as
// unspecified.
constexpr std::array kSexes{Sex::unspecified, Sex::female, Sex::male, Sex::other};
}

QString sexName(Sex sex)
{
    switch (sex) {
    case Sex::unspecified: return QStringLiteral("unspecified");
    case Sex::female: return QStringLiteral("female");
    case Sex::male: return QStringLiteral("male");
    case Sex::other: return QStringLiteral("other");
    }
    return {};
}

Sex sexFromName(const QString& name)
{
    for (Sex s : kSexes)
        if (sexName(s) == name)
            return s;
    return Sex::unspecified;
}

const UserProfile& UserProfile::defaults()
{
    static const UserProfile value;
    return value;
}

UserProfile UserProfile::fromJson(const Json& obj)
{
    using namespace jsonread;
    const UserProfile& d = defaults();
    // Null is refused too, since it is not an object.
    if (!obj.is_object())
        throw RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(typeName(obj)));
    return {
        .name = text(obj, "name", d.name),
        .sex = sexFromName(text(obj, "sex")),
        .defaultInstrument = text(obj, "defaultInstrument", d.defaultInstrument),
        .musicStyles = textList(obj, "musicStyles"),
        .favouriteBands = text(obj, "favouriteBands", d.favouriteBands),
    };
}

Json UserProfile::toJson() const
{
    Json j = Json::object();
    j["name"] = jsonwrite::text(name);
    j["sex"] = jsonwrite::text(sexName(sex));
    j["defaultInstrument"] = jsonwrite::text(defaultInstrument);
    j["musicStyles"] = jsonwrite::textList(musicStyles);
    j["favouriteBands"] = jsonwrite::text(favouriteBands);
    return j;
}

// A list in the changes replaces musicStyles whole: an empty list clears the styles, an unset one
// keeps them.
UserProfile UserProfile::copyWith(const Changes& c) const
{
    return {
        .name = c.name.value_or(name),
        .sex = c.sex.value_or(sex),
        .defaultInstrument = c.defaultInstrument.value_or(defaultInstrument),
        .musicStyles = c.musicStyles.value_or(musicStyles),
        .favouriteBands = c.favouriteBands.value_or(favouriteBands),
    };
}
