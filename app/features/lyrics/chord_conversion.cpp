/*
 * Recognises text with chords on lines above the lyrics and turns it into lyrics with chords in
 * square brackets. Both halves rest on isChordLine(), which tests a line word by word. Detection
 * counts what follows the chord lines, and ChordsOverLyricsCheck keeps the line verdicts between
 * calls so that an edit rereads only the lines around it. Conversion normalises the text, then
 * walks its lines once, dropping, copying, merging or inlining them. Several helpers return views
 * into their input, which must stay alive and unchanged meanwhile.
 */
#include "features/lyrics/chord_conversion.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

// The matchers below are written by hand rather than as regular expressions: QRegularExpression
// finds nothing at all in a text holding a lone surrogate, and pasted text may hold one.

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isRootLetter(QChar c)
{
    return c >= u'A' && c <= u'G';
}

QStringView rightTrimmed(QStringView s)
{
    // Only the right end is cut: leading blanks must stay, because a chord's column is counted
    // from the start of the line.
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    return s.left(end);
}

QStringView stripBars(QStringView word)
{
    // Bars inside the word remain: "|Am|" becomes "Am" and "||" becomes empty, but "Am|G" stays
    // whole and then fails as a chord.
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && word[start] == u'|')
        ++start;
    while (end > start && word[end - 1] == u'|')
        --end;
    return word.mid(start, end - start);
}

// Every way a regular-expression stage can advance: the set of positions reachable so far.
using Positions = std::vector<qsizetype>;

void addPosition(Positions& set, qsizetype p)
{
    if (std::find(set.begin(), set.end(), p) == set.end())
        set.push_back(p);
}

// Positions after one or two digits at p (a "\d{1,2}").
void addDigits12(QStringView s, qsizetype p, Positions& out)
{
    if (p < s.size() && isAsciiDigit(s[p])) {
        addPosition(out, p + 1);
        if (p + 1 < s.size() && isAsciiDigit(s[p + 1]))
            addPosition(out, p + 2);
    }
}

// The chord core of a chord sheet, matched over the whole word:
// \(?[A-G][#b]?(maj|min|m|M|sus|dim|aug|add|\+)?\d{0,2}(sus|sus2|sus4|add\d{1,2}|maj\d{1,2}|[#b]\d{1,2})*(/[A-G][#b]?)?\)?\*?
bool isChordCore(QStringView s)
{
    auto at = [&s](qsizetype p, QStringView text) { return s.mid(p).startsWith(text); };
    // All readings are followed side by side. In "Gmaj7" the root leads to 1, the qualities to 2
    // (m) and 4 (maj), and the digit from 4 to 5, the word's end. Once the set is empty, as after
    // a missing root, it stays empty and the word fails.
    Positions set{0};
    auto optionalChar = [&](QChar c, QChar alternative = QChar()) {
        // A copy, because addPosition() may reallocate set during the loop. The old positions stay
        // in set, which is what makes the character optional.
        const Positions before = set;
        for (qsizetype p : before) {
            if (p < s.size() && (s[p] == c || (!alternative.isNull() && s[p] == alternative)))
                addPosition(set, p + 1);
        }
    };

    optionalChar(u'(');
    Positions next;
    for (qsizetype p : set) {
        if (p < s.size() && isRootLetter(s[p]))
            addPosition(next, p + 1);
    }
    set = next;
    optionalChar(u'#', u'b');

    static constexpr QStringView kQualities[] = {u"maj", u"min", u"m",   u"M", u"sus",
                                                 u"dim", u"aug", u"add", u"+"};
    next = set;
    for (qsizetype p : set) {
        for (QStringView q : kQualities) {
            if (at(p, q))
                addPosition(next, p + q.size());
        }
    }
    set = next;

    next = set;
    for (qsizetype p : set)
        addDigits12(s, p, next);
    set = next;

    // Extensions, any number: grow the set until nothing new is reachable. A long word can reach
    // many positions here, so membership is a table rather than a search.
    std::vector<bool> reached(std::size_t(s.size()) + 1);
    for (qsizetype p : set)
        reached[std::size_t(p)] = true;
    // Indexed, because push_back() may move the elements. The table lets a position in once, so
    // the loop ends. For "C7sus4add9" it starts with 1 and 2, reaches 5 and 6 through sus and
    // sus4, and from 6 comes to 10, the end.
    for (std::size_t k = 0; k < set.size(); ++k) {
        const qsizetype p = set[k];
        Positions reach;
        if (at(p, u"sus")) {
            addPosition(reach, p + 3);
            if (at(p, u"sus2") || at(p, u"sus4"))
                addPosition(reach, p + 4);
        }
        if (at(p, u"add"))
            addDigits12(s, p + 3, reach);
        if (at(p, u"maj"))
            addDigits12(s, p + 3, reach);
        if (p < s.size() && (s[p] == u'#' || s[p] == u'b'))
            addDigits12(s, p + 1, reach);
        for (qsizetype r : reach) {
            if (!reached[std::size_t(r)]) {
                reached[std::size_t(r)] = true;
                set.push_back(r);
            }
        }
    }

    next = set;
    for (qsizetype p : set) {
        if (p + 1 < s.size() && s[p] == u'/' && isRootLetter(s[p + 1])) {
            addPosition(next, p + 2);
            if (p + 2 < s.size() && (s[p + 2] == u'#' || s[p + 2] == u'b'))
                addPosition(next, p + 3);
        }
    }
    set = next;
    optionalChar(u')');
    optionalChar(u'*');
    // The whole word has to be used up: "Am7x" gets no further than 3 of 4, so it is no chord. The
    // brackets need not pair, and "(Am" passes.
    return std::find(set.begin(), set.end(), s.size()) != set.end();
}

