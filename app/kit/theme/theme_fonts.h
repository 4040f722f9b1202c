#pragma once

#include <QFont>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

// Registers the UI font faces (NotoSans-Regular.ttf and NotoSans-Bold.ttf from the asset folder's
// fonts/) with the font database once, on a worker, then addOtherFaces' faces, and has the faces
// the UI font falls back to looked up there too. Every face should go in here, before any text is
// measured: adding one empties the adding thread's font engines and every thread's fallback lists.
// The asset root must be set. UI thread.
void startLoadingThemeFonts(std::function<void()> addOtherFaces = {});

// Waits for the faces, addOtherFaces' too (starting them if nothing did), and logs, once, a missing
// or unreadable UI face under "app" naming the file; the app still runs with the fallback font.
// Answers whether both UI faces loaded. UI thread; before the first text is measured.
bool loadThemeFonts();

// The same from another folder, every time it is called; for tests.
bool loadThemeFontsFrom(const QString& folder);

// Lays text out in each of fonts on a worker, so the font database has found the faces that text
// falls back to (Greek has none in the UI font) before a page shows it: that search asks
// fontconfig, which takes milliseconds of the UI thread at the first letter of such a script.
QFuture<void> prepareFallbackFaces(QList<QFont> fonts, QString text);
