#pragma once

// Conversion of pasted chords-over-lyrics sheets (chords on their own line, lined up by column
// above the lyric line) into inline chord markup. Has its own chord grammar and section-line
// rule, deliberately not those of chord_markup.h. Pure functions; never fail.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// Lines that mention this tab-site domain (any case) are dropped by the conversion. A
// placeholder domain under a reserved top-level name, so it names no real site.
inline constexpr QStringView kTabSiteDomain = u"tabsite.example";

// The result of a conversion.
struct ConvertedSheet {
    QString text;                  // inline chord markup
    std::optional<QString> key;    // "Am", "F#", "Bb" form, from a "Key:" mark
    std::optional<QString> title;  // from an artist-title line
    std::optional<QString> artist;
    int chordCount = 0;            // chord tokens inserted

    bool operator==(const ConvertedSheet&) const = default;
};

// True when the text looks like a chords-over-lyrics sheet: at least two chord lines followed by
// a lyric line, or at least three followed by a blank, missing or chord line.
bool looksLikeChordsOverLyrics(QStringView text);

// The same test on successive versions of one text, remembering each line's verdict so that
// typing tests only the lines it changed.
class ChordsOverLyricsCheck
{
public:
    bool operator()(const QString& text);

private:
    QString m_text;
    // Per line: where it starts in m_text, and whether it is a chord line or blank.
    std::vector<qsizetype> m_starts;
    std::vector<char> m_chordLine;
    std::vector<char> m_blankLine;
    bool m_verdict = false;
};

// The inline chord markup of a chords-over-lyrics sheet, with key, title, artist and chord count.
ConvertedSheet convertChordsOverLyrics(const QString& text);
