#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which glyph of the icon font shows each stored icon key.

// The fourteen icon keys of song and album cards, in table order.
const QStringList& appearanceIconKeys();
// The glyph of a song or album card's icon key; nullopt for a key outside the table.
std::optional<QString> appearanceIconGlyph(const QString& key);

// The twenty-four space-card icon keys, in catalogue order.
const QStringList& spaceCardIconKeys();
// The glyph of a space-card icon key; nullopt for a key outside the catalogue.
std::optional<QString> spaceCardIconGlyph(const QString& key);
