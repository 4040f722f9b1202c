#pragma once

#include <QFont>
#include <QFuture>
#include <QList>
#include <QString>

// Registers the UI font faces (NotoSans-Regular.ttf and NotoSans-Bold.ttf from the asset folder's
// fonts/) with the font database once. A missing or unreadable face is logged under "app" naming
// the file; the app still runs with the fallback font. Answers whether both faces loaded.
bool loadThemeFonts();

// The same from another folder, every time it is called; for tests.
bool loadThemeFontsFrom(const QString& folder);

// Lays text out in each of fonts on a worker, so the font database has found the faces that text
// falls back to (Greek has none in the UI font) before a page shows it: that search asks
// fontconfig, which takes milliseconds of the UI thread at the first letter of such a script.
QFuture<void> prepareFallbackFaces(QList<QFont> fonts, QString text);
