/*
 * Edits lyric text that contains bracket tokens: inserting and replacing chords, adding and
 * numbering section headers, and listing the chords in use. Hand-written scanners first find
 * tokens or header lines as offset ranges, and the editing functions then build a new text and
 * hand it to the controller together with a caret. Since those ranges refer to the text that was
 * scanned, they have to be used before the text changes or be corrected by the recorded shifts.
 */
#include "features/lyrics/lyrics_text_ops.h"

#include "features/lyrics/chord_markup.h"

#include <QHash>

#include <algorithm>

// The scanners below are written by hand rather than as QRegularExpression patterns: a regular
// expression finds nothing at all in a text that holds a lone surrogate, and lyrics may.

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The editor's bracket token: "[", any characters but "]" and "\n" (possibly none), "]". When a
// "[" fails at a line feed, every "[" before that line feed fails too: the scan stays linear.
QList<HighlightRun> chordMarker(QStringView text)
{
    QList<HighlightRun> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'[') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size() && text[j] != u']' && text[j] != u'\n')
            ++j;
        if (j < text.size() && text[j] == u']') {
            // The run includes both brackets: in "a[Am]b" it starts at 1 and has length 4. A
            // second "[" inside does not start a new token, so "[a[Am]" is one run.
            runs.append({i, j - i + 1});
            i = j + 1;
        } else {
            i = j;
        }
    }
    return runs;
}

QStringView innerText(QStringView text, const HighlightRun& run)
{
    // A run is at least two characters long, so "[]" gives an empty view.
    return text.mid(run.start + 1, run.length - 2);
}

// The chord tokens among the bracket tokens.
QList<HighlightRun> chordTokens(QStringView text)
{
    QList<HighlightRun> chords;
    for (const HighlightRun& run : chordMarker(text)) {
        if (isChordSymbol(innerText(text, run)))
            chords.append(run);
    }
    return chords;
}

// A whole line holding only "[", the label (any case), an optional number with at most one
// letter after it, and "]", with spaces or tabs around every part.
struct SectionHeader {
    // The range covers the whole line with its surrounding blanks but without the line feed, so
    // replacing it also removes those blanks.
    qsizetype start = 0;
    qsizetype end = 0;
    // A view into the scanned text, valid only as long as that text is unchanged.
    std::optional<QStringView> digits;
};

