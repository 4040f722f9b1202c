/*
 * Translates icon keys into glyph names through two fixed tables, one for song and album cards and
 * one for space cards. For each table, the list of keys and the lookup read the same rows, so a
 * listed key can always be resolved. Tables and key lists are built on first use and then kept
 * until the program ends.
 */
#include "kit/ui/icon_keys.h"

#include <utility>
#include <vector>

namespace {

using KeyGlyphs = std::vector<std::pair<QString, QString>>;

// Keys that are glyph names keep them; the others take the nearest pictogram the font has.
const KeyGlyphs& appearanceTable()
{
    // Row order matters, because appearanceIconKeys reports the keys in this order. As the keys
    // are what gets stored, renaming one makes its saved uses resolve to nullopt; the glyph beside
    // it can change freely as long as the icon font knows the new name.
    static const KeyGlyphs table{
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("lyrics"), QStringLiteral("lyrics")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("music"), QStringLiteral("music_note")},
        {QStringLiteral("piano"), QStringLiteral("piano")},
        {QStringLiteral("headphones"), QStringLiteral("headphones")},
        {QStringLiteral("album"), QStringLiteral("album")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("heart"), QStringLiteral("favorite")},
        {QStringLiteral("bolt"), QStringLiteral("bolt")},
        {QStringLiteral("fire"), QStringLiteral("local_fire_department")},
        {QStringLiteral("nightlife"), QStringLiteral("nightlife")},
        {QStringLiteral("mood"), QStringLiteral("mood")},
        {QStringLiteral("tag"), QStringLiteral("sell")},
    };
    return table;
}

// The two tables are separate sets of keys: "heart" exists only in the card table and "stadium"
// only here, and the same note glyph is "music" there but "music_note" here. A key must be looked
// up in the table it was chosen from.
const KeyGlyphs& spaceCardTable()
{
    static const KeyGlyphs table{
        {QStringLiteral("lyrics"), QStringLiteral("lyrics")},
        {QStringLiteral("edit_note"), QStringLiteral("edit_note")},
        {QStringLiteral("music_note"), QStringLiteral("music_note")},
        {QStringLiteral("album"), QStringLiteral("album")},
        {QStringLiteral("piano"), QStringLiteral("piano")},
        {QStringLiteral("auto_stories"), QStringLiteral("auto_stories")},
        // "multitrack" shows the same equaliser bars as "graphic_eq".
        {QStringLiteral("multitrack"), QStringLiteral("graphic_eq")},
        {QStringLiteral("console"), QStringLiteral("tune")},
        {QStringLiteral("patchbay"), QStringLiteral("settings_input_component")},
        {QStringLiteral("graphic_eq"), QStringLiteral("graphic_eq")},
        {QStringLiteral("equalizer"), QStringLiteral("equalizer")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("studio_mic"), QStringLiteral("mic_external_on")},
        {QStringLiteral("headphones"), QStringLiteral("headphones")},
        {QStringLiteral("speaker"), QStringLiteral("speaker")},
        {QStringLiteral("radio"), QStringLiteral("radio")},
        {QStringLiteral("queue_music"), QStringLiteral("queue_music")},
        {QStringLiteral("stadium"), QStringLiteral("stadium")},
        {QStringLiteral("celebration"), QStringLiteral("celebration")},
        {QStringLiteral("campaign"), QStringLiteral("campaign")},
        {QStringLiteral("speakers"), QStringLiteral("speaker_group")},
        {QStringLiteral("star"), QStringLiteral("star")},
        {QStringLiteral("bolt"), QStringLiteral("bolt")},
        {QStringLiteral("fire"), QStringLiteral("local_fire_department")},
    };
    return table;
}

// Keeps the rows' order and drops the glyphs. A key entered twice would be listed twice, while
// glyphIn would only ever find its first row.
QStringList keysOf(const KeyGlyphs& table)
{
    QStringList keys;
    for (const auto& [key, glyph] : table)
        keys.append(key);
    return keys;
}

// A plain scan from the top, short enough at these table sizes to need no hash. The match is exact
// and case-sensitive, and a miss is reported as nullopt so that the caller picks any fallback.
std::optional<QString> glyphIn(const KeyGlyphs& table, const QString& key)
{
    for (const auto& [k, glyph] : table)
        if (k == key)
            return glyph;
    return std::nullopt;
}

} // namespace

const QStringList& appearanceIconKeys()
{
    static const QStringList keys = keysOf(appearanceTable());
    return keys;
}

// "heart" gives "favorite", but "favorite" is a glyph name and not a key here, so it gives
// nullopt.
std::optional<QString> appearanceIconGlyph(const QString& key) { return glyphIn(appearanceTable(), key); }

const QStringList& spaceCardIconKeys()
{
    static const QStringList keys = keysOf(spaceCardTable());
    return keys;
}

std::optional<QString> spaceCardIconGlyph(const QString& key) { return glyphIn(spaceCardTable(), key); }
