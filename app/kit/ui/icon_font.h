#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The Material icon font (fonts/MaterialIcons-Regular.ttf in the asset folder) and its glyph
// names, as the icon package names them ("music_note", "favorite").

// Registers the font once; a missing or unreadable file is logged once under "app" naming the
// file, and glyphs then paint nothing. Answers whether the font is available.
bool loadIconFont();
// Only registers the font, once, logging nothing: for a worker that adds faces before anything is
// measured (adding one empties the adding thread's font caches). Any thread.
void registerIconFont();
QString iconFontFamily();
// The font at a pixel size.
QFont iconFont(double pixelSize);

// The glyph's code point; nullopt for a name the font does not know.
std::optional<char32_t> iconCodePoint(const QString& name);
// The glyph as text in the icon font; empty for an unknown name.
QString iconText(const QString& name);

// Paints the glyph centred in rect at size × size pixels.
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, double size, const QColor& colour);
// The glyph as an icon for standard widgets (line-edit actions, menus).
QIcon makeIcon(const QString& name, const QColor& colour, int size = 24);