std::optional<SectionHeader> matchSectionLine(QStringView text, qsizetype start, qsizetype end,
                                              QStringView label)
{
    qsizetype i = start;
    const auto skipBlanks = [&] {
        while (i < end && isSpaceOrTab(text[i]))
            ++i;
    };
    skipBlanks();
    if (i == end || text[i] != u'[')
        return std::nullopt;
    ++i;
    skipBlanks();
    // The length is checked against the line end first, so a label cannot match across into the
    // next line.
    if (end - i < label.size() || text.mid(i, label.size()).compare(label, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    i += label.size();
    skipBlanks();
    SectionHeader header{.start = start, .end = end, .digits = std::nullopt};
    const qsizetype digitsStart = i;
    while (i < end && isAsciiDigit(text[i]))
        ++i;
    // "[Verse 2b]" gives the digits "2" and steps over the "b". The blanks before the number are
    // optional, so "[Verse2]" matches as well, while "[Verses]" fails at the closing bracket test.
    if (i > digitsStart) {
        header.digits = text.mid(digitsStart, i - digitsStart);
        if (i < end && isAsciiLetter(text[i]))
            ++i;
    }
    skipBlanks();
    if (i == end || text[i] != u']')
        return std::nullopt;
    ++i;
    skipBlanks();
    if (i != end)
        return std::nullopt;
    return header;
}

QList<SectionHeader> sectionRe(QStringView text, QStringView label)
{
    QList<SectionHeader> headers;
    qsizetype start = 0;
    // The <= lets an empty last line be examined too; start then becomes size + 1 and the loop
    // ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (auto header = matchSectionLine(text, start, end, label))
            headers.append(*header);
        start = end + 1;
    }
    return headers;
}

// Adds up the length changes of all edits ending at or before the offset. An offset inside an
// edited header is left where it was, because that edit's "at" lies behind it.
qsizetype shift(const QList<TextShift>& shifts, qsizetype offset)
{
    qsizetype total = 0;
    for (const TextShift& s : shifts) {
        if (s.at <= offset)
            total += s.delta;
    }
    return total;
}

// Decimal numbers of any length, compared and incremented on their digit text.
QStringView withoutLeadingZeros(QStringView digits)
{
    qsizetype i = 0;
    // Stops before the last digit, so "000" becomes "0" and not an empty text.
    while (i + 1 < digits.size() && digits[i] == u'0')
        ++i;
    return digits.mid(i);
}

bool numberLess(QStringView a, QStringView b)
{
    a = withoutLeadingZeros(a);
    b = withoutLeadingZeros(b);
    // Without leading zeros the longer number is the larger one, so "9" is below "10"; at equal
    // length, character order is numeric order.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

QString plusOne(QStringView digits)
{
    QString out = withoutLeadingZeros(digits).toString();
    qsizetype i = out.size() - 1;
    // Trailing nines turn to zeros and the carry goes to the digit before them: "199" becomes
    // "200". When no digit is left, as with "99", a "1" is put in front, giving "100".
    while (i >= 0 && out[i] == u'9')
        out[i--] = u'0';
    if (i < 0)
        out.prepend(u'1');
    else
        out[i] = QChar(out[i].unicode() + 1);
    return out;
}

// "\s\d+[A-Za-z]?$": the label already ends in a number.
bool endsWithNumber(QStringView label)
{
    qsizetype i = label.size();
    if (i > 0 && isAsciiLetter(label[i - 1]))
        --i;
    const qsizetype digitsEnd = i;
    while (i > 0 && isAsciiDigit(label[i - 1]))
        --i;
    // Requires at least one digit with whitespace before it: "Verse 2b" counts as numbered,
    // "Verse2" does not.
    return i < digitsEnd && i > 0 && label[i - 1].isSpace();
}

void writeWithCaret(ChordHighlightController& controller, const QString& text, qsizetype caret)
{
    controller.setValue(text, TextSelection::collapsed(caret));
}

bool isWordBreak(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\t';
}

} // namespace

void insertChordAt(ChordHighlightController& controller, qsizetype offset, const QString& chord)
{
    const QString& text = controller.text();
    // An offset outside the text is moved to its nearest end. Inserting "Am" at 3 in "la la" gives
    // "la [Am]la" with the caret at 7, right after the token.
    const qsizetype at = std::clamp<qsizetype>(offset, 0, text.size());
    const QString token = u'[' + chord + u']';
    writeWithCaret(controller, QString(text).insert(at, token), at + token.size());
}

void insertChordAtCursor(ChordHighlightController& controller, const QString& chord)
{
    QString text = controller.text();
    const TextSelection selection = controller.selection();
    // Without a valid selection, or with a base outside the text, the chord goes to the end.
    qsizetype p = selection.isValid() ? selection.base : text.size();
    if (p < 0 || p > text.size())
        p = text.size();
    qsizetype w = p;
    while (w > 0 && !isWordBreak(text[w - 1]))
        --w;
    const QString token = u'[' + chord + u']';
    // The caret is at the start of a word or behind a blank, so there is no word to step over and
    // it stays right after the token.
    if (w == p) {
        writeWithCaret(controller, text.insert(p, token), p + token.size());
        return;
    }
    // Inside or at the end of a word the chord goes before the whole word and the caret moves past
    // it: "hello world" with the caret at 2 becomes "[Am]hello world" with the caret at 10.
    qsizetype e = p;
    while (e < text.size() && !isWordBreak(text[e]))
        ++e;
    text.insert(w, token);
    e += token.size();
    qsizetype caret = e;
    // At the end of the text or line a space is added for the caret to stand behind. Directly
    // after the word, the next chord would be put in front of that same word again.
    if (e == text.size()) {
        text.append(u' ');
        caret = e + 1;
    } else if (text[e] == u'\n') {
        text.insert(e, u' ');
        caret = e + 1;
    } else if (text[e] == u' ') {
        caret = e + 1;
    }
    writeWithCaret(controller, text, caret);
}

void replaceNthChord(ChordHighlightController& controller, qsizetype index, const QString& chord)
{
    const QString& text = controller.text();
    const QList<HighlightRun> chords = chordTokens(text);
    // The index counts chord tokens only: in "[Verse][C]la[G]" index 1 is "[G]". An index out of
    // range changes nothing.
    if (index < 0 || index >= chords.size())
        return;
    const HighlightRun& run = chords[index];
    const QString token = u'[' + chord + u']';
    writeWithCaret(controller, QString(text).replace(run.start, run.length, token), run.start + token.size());
}

QStringList songChordsIn(const QString& lyrics, qsizetype max)
{
    // Markers never cross a line feed, so the lines are read from the end and reading stops at
    // the max-th chord: the editor asks on every keystroke of a long lyric.
    QStringList chords;
    qsizetype end = lyrics.size();
    while (end >= 0 && chords.size() < max) {
        // The start of the line ending at end. Zero is handled separately because lastIndexOf
        // takes -1 as "from the last character".
        const qsizetype start = end == 0 ? 0 : lyrics.lastIndexOf(u'\n', end - 1) + 1;
        const QString line = lyrics.mid(start, end - start);
        const QList<HighlightRun> runs = chordMarker(line);
        // Also backwards within the line, so the result runs from the last chord to the first:
        // "[C]a [G]b\n[Am]c" with max 2 gives Am, G. A repeated chord keeps the place of its last
        // use.
        for (auto run = runs.crbegin(); run != runs.crend() && chords.size() < max; ++run) {
            const QStringView inner = innerText(line, *run).trimmed();
            if (!inner.isEmpty() && isChordSymbol(inner) && !chords.contains(inner))
                chords.append(inner.toString());
        }
        // Becomes -1 after the first line, which ends the loop.
        end = start - 1;
    }
    return chords;
}

QString nextSectionLabel(const QString& text, const QString& label)
{
    const QString name = label.trimmed();
    if (name.isEmpty() || endsWithNumber(name))
        return name;
    const QList<SectionHeader> headers = sectionRe(text, name);
    // The first verse is numbered at once, while any other first section stays bare until a second
    // one is added.
    if (headers.isEmpty())
        return name.toLower() == u"verse" ? name + QStringLiteral(" 1") : name;
    std::optional<QStringView> highest;
    for (const SectionHeader& header : headers) {
        if (header.digits && (!highest || numberLess(*highest, *header.digits)))
            highest = header.digits;
    }
    // Continues from the highest number rather than the count, so "[Verse 1]" and "[Verse 3]" lead
    // to "Verse 4".
    if (highest && withoutLeadingZeros(*highest) != u"0")
        return name + u' ' + plusOne(*highest);
    // With no number above zero the headers are counted instead: two bare "[Chorus]" lines give
    // "Chorus 3", which fits the numbers numberBareSections would give them.
    return name + u' ' + plusOne(QString::number(headers.size()));
}

std::pair<QList<TextShift>, QString> numberBareSections(const QString& text, const QString& label)
{
    const QString name = label.trimmed();
    if (name.isEmpty())
        return {{}, text};
    const QList<SectionHeader> headers = sectionRe(text, name);
    // A single numbered header is enough to leave the text alone, so existing numbers are never
    // duplicated or reordered.
    const bool anyNumbered = std::any_of(headers.cbegin(), headers.cend(),
                                         [](const SectionHeader& h) { return h.digits.has_value(); });
    if (headers.isEmpty() || anyNumbered)
        return {{}, text};

    // Built front to back in one pass; the shifts are listed last header first, each "at" an
    // offset of the text before its own edit, which the later edits leave unchanged.
    QList<TextShift> shifts;
    QString out;
    out.reserve(text.size() + headers.size() * (name.size() + 24));
    qsizetype copied = 0;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const SectionHeader& header = headers[i];
        // "[Chorus]\nla\n[Chorus]" becomes "[Chorus 1]\nla\n[Chorus 2]" with the shifts {20, 2}
        // and {8, 2}. The name is written as passed in, whatever case the old header used.
        const QString replacement = u'[' + name + u' ' + QString::number(i + 1) + u']';
        out.append(QStringView(text).mid(copied, header.start - copied));
        out.append(replacement);
        copied = header.end;
        shifts.append({header.end, replacement.size() - (header.end - header.start)});
    }
    out.append(QStringView(text).mid(copied));
    std::reverse(shifts.begin(), shifts.end());
    return {shifts, out};
}

