#pragma once

#include <QString>

#include <stdexcept>

// A setlist PDF that could not be built; the message names the cause (a font file's path).
class SetlistPdfError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The two faces a setlist PDF embeds: NotoSans-Regular.ttf and NotoSans-Bold.ttf of the asset
// folder. Both files are read at every call, so a missing or unreadable one fails every export
// (SetlistPdfError with its path); their bytes are registered with the font database once per
// process. Answers the family to ask for (regular at normal weight, bold at bold weight). Any
// thread.
QString loadPdfFontFamily();