bool isNoChordMark(QStringView w)
{
    return w == u"N.C." || w == u"NC" || w == u"N.C" || w == u"(N.C.)" || w == u"(NC)";
}

bool isRepeatMark(QStringView w)
{
    if (w.size() < 2 || (w[0] != u'x' && w[0] != u'X'))
        return false;
    return std::all_of(w.begin() + 1, w.end(), isAsciiDigit);
}

// A word (with "|" removed at both ends) of a chord line.
bool isChordSheetToken(QStringView w)
{
    // An empty word is what a lone "|" leaves, so bar lines do not spoil a chord line.
    return w.isEmpty() || w == u"%" || isNoChordMark(w) || isRepeatMark(w) || isChordCore(w);
}

struct Word {
    QStringView text;
    qsizetype column;
};

QList<Word> wordsOf(QStringView line)
{
    QList<Word> words;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace())
            ++i;
        words.append(Word{line.mid(start, i - start), start});
    }
    return words;
}

bool isChordLine(QStringView line)
{
    // Word by word without a list: the editor asks this of every line on every keystroke, and
    // a lyric line fails at its first word.
    bool anyChord = false;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace())
            ++i;
        const QStringView w = stripBars(line.mid(start, i - start));
        if (!isChordSheetToken(w))
            return false;
        // Bars, "%" and repeat marks are allowed but prove nothing: "| % x2" is not a chord line,
        // "| Am x2" is.
        anyChord = anyChord || isNoChordMark(w) || isChordCore(w);
    }
    return anyChord;
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

bool startsWithKeyword(QStringView trimmed, QStringView keyword)
{
    if (!trimmed.startsWith(keyword, Qt::CaseInsensitive))
        return false;
    // Only blanks may stand before the colon, so "Key : G" matches and "Keys: G" does not.
    qsizetype i = keyword.size();
    while (i < trimmed.size() && trimmed[i].isSpace())
        ++i;
    return i < trimmed.size() && trimmed[i] == u':';
}

bool isWebAddress(QStringView trimmed)
{
    for (QStringView scheme : {QStringView(u"http://"), QStringView(u"https://")}) {
        if (trimmed.startsWith(scheme) && trimmed.size() > scheme.size())
            return std::none_of(trimmed.begin() + scheme.size(), trimmed.end(),
                                [](QChar c) { return c.isSpace(); });
    }
    return false;
}

bool isDroppedLine(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.startsWith(u"```") || t.startsWith(u"tuning", Qt::CaseInsensitive)
           || t.startsWith(u"album:", Qt::CaseInsensitive)
           || t.contains(kTabSiteDomain, Qt::CaseInsensitive) || isWebAddress(t)
           || startsWithKeyword(t, u"key") || startsWithKeyword(t, u"capo");
}

bool isSectionLine(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.size() < 3 || t.front() != u'[' || t.back() != u']')
        return false;
    // Brackets within are refused, so "[Am] [G]" is an ordinary line, while "[Verse 1]" is a
    // section. A lone "[Am]" counts as one too and is copied as it stands.
    const QStringView inner = t.mid(1, t.size() - 2);
    return !inner.contains(u'[') && !inner.contains(u']');
}

struct ArtistTitle {
    QString artist;
    QString title;
};

