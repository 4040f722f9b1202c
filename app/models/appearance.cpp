/*
 * Reads a card's look from JSON, writes it back, and turns the stored values into what is drawn.
 * Reading does not check the icon key against the table or narrow the colour number; that happens
 * on demand in icon() and color(), so a key the table lacks stays in the record and is written out
 * again by toJson().
 */
#include "models/appearance.h"

#include <array>
#include <utility>

namespace {

struct IconEntry {
    const char* key;
    const char* glyph;
};

// The first text is what records store and the second is what gets drawn, so renaming a key leaves
// saved records without an icon. Keep the size in step with the rows: a row too many does not
// compile, and a row too few leaves an entry of null pointers for the loops below.
constexpr std::array<IconEntry, 14> kIcons{{
    {"folder", "folder"},
    {"lyrics", "lyrics"},
    {"mic", "mic"},
    {"music", "music_note"},
    {"piano", "piano"},
    {"headphones", "headphones"},
    {"album", "album"},
    {"star", "star"},
    {"heart", "favorite"},
    {"bolt", "bolt"},
    {"fire", "local_fire_department"},
    {"nightlife", "nightlife"},
    {"mood", "mood"},
    {"tag", "sell"},
}};

} // namespace

const Appearance& Appearance::empty()
{
    static const Appearance none;
    return none;
}

Appearance Appearance::fromJson(const Json& obj)
{
    using namespace jsonread;
    if (obj.is_null())
        return empty();
    if (!obj.is_object())
        throw RecordReadError(QString(), QStringLiteral("expected an object, found %1").arg(typeName(obj)));
    Appearance a;
    a.iconKey = optText(obj, "iconKey");
    a.colorValue = optInt(obj, "colorValue");
    a.imageFileName = optText(obj, "imageFileName");
    return a;
}

Appearance Appearance::fromJsonAt(const Json& record, const char* key)
{
    const Json* v = jsonread::optObject(record, key);
    if (!v)
        return empty();
    try {
        return fromJson(*v);
    } catch (const RecordReadError& e) {
        throw e.within(QString::fromLatin1(key));
    }
}

Json Appearance::toJson() const
{
    Json j = Json::object();
    j["iconKey"] = jsonwrite::optText(iconKey);
    j["colorValue"] = jsonwrite::opt(colorValue);
    j["imageFileName"] = jsonwrite::optText(imageFileName);
    return j;
}

const QStringList& Appearance::iconKeys()
{
    // Built on the first call and then shared, so the returned reference stays valid for later
    // callers.
    static const QStringList keys = [] {
        QStringList out;
        for (const IconEntry& e : kIcons)
            out.append(QString::fromLatin1(e.key));
        return out;
    }();
    return keys;
}

std::optional<QString> Appearance::icon() const
{
    if (!iconKey)
        return std::nullopt;
    for (const IconEntry& e : kIcons)
        if (*iconKey == QLatin1String(e.key))
            return QString::fromLatin1(e.glyph);
    return std::nullopt;
}

std::optional<quint32> Appearance::color() const
{
    if (!colorValue)
        return std::nullopt;
    // The mask keeps the low 32 bits: 0x1FF112233 gives 0xFF112233, and -1 gives 0xFFFFFFFF.
    return static_cast<quint32>(*colorValue & 0xFFFFFFFF);
}

Appearance Appearance::copyWith(std::optional<QString> newIconKey, std::optional<qint64> newColorValue,
                                std::optional<QString> newImageFileName, bool clearImage) const
{
    Appearance a = *this;
    if (newIconKey)
        a.iconKey = std::move(newIconKey);
    if (newColorValue)
        a.colorValue = newColorValue;
    if (clearImage)
        a.imageFileName.reset();
    else if (newImageFileName)
        a.imageFileName = std::move(newImageFileName);
    return a;
}
