/*
 * Recognises timed lyrics and reduces them to plain text. Hand-written scanners do the matching:
 * timestampAt tests one position and answers a length, which serves both the search and the
 * removal, while isMetaLine judges a line as a whole. sanitizeLyrics consults looksLikeLrc first,
 * so text with neither mark keeps its white space and line ends exactly.
 */
#include "features/setlist/lrc_lyrics.h"

#include <QStringList>

#include <array>

// Scanned by hand rather than with QRegularExpression, which finds nothing at all in a text
// holding a lone surrogate; pasted lyrics may hold one.

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isTagChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'#'; }

qsizetype digitRun(QStringView s, qsizetype from)
{
    qsizetype end = from;
    while (end < s.size() && isAsciiDigit(s[end]))
        ++end;
    return end - from;
}

// The length of the timestamp "[m:ss]", "[mm:ss.x]" … "[mm:ss:xxx]" starting at i, or 0.
qsizetype timestampAt(QStringView s, qsizetype i)
{
    // The index must lie inside the text; both callers loop below size().
    if (s[i] != u'[')
        return 0;
    qsizetype p = i + 1;
    const qsizetype minutes = digitRun(s, p);
    if (minutes < 1 || minutes > 2)
        return 0;
    p += minutes;
    if (p >= s.size() || s[p] != u':')
        return 0;
    ++p;
    // Just two digits are consumed, so a third one fails the tests that follow: "[1:234]" answers
    // 0.
    if (digitRun(s, p) < 2)
        return 0;
    p += 2;
    if (p < s.size() && (s[p] == u'.' || s[p] == u':')) {
        const qsizetype fraction = digitRun(s, p + 1);
        if (fraction < 1 || fraction > 3)
            return 0;
        p += 1 + fraction;
    }
    if (p >= s.size() || s[p] != u']')
        return 0;
    // For "[01:23.45]" at 0, p is 3 at the colon, 6 at the point and 9 at the bracket, so the
    // length is 10.
    return p + 1 - i;
}

bool hasTimestamp(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (timestampAt(s, i) > 0)
            return true;
    return false;
}

bool isLrcTag(QStringView tag)
{
    static const std::array<QLatin1StringView, 12> tags = {
        QLatin1StringView("ar"), QLatin1StringView("al"),     QLatin1StringView("ti"),     QLatin1StringView("au"),
        QLatin1StringView("lr"), QLatin1StringView("by"),     QLatin1StringView("length"), QLatin1StringView("offset"),
        QLatin1StringView("re"), QLatin1StringView("tool"),   QLatin1StringView("ve"),     QLatin1StringView("#"),
    };
    for (QLatin1StringView t : tags)
        if (tag.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// "[tag:value]" alone on the line (white space around it allowed), tag an LRC tag.
bool isMetaLine(QStringView line)
{
    qsizetype p = 0;
    while (p < line.size() && line[p].isSpace())
        ++p;
    if (p >= line.size() || line[p] != u'[')
        return false;
    const qsizetype tagStart = ++p;
    while (p < line.size() && isTagChar(line[p]))
        ++p;
    if (p == tagStart || p >= line.size() || line[p] != u':')
        return false;
    if (!isLrcTag(line.mid(tagStart, p - tagStart)))
        return false;
    // Text after the first closing bracket makes it a lyric line, so "[ar:x] la la" is kept.
    const qsizetype close = line.indexOf(u']', p + 1);
    if (close < 0)
        return false;
    for (qsizetype q = close + 1; q < line.size(); ++q)
        if (!line[q].isSpace())
            return false;
    return true;
}

QString withoutTimestamps(QStringView line)
{
    QString out;
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        // Skipping by the full length lets stamps follow one another: "[00:01.00][00:05.00]Hi"
        // becomes "Hi".
        if (const qsizetype n = timestampAt(line, i)) {
            i += n;
            continue;
        }
        out.append(line[i]);
        ++i;
    }
    return out;
}

// Only the end is trimmed, so the indentation of a line survives.
void trimRight(QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1].isSpace())
        --end;
    s.truncate(end);
}

} // namespace

bool looksLikeLrc(const QString& text)
{
    if (hasTimestamp(text))
        return true;
    for (QStringView line : QStringView(text).split(u'\n'))
        if (isMetaLine(line))
            return true;
    return false;
}

QString sanitizeLyrics(const QString& text)
{
    if (!looksLikeLrc(text))
        return text;
    QString unified = text;
    // The pairs must go first; replacing lone CRs before them would turn each CR LF into two line
    // breaks.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    QStringList kept;
    for (QStringView line : QStringView(unified).split(u'\n')) {
        // A meta line vanishes altogether, whereas a line holding only a timestamp stays as an
        // empty one and so still separates verses.
        if (isMetaLine(line))
            continue;
        QString clean = withoutTimestamps(line);
        trimRight(clean);
        kept.append(clean);
    }
    return kept.join(u'\n').trimmed();
}
