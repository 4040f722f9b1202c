/*
 * Turns lyrics text into two read-outs: a one-line summary of counts and sung time, and a
 * line-by-line syllable comparison of two verses. Both are computed afresh from the text on each
 * call and keep no state. Bracketed chords count as gaps in the summary, so they add neither words
 * nor syllables.
 */
#include "features/notes/screens/editor/lyrics_stats.h"

#include "features/lyrics/chord_markup.h"
#include "features/lyrics/verse_meter.h"

#include <algorithm>

namespace {

constexpr int kWordsPerMinute = 120;
constexpr int kMeterRows = 12;

// Bracket tokens become one space each; a bracket that never closes stays text.
QString withoutBrackets(QStringView text)
{
    // A space, not nothing, replaces each token, so "hel[Am]lo" becomes "hel lo", the same split
    // that wordCount() makes.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            if (close >= 0) {
                out += u' ';
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Runs of non-white-space, brackets counting as white space; one pass, no copy: typing counts
// every key.
int wordCount(QStringView text)
{
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    // Past the last "]" no bracket closes: a text full of "[" is not searched again for each.
    const qsizetype lastClose = text.lastIndexOf(u']');
    int words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i];
        if (c == u'[' && i < lastClose) {
            inWord = false;
            // Lands on the closing bracket, and the loop's ++i then steps past it. The test
            // against lastClose guarantees that a "]" is found, so i cannot become -1.
            i = text.indexOf(u']', i + 1);
            continue;
        }
        const bool space = c < 0x80 ? (c == u' ' || (c >= u'\t' && c <= u'\r')) : QChar::isSpace(char32_t(c));
        // Adds one only where a word begins: a non-space character while not already inside a
        // word.
        words += !space && !inWord;
        inWord = !space;
    }
    return words;
}

QString sungTime(int seconds)
{
    // 45 gives "45s"; 75 gives "1:15", and 65 gives "1:05" because the seconds are padded to two
    // digits.
    if (seconds < 60)
        return QString::number(seconds) + u's';
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString count(bool has, int n) { return has ? QString::number(n) : QStringLiteral("\u2014"); }

} // namespace

QString lyricsStatsLine(QStringView text, std::optional<qsizetype> caret)
{
    const int words = wordCount(text);
    if (words == 0)
        return {};
    QStringList parts;
    if (caret && *caret >= 0 && *caret <= text.size()) {
        // Caret 0 is handled apart because lastIndexOf() reads a start of -1 as the last
        // character. In "ab\ncd" with the caret at 4, the break at 2 gives start 3 and end 5, so
        // the line is "cd"; with the caret at 2, just before the break, it is "ab".
        const qsizetype from = *caret == 0 ? -1 : text.lastIndexOf(u'\n', *caret - 1);
        const qsizetype start = from < 0 ? 0 : from + 1;
        const qsizetype next = text.indexOf(u'\n', *caret);
        const qsizetype end = next < 0 ? text.size() : next;
        const int syllables = estimateSyllables(withoutBrackets(text.mid(start, end - start)));
        if (syllables > 0)
            parts.append(QString::number(syllables) + QStringLiteral(" syllables on this line"));
    }
    parts.append(QString::number(words) + QStringLiteral(" words"));
    // Integer arithmetic rounds down: 30 words give 15 s, 31 words also 15 s.
    parts.append(QStringLiteral("\u2248") + sungTime(words * 60 / kWordsPerMinute) + QStringLiteral(" sung"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<VerseMeterModel> verseMeterAt(const QString& text, qsizetype offset)
{
    const QList<VerseBlock> blocks = verseBlocks(text);
    const std::optional<VerseBlock> block = blockAt(blocks, offset);
    if (!block || block->lines.isEmpty())
        return std::nullopt;
    const std::optional<VerseBlock> reference = referenceFor(blocks, *block);
    if (!reference)
        return std::nullopt;
    VerseMeterModel model;
    model.head = QStringLiteral("SYLLABLES \u00B7 ") + block->label.toUpper() + QStringLiteral(" VS ")
        + reference->label.toUpper();
    // The longer verse sets the number of rows, up to kMeterRows, so lines lacking on either side
    // still get a row.
    const qsizetype rows = std::min<qsizetype>(kMeterRows, std::max(block->lines.size(), reference->lines.size()));
    for (qsizetype i = 0; i < rows; ++i) {
        const bool hasWas = i < reference->lines.size();
        const bool hasNow = i < block->lines.size();
        const int was = hasWas ? reference->lines[i].syllables : 0;
        const int now = hasNow ? block->lines[i].syllables : 0;
        VerseMeterRow row;
        row.line = QStringLiteral("Line ") + QString::number(i + 1);
        row.counts = count(hasWas, was) + QStringLiteral(" \u2192 ") + count(hasNow, now);
        // Rows with only one side keep the default muted tone. For two sides, 8 to 7 is -1 and
        // fits, 6 to 9 reads "3 long", and 9 to 6 reads "3 short".
        if (!hasNow) {
            row.verdict = QStringLiteral("missing line");
        } else if (!hasWas) {
            row.verdict = QStringLiteral("extra line");
        } else if (const int d = now - was; d >= -1 && d <= 1) {
            row.verdict = QStringLiteral("fits");
            row.tone = VerseMeterRow::Tone::fits;
        } else {
            row.verdict = d > 0 ? QString::number(d) + QStringLiteral(" long") : QString::number(-d) + QStringLiteral(" short");
            row.tone = VerseMeterRow::Tone::off;
        }
        model.rows.append(row);
    }
    return model;
}
