#pragma once

#include "core/json_read.h"

#include <QString>
#include <QStringList>

#include <optional>

// The look of a song or album card: an optional icon, colour and photo. Replaced whole, never
// changed in place, and deliberately not comparable by value.
struct Appearance {
    std::optional<QString> iconKey{};
    // 32-bit ARGB, alpha in the top byte.
    std::optional<qint64> colorValue{};
    // Bare file name inside the images folder.
    std::optional<QString> imageFileName{};

    // All three unset; the default look of every note and album.
    static const Appearance& empty();

    // null gives the empty appearance; a value of the wrong type fails.
    static Appearance fromJson(const Json& obj);
    // The appearance stored under key of a record object; absent or null gives the empty one and
    // errors name the nested key ("appearance.colorValue").
    static Appearance fromJsonAt(const Json& record, const char* key);
    Json toJson() const;

    // The keys of the icon table, in the order the picker shows them.
    static const QStringList& iconKeys();
    // The Material Icons ligature of the key's glyph (rounded style); nullopt for no or an unlisted key.
    std::optional<QString> icon() const;
    // The ARGB colour; a stored value wider than 32 bits keeps its low 32 bits.
    std::optional<quint32> color() const;

    // Unset arguments keep the present value, so a set icon or colour cannot be cleared here;
    // clearImage drops the photo whatever newImageFileName says.
    Appearance copyWith(std::optional<QString> newIconKey = std::nullopt,
                        std::optional<qint64> newColorValue = std::nullopt,
                        std::optional<QString> newImageFileName = std::nullopt, bool clearImage = false) const;
};