// \s*(.{2,60}?)\s*[-–—]\s*["“](.+?)["”]\s*$ with the usual backtracking: the leading blanks go
// to the artist only when no split works without them, and the shortest artist wins.
std::optional<ArtistTitle> artistTitle(QStringView line)
{
    // For Band - "Song" n is 13 and the closing quote is at 12. An artist may end at 4 or 5,
    // before or after the blank, and the opening quote is at 7. Start 0 takes the first end from 2
    // on, which is 4, and gives "Band" and the 4 characters from 8, "Song".
    const qsizetype n = line.size();
    qsizetype lastSolid = n - 1;
    while (lastSolid >= 0 && line[lastSolid].isSpace())
        --lastSolid;
    if (lastSolid < 0 || (line[lastSolid] != u'"' && line[lastSolid] != u'\u201D'))
        return std::nullopt;
    // nextSolid[p]: the first non-blank position at or after p (n when none).
    std::vector<qsizetype> nextSolid(n + 1, n);
    for (qsizetype p = n - 1; p >= 0; --p)
        nextSolid[p] = line[p].isSpace() ? nextSolid[p + 1] : p;
    // The opening quote when an artist ending at e is followed by a dash and a quoted title.
    auto openingQuote = [&](qsizetype e) -> std::optional<qsizetype> {
        const qsizetype dash = nextSolid[e];
        if (dash >= n || (line[dash] != u'-' && line[dash] != u'\u2013' && line[dash] != u'\u2014'))
            return std::nullopt;
        const qsizetype quote = nextSolid[dash + 1];
        if (quote >= n || (line[quote] != u'"' && line[quote] != u'\u201C') || lastSolid <= quote + 1)
            return std::nullopt;
        return quote;
    };
    std::vector<qsizetype> ends;  // every artist end that fits, ascending
    for (qsizetype e = 2; e <= n; ++e) {
        if (openingQuote(e))
            ends.push_back(e);
    }
    // Steps back into the leading blanks only on failure. In a line of two blanks and then U-
    // "One" the only end is 3; start 2 needs an end of at least 4, so start 1 wins with the artist
    // " U".
    for (qsizetype start = nextSolid[0]; start >= 0; --start) {
        const auto e = std::lower_bound(ends.begin(), ends.end(), start + 2);
        if (e == ends.end() || *e > start + 60)
            continue;
        const qsizetype quote = *openingQuote(*e);
        return ArtistTitle{line.mid(start, *e - start).toString(),
                           line.mid(quote + 1, lastSolid - quote - 1).toString()};
    }
    return std::nullopt;
}

// "Key:" (exact case), optional whitespace (line breaks too), then [A-G][#b]?m?.
std::optional<QString> keyOf(QStringView text)
{
    // A mark with no root letter after it is passed over and the search resumes one character on:
    // "Key: ?" followed by "Key: Bbm" gives "Bbm".
    for (qsizetype from = 0;;) {
        const qsizetype mark = text.indexOf(u"Key:", from);
        if (mark < 0)
            return std::nullopt;
        qsizetype i = mark + 4;
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i < text.size() && isRootLetter(text[i])) {
            qsizetype end = i + 1;
            if (end < text.size() && (text[end] == u'#' || text[end] == u'b'))
                ++end;
            if (end < text.size() && text[end] == u'm')
                ++end;
            return text.mid(i, end - i).toString();
        }
        from = mark + 1;
    }
}

QString merge(QStringView chordLine, QStringView lyricLine, int& chordCount)
{
    const QList<Word> words = wordsOf(chordLine);
    QString lyric = lyricLine.toString();
    // Pads a short lyric so that the last chord keeps its distance: with G at column 8, "Hello" is
    // filled up to 8 characters before "[G]" follows.
    if (!words.isEmpty() && lyric.size() < words.last().column)
        lyric = lyric.leftJustified(words.last().column, u' ');

    struct Placement {
        qsizetype column;
        QString chord;
    };
    QList<Placement> placements;
    QStringList extras;
    // The chord that a "%" repeats. It is unset at the start of the line and after "N.C.", and a
    // "%" there puts nothing.
    std::optional<QString> previous;
    for (const Word& word : words) {
        const QStringView w = stripBars(word.text);
        if (w.isEmpty())
            continue;
        if (w == u"%") {
            if (previous)
                placements.append({word.column, *previous});
        } else if (isRepeatMark(w)) {
            extras.append(w.toString());
        } else if (isNoChordMark(w)) {
            placements.append({word.column, QStringLiteral("N.C.")});
            previous.reset();
        } else {
            // Whatever is left is a chord, because the caller has passed this line through
            // isChordLine().
            placements.append({word.column, w.toString()});
            previous = w.toString();
        }
    }
    // Inserting right to left at columns clamped to the line keeps placements in their order,
    // also where several clamp to the same column; so one left-to-right pass builds the result.
    QString built;
    qsizetype copied = 0;
    for (const Placement& placement : placements) {
        // "Am  G" over "Hello" has columns 0 and 4: "[Am]" is written, then "Hell", "[G]" and
        // finally the rest, "o".
        const qsizetype column = std::clamp(placement.column, copied, lyric.size());
        built += QStringView(lyric).mid(copied, column - copied);
        built += u'[' + placement.chord + u']';
        copied = column;
        ++chordCount;
    }
    built += QStringView(lyric).mid(copied);
    QString merged = rightTrimmed(built).toString();
    if (!extras.isEmpty())
        merged += QStringLiteral("  ") + extras.join(u' ');
    return merged;
}

