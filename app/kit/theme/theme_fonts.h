#pragma once

#include <QString>

// Registers the UI font faces (NotoSans-Regular.ttf and NotoSans-Bold.ttf from the asset folder's
// fonts/) with the font database once. A missing or unreadable face is logged under "app" naming
// the file; the app still runs with the fallback font. Answers whether both faces loaded.
bool loadThemeFonts();

// The same from another folder, every time it is called; for tests.
bool loadThemeFontsFrom(const QString& folder);
