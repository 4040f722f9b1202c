#pragma once

// Inline chord markup: lyrics are one plain string in which "[Am]"-style bracket tokens stand
// before the syllable they fall on and lines such as "[Verse 1]" or "Chorus:" open sections.
// Every function here is pure, never fails and may run on any thread. Positions are UTF-16
// indexes (QString units). "Whitespace" is QChar::isSpace everywhere.

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// One display token of a lyric line: the chord over it (already transposed or numbered) and the
// lyric piece under it, with the index of that piece's first character in the line-break
// normalised text (-1 for the placeholder token of an empty line).
struct ChordToken {
    std::optional<QString> chord;
    QString text;
    qsizetype sourceOffset = -1;

    bool operator==(const ChordToken&) const = default;
};

// One labelled block of lyrics; no label for the text before the first section header line.
struct LyricSection {
    std::optional<QString> label;
    QString body;

    bool operator==(const LyricSection&) const = default;
};

// The 17 section words, lower case; matched without regard to (ASCII) case.
inline constexpr std::array<QStringView, 17> kSectionWords{
    u"verse", u"chorus", u"pre-chorus", u"prechorus", u"bridge", u"intro", u"outro", u"hook",
    u"refrain", u"solo", u"interlude", u"instrumental", u"breakdown", u"tag", u"coda", u"drop",
    u"ending"};

// True when the word is one of kSectionWords, ignoring ASCII case.
bool isSectionWord(QStringView word);

// Replaces every "\r\n", then every remaining "\r", by "\n".
QString normalizeLineBreaks(const QString& text);

// One list of tokens per line ("\r\n" and "\r" count as "\n"). Chords are rendered with
// nashvilleChord(content, *nashvilleKey) when a key is given, else transposeChord(content,
// transpose); a shift of 0 shows the content exactly as typed.
QList<QList<ChordToken>> parseChordPro(const QString& text, int transpose,
                                       const std::optional<QString>& nashvilleKey = std::nullopt);

// True when the trimmed text is a chord symbol: root A-G, optional "#"/"b"/"♭", any quality
// pieces, at most one bass ("/" + root or digits). Case-sensitive; digits are 0-9 only.
bool isChordSymbol(QStringView text);

// True when some bracket token of the whole text (contents may cross line breaks) is a chord.
bool hasChordMarkers(QStringView text);

// The chord shifted by any number of semitones, roots spelled with sharps; 0 returns it as
// given. A text with more than one "/" comes back unchanged.
QString transposeChord(const QString& chord, int semitones);

// The chord as Nashville numbers from the key root, looked up exactly as given ("C", "Bb",
// "F#"; "Am" or "" is no key): an unknown key or a text with more than one "/" leaves the chord
// unchanged.
QString nashvilleChord(const QString& chord, const QString& key);

// The label of a section header line ("Verse 2", "Pre-Chorus"), or none for any other line.
std::optional<QString> sectionLabel(QStringView line);

// The sections of a lyric text; an empty text gives none.
QList<LyricSection> splitSections(const QString& lyrics);

// The root spelling ("C", "Bb", "F#") of the first chord token of the whole text, or none.
std::optional<QString> detectKeyRoot(QStringView lyrics);

// The root of a key text ("am" → "A", "f# minor" → "F#", "B♭m" → "Bb"), or none.
std::optional<QString> normalizeKeyRoot(QStringView key);

// Estimated number of sung syllables: vowel runs per ASCII-letter word, each word 1 to 9.
int estimateSyllables(QStringView text);
