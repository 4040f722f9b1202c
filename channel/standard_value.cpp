/*
 * Reads a held value as text, a 32-bit integer or a map, and answers nothing, without converting,
 * when the kind differs.
 */
#include "channel/standard_value.h"

#include <limits>

std::optional<QString> StandardValue::toText() const
{
    const Text* t = get<Text>();
    if (!t)
        return std::nullopt;
    return QString::fromUtf8(t->utf8);
}

std::optional<qint32> StandardValue::toInt32() const
{
    const qint64* v = get<qint64>();
    if (!v || *v < std::numeric_limits<qint32>::min() || *v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(*v);
}

const StandardValue* StandardValue::find(const StandardValue& key) const
{
    const Map* map = get<Map>();
    if (!map)
        return nullptr;
    // Walks backwards so that the first match is the last duplicate; the returned pointer points
    // into this map.
    for (auto it = map->rbegin(); it != map->rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}