QString inlineChords(QStringView chordLine, int& chordCount)
{
    // With no lyric below, columns are given up and the pieces are joined by single blanks: "Am
    // G  x2" becomes "[Am] [G] x2". Unlike in merge(), repeat marks stay in their place.
    QStringList pieces;
    std::optional<QString> previous;
    for (const Word& word : wordsOf(chordLine)) {
        const QStringView w = stripBars(word.text);
        if (w.isEmpty())
            continue;
        if (w == u"%") {
            if (previous) {
                pieces.append(u'[' + *previous + u']');
                ++chordCount;
            }
        } else if (isNoChordMark(w)) {
            pieces.append(QStringLiteral("[N.C.]"));
            ++chordCount;
            previous.reset();
        } else if (isRepeatMark(w)) {
            pieces.append(w.toString());
        } else {
            previous = w.toString();
            pieces.append(u'[' + *previous + u']');
            ++chordCount;
        }
    }
    return pieces.join(u' ');
}

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        lines.append(text.mid(start, (end < 0 ? text.size() : end) - start));
        if (end < 0)
            return lines;
        start = end + 1;
    }
}

} // namespace

namespace {

bool linesLookLikeASheet(const std::vector<char>& chordLine, const std::vector<char>& blankLine)
{
    // A chord line counts by what comes next: a lyric, or else a blank, another chord line or the
    // end. Two chord lines each over a lyric suffice, as do three that close the text; a single
    // pair does not.
    int lyricFollowers = 0;
    int chordFollowers = 0;
    const std::size_t count = chordLine.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!chordLine[i])
            continue;
        if (i + 1 >= count || blankLine[i + 1] || chordLine[i + 1])
            ++chordFollowers;
        else
            ++lyricFollowers;
    }
    return lyricFollowers >= 2 || chordFollowers >= 3;
}

// The lines of text from offset on, each line's start (counted from base) and verdicts appended.
void appendLines(QStringView text, qsizetype base, std::vector<qsizetype>& starts, std::vector<char>& chordLine,
                 std::vector<char>& blankLine)
{
    // Cuts lines as splitLines() does, an empty last line included, so at least one entry is
    // appended. The three vectors grow together and share their index.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.mid(start, (end < 0 ? text.size() : end) - start);
        starts.push_back(base + start);
        chordLine.push_back(isChordLine(line));
        blankLine.push_back(isBlank(line));
        if (end < 0)
            return;
        start = end + 1;
    }
}

// Compared in blocks: a keystroke leaves all but a few characters of a long lyric alike.
constexpr qsizetype kCompareBlock = 256;

qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i + kCompareBlock <= n && std::memcmp(a.data() + i, b.data() + i, kCompareBlock * sizeof(QChar)) == 0)
        i += kCompareBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// limit must not exceed either length. The caller passes the shorter length less the common
// prefix, so prefix and suffix cannot overlap: for "aa" grown to "aaa" the prefix is 2, the limit
// 0 and the suffix 0.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit)
{
    const QChar* endA = a.data() + a.size();
    const QChar* endB = b.data() + b.size();
    qsizetype i = 0;
    while (i + kCompareBlock <= limit
           && std::memcmp(endA - i - kCompareBlock, endB - i - kCompareBlock, kCompareBlock * sizeof(QChar)) == 0)
        i += kCompareBlock;
    while (i < limit && endA[-i - 1] == endB[-i - 1])
        ++i;
    return i;
}

} // namespace

bool looksLikeChordsOverLyrics(QStringView text)
{
    std::vector<qsizetype> starts;
    std::vector<char> chordLine;
    std::vector<char> blankLine;
    appendLines(text, 0, starts, chordLine, blankLine);
    return linesLookLikeASheet(chordLine, blankLine);
}