void insertSectionAtCursor(ChordHighlightController& controller, const QString& label)
{
    const QString name = label.trimmed();
    const QString header = nextSectionLabel(controller.text(), name);
    // A changed label means the new header carries a number, so bare headers of that name are
    // numbered first. The label was worked out before this step and remains the next free number
    // after it.
    if (header != name) {
        const auto [shifts, renumbered] = numberBareSections(controller.text(), name);
        if (renumbered != controller.text()) {
            const TextSelection selection = controller.selection();
            // Moves the caret along with its text: in the example of two choruses, a caret at 10
            // in "la" goes to 12.
            const qsizetype caret = selection.isValid()
                ? std::clamp<qsizetype>(selection.start() + shift(shifts, selection.start()), 0,
                                        renumbered.size())
                : -1;
            controller.setValue(renumbered, TextSelection::collapsed(caret));
        }
    }

    // Text and selection are read again because the renumbering may have replaced both.
    QString text = controller.text();
    const TextSelection selection = controller.selection();
    // The header goes in at the start of a selection; the selected text is kept.
    const qsizetype p = selection.isValid() ? selection.start() : text.size();
    const QStringView before = QStringView(text).left(p);
    QString line;
    // Completes the break to one blank line above the header: after "la" two line feeds are added,
    // after "la\n" one, and at the start of the text none.
    if (!before.isEmpty() && !before.endsWith(u"\n\n"))
        line = before.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
    line += u'[' + header + QStringLiteral("]\n");
    writeWithCaret(controller, text.insert(p, line), p + line.size());
}

QString needsPad(std::optional<QChar> previousChar)
{
    // No previous character means the start of the text, where no space is needed either.
    if (!previousChar || *previousChar == u' ' || *previousChar == u'\n' || *previousChar == u'\t')
        return {};
    return QStringLiteral(" ");
}

QList<HighlightRun> chordHighlightRuns(QStringView text)
{
    return chordMarker(text);
}