bool ChordsOverLyricsCheck::operator()(const QString& text)
{
    // appendLines() records a line even for an empty text, so an empty list means that nothing has
    // been read yet.
    if (m_starts.empty()) {
        appendLines(text, 0, m_starts, m_chordLine, m_blankLine);
    } else {
        // A view of the old text, so m_text may be replaced only after its last use below.
        const QStringView before = m_text;
        const qsizetype prefix = commonPrefix(before, text);
        if (prefix == before.size() && prefix == text.size())
            return m_verdict;
        const qsizetype suffix = commonSuffix(before, text, std::min(before.size(), text.size()) - prefix);
        // The lines from the one holding the first change to the one holding the last are read
        // again; the rest keep their verdicts and move by the change in length.
        const auto lineOf = [this](qsizetype offset) {
            // Finds the last start not beyond offset; m_starts begins with 0, so there is one for
            // any offset in the text.
            return std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin() - 1);
        };
        const std::size_t first = lineOf(prefix);
        // Taking the line break out of "a\nb" gives prefix 1 and suffix 1, so first is 0 and last
        // is lineOf(2) = 1: both old lines are replaced by the one line "ab".
        const std::size_t last = lineOf(before.size() - suffix);
        // The line's end in the old text, without its line break; adding delta gives the matching
        // end in the new text.
        const qsizetype lastEnd = last + 1 < m_starts.size() ? m_starts[last + 1] - 1 : before.size();
        const qsizetype delta = text.size() - before.size();
        const qsizetype from = m_starts[first];

        std::vector<qsizetype> starts;
        std::vector<char> chordLine;
        std::vector<char> blankLine;
        appendLines(QStringView(text).mid(from, lastEnd + delta - from), from, starts, chordLine, blankLine);
        // This uses the old indices, so it has to come before the splices, which may change the
        // number of lines.
        for (std::size_t i = last + 1; i < m_starts.size(); ++i)
            m_starts[i] += delta;
        const auto splice = [first, last](auto& kept, auto& fresh) {
            kept.erase(kept.begin() + std::ptrdiff_t(first), kept.begin() + std::ptrdiff_t(last) + 1);
            kept.insert(kept.begin() + std::ptrdiff_t(first), fresh.begin(), fresh.end());
        };
        splice(m_starts, starts);
        splice(m_chordLine, chordLine);
        splice(m_blankLine, blankLine);
    }
    m_text = text;
    // Counted over all lines again, because a changed line also alters what the chord line above
    // it is followed by.
    m_verdict = linesLookLikeASheet(m_chordLine, m_blankLine);
    return m_verdict;
}

ConvertedSheet convertChordsOverLyrics(const QString& text)
{
    QString normalized = text;
    // "\r\n" goes first, or it would end up as two line breaks. Tabs turn into four blanks in
    // chord and lyric lines alike before any column is counted.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    normalized.replace(u'\t', QStringLiteral("    "));

    ConvertedSheet sheet;
    sheet.key = keyOf(normalized);
    const QList<QStringView> lines = splitLines(normalized);
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = rightTrimmed(lines[i]);
        if (isDroppedLine(line))
            continue;
        // Looked for only until something has been put out, so a quoted line in the middle of the
        // lyrics is not taken for the title. Blank and dropped lines before it do not end the
        // search.
        if (out.isEmpty() && sheet.chordCount == 0 && !sheet.title) {
            if (auto found = artistTitle(line)) {
                sheet.artist = std::move(found->artist);
                sheet.title = std::move(found->title);
                continue;
            }
        }
        if (line.isEmpty()) {
            if (!out.isEmpty() && !out.last().isEmpty())
                out.append(QString());
            continue;
        }
        if (isSectionLine(line)) {
            out.append(line.trimmed().toString());
            continue;
        }
        if (!isChordLine(line)) {
            out.append(line.toString());
            continue;
        }
        if (i + 1 < lines.size()) {
            const QStringView next = rightTrimmed(lines[i + 1]);
            // A chord line merges only with a real lyric. Over a blank, a heading such as
            // "[Chorus]", a dropped line or another chord line it goes to inlineChords(), and the
            // next line gets its own turn.
            if (!next.isEmpty() && !isDroppedLine(next) && !isChordLine(next) && !isSectionLine(next)) {
                out.append(merge(line, next, sheet.chordCount));
                ++i;
                continue;
            }
        }
        out.append(inlineChords(line, sheet.chordCount));
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    sheet.text = out.join(u'\n');
    return sheet;
}
