#include "features/lyrics/chord_markup.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace {

constexpr char16_t kFlatSign = u'\u266D';  // ♭

constexpr QStringView kSharpNames[12] = {u"C", u"C#", u"D", u"D#", u"E", u"F",
                                         u"F#", u"G", u"G#", u"A", u"A#", u"B"};
constexpr QStringView kDegreeNames[12] = {u"1", u"b2", u"2", u"b3", u"3", u"4",
                                          u"b5", u"5", u"b6", u"6", u"b7", u"7"};

// Pitch class of a natural root letter A-G, or -1.
int letterPc(QChar c)
{
    switch (c.unicode()) {
    case u'C': return 0;
    case u'D': return 2;
    case u'E': return 4;
    case u'F': return 5;
    case u'G': return 7;
    case u'A': return 9;
    case u'B': return 11;
    default: return -1;
    }
}

// indexOf for the short spans of lyric lines: a plain loop beats the library's call for them.
qsizetype find(QStringView s, char16_t c, qsizetype from = 0)
{
    const char16_t* data = s.utf16();
    for (qsizetype i = from; i < s.size(); ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

bool isAccidental(QChar c)
{
    return c == u'#' || c == u'b' || c == kFlatSign;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A root at the start of a text: its pitch class (0-11) and the length of letter + accidental.
struct Root {
    int pc = -1;
    qsizetype length = 0;
    QChar letter;
    QChar accidental;  // null when none
};

std::optional<Root> readRoot(QStringView s)
{
    if (s.isEmpty())
        return std::nullopt;
    const int base = letterPc(s[0]);
    if (base < 0)
        return std::nullopt;
    Root root{base, 1, s[0], QChar()};
    if (s.size() > 1 && isAccidental(s[1])) {
        root.accidental = s[1];
        root.pc = (base + (s[1] == u'#' ? 1 : 11)) % 12;
        root.length = 2;
    }
    return root;
}

// The 21 spellings of the pitch table, matched exactly: a letter, then nothing, "#" or "b".
std::optional<int> spellingPc(QStringView key)
{
    if (key.isEmpty() || key.size() > 2)
        return std::nullopt;
    const int base = letterPc(key[0]);
    if (base < 0)
        return std::nullopt;
    if (key.size() == 1)
        return base;
    if (key[1] == u'#')
        return (base + 1) % 12;
    if (key[1] == u'b')
        return (base + 11) % 12;
    return std::nullopt;
}

// Calls visit(open, close) for each bracket token ("[", one or more non-"]", "]") from left to
// right without overlap, as a regex scan for \[[^\]]+\] would find them; visit returns false to stop.
template <typename Visit>
void forEachBracketToken(QStringView s, Visit visit)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = find(s, u'[', from);
        if (open < 0)
            return;
        const qsizetype close = find(s, u']', open + 1);
        if (close < 0)
            return;  // no later "[" can close either
        if (close == open + 1) {
            from = open + 1;  // "[]" has no content
            continue;
        }
        if (!visit(open, close))
            return;
        from = close + 1;
    }
}

// Length of the quality piece at the start of s, 0 when none. Multi-letter pieces are tried
// first; no shorter reading could succeed where these fail, so this greedy walk accepts exactly
// what the alternation (maj|Maj|min|dim|aug|sus|add|no|alt|M|m|b|#|♭|+|-|°|ø|Δ|digit|(|))* does.
qsizetype qualityPieceLength(QStringView s)
{
    auto word = [&s](char16_t second, char16_t third) {
        return s.size() >= 3 && s[1] == second && s[2] == third;
    };
    switch (s[0].unicode()) {
    case u'm': return word(u'a', u'j') || word(u'i', u'n') ? 3 : 1;
    case u'M': return word(u'a', u'j') ? 3 : 1;
    case u'd': return word(u'i', u'm') ? 3 : 0;
    case u'a': return word(u'u', u'g') || word(u'd', u'd') || word(u'l', u't') ? 3 : 0;
    case u's': return word(u'u', u's') ? 3 : 0;
    case u'n': return s.size() >= 2 && s[1] == u'o' ? 2 : 0;
    case u'b': case u'#': case kFlatSign: case u'+': case u'-':
    case u'\u00B0': case u'\u00F8': case u'\u0394': case u'(': case u')':
        return 1;
    default:
        return isAsciiDigit(s[0]) ? 1 : 0;
    }
}

using CharBuffer = QVarLengthArray<char16_t, 64>;

void append(CharBuffer& out, QStringView text)
{
    out.append(text.utf16(), text.size());
}

// Renders a chord part by part around its one "/" (a text with more than one stays as it is);
// `part(out, view)` appends one part. This runs for every chord shown, so it builds on the stack.
template <typename PartFn>
QString mapParts(QStringView chord, PartFn part)
{
    const qsizetype slash = find(chord, u'/');
    if (slash >= 0 && find(chord, u'/', slash + 1) >= 0)
        return chord.toString();
    CharBuffer out;
    if (slash < 0) {
        part(out, chord);
    } else {
        part(out, chord.left(slash));
        out.append(u'/');
        part(out, chord.mid(slash + 1));
    }
    return QStringView(out.constData(), out.size()).toString();
}

// Appends the part with its root replaced by `names[(pitch class + offset) % 12]`; a part without
// a root letter (a numeric bass) goes in trimmed and unchanged.
void appendRenamedRoot(CharBuffer& out, QStringView part, int offset, const QStringView (&names)[12])
{
    const QStringView t = part.trimmed();
    if (const auto root = readRoot(t)) {
        append(out, names[(root->pc + offset + 24) % 12]);
        append(out, t.mid(root->length));
    } else {
        append(out, t);
    }
}

QString transposed(QStringView chord, int semitones)
{
    if (semitones == 0)
        return chord.toString();
    const int shift = semitones % 12;  // -11..11: no overflow for any int
    return mapParts(chord, [shift](CharBuffer& out, QStringView part) {
        appendRenamedRoot(out, part, shift, kSharpNames);
    });
}

QString numbered(QStringView chord, int keyPc)
{
    return mapParts(chord, [keyPc](CharBuffer& out, QStringView part) {
        appendRenamedRoot(out, part, -keyPc, kDegreeNames);
    });
}

QChar asciiLower(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

std::optional<QStringView> canonicalSectionWord(QStringView word)
{
    for (QStringView w : kSectionWords) {
        if (w.size() != word.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < w.size() && same; ++i)
            same = asciiLower(word[i]) == w[i];
        if (same)
            return w;
    }
    return std::nullopt;
}

// Emits one piece of line text with its chord (or none) at an offset into the token list.
void emitText(QList<ChordToken>& tokens, QStringView piece, const std::optional<QString>& chord,
              qsizetype offset)
{
    const bool lastIsOpenWord = !tokens.isEmpty() && !tokens.last().text.isEmpty()
                                && !tokens.last().text.endsWith(u' ');

    qsizetype lead = 0;
    while (lead < piece.size() && (piece[lead] == u' ' || piece[lead] == u'\t'))
        ++lead;

    QString prefix;
    qsizetype firstOffset = offset + lead;
    if (lead > 0) {
        if (lastIsOpenWord)
            tokens.last().text += u' ';
        piece = piece.mid(lead);
        offset += lead;
    } else if (chord && !piece.isEmpty() && lastIsOpenWord && !tokens.last().chord) {
        // A chord inside a word moves to the word's start: the chordless fragment joins the piece
        // and its offset heads the merged token.
        firstOffset = tokens.last().sourceOffset;
        prefix = tokens.takeLast().text;
    }

    if (piece.isEmpty()) {
        if (chord)
            tokens.append(ChordToken{chord, QString(), offset});
        return;
    }

    // Later pieces keep their own place in the source, not a place counted in merged text.
    qsizetype pos = 0;
    bool first = true;
    for (;;) {
        const qsizetype space = find(piece, u' ', pos);
        const bool isLast = space < 0;
        const QStringView part = isLast ? piece.mid(pos) : piece.mid(pos, space - pos);
        const qsizetype prefixLength = first ? prefix.size() : 0;
        const qsizetype length = prefixLength + part.size() + (isLast ? 0 : 1);
        QString text;
        if (length > 0) {
            text = QString(length, Qt::Uninitialized);
            char16_t* out = reinterpret_cast<char16_t*>(text.data());
            std::copy_n(prefix.utf16(), prefixLength, out);
            std::copy_n(part.utf16(), part.size(), out + prefixLength);
            if (!isLast)
                out[length - 1] = u' ';
        }
        if (first && chord)
            tokens.append(ChordToken{chord, std::move(text), firstOffset});
        else if (!text.isEmpty())
            tokens.append(ChordToken{std::nullopt, std::move(text), first ? firstOffset : offset + pos});
        if (isLast)
            break;
        pos = space + 1;
        first = false;
    }
}

QList<ChordToken> parseLine(QStringView line, qsizetype lineStart, const std::optional<int>& nashvilleKeyPc,
                            bool nashville, int transpose)
{
    QList<ChordToken> tokens;
    // At most 14 tokens up front: a buffer under 1 KiB stays a small allocation, which keeps the
    // allocator from sweeping its free lists on every line of long texts.
    tokens.reserve(std::min<qsizetype>(line.size() / 5 + 2, 14));
    std::optional<QString> pending;
    qsizetype cut = 0;
    forEachBracketToken(line, [&](qsizetype open, qsizetype close) {
        const QStringView content = line.mid(open + 1, close - open - 1);
        if (!isChordSymbol(content))
            return true;
        emitText(tokens, line.mid(cut, open - cut), pending, lineStart + cut);
        if (!nashville)
            pending = transposed(content, transpose);
        else if (nashvilleKeyPc)
            pending = numbered(content, *nashvilleKeyPc);
        else
            pending = content.toString();  // an unknown key leaves chords as written
        cut = close + 1;
        return true;
    });
    emitText(tokens, line.mid(cut), pending, lineStart + cut);
    if (tokens.isEmpty())
        tokens.append(ChordToken{std::nullopt, QString(), -1});
    return tokens;
}

// The label of a header whose word starts at i (after "[" and blanks, or at the line's start),
// closed by `closer`; none when the rest of the line does not follow the header rule.
std::optional<QString> headerLabel(QStringView s, qsizetype i, QChar closer)
{
    const qsizetype wordStart = i;
    while (i < s.size() && ((s[i] >= u'a' && s[i] <= u'z') || (s[i] >= u'A' && s[i] <= u'Z') || s[i] == u'-'))
        ++i;
    const auto word = canonicalSectionWord(s.mid(wordStart, i - wordStart));
    if (!word)
        return std::nullopt;
    const qsizetype blanksStart = i;
    while (i < s.size() && s[i].isSpace())
        ++i;
    QStringView digits;
    if (i > blanksStart && i < s.size() && isAsciiDigit(s[i])) {
        const qsizetype digitsStart = i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
        digits = s.mid(digitsStart, i - digitsStart);
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    if (i >= s.size() || s[i] != closer)
        return std::nullopt;
    ++i;
    while (i < s.size() && s[i].isSpace())
        ++i;
    if (i != s.size())
        return std::nullopt;

    QString label = (*word == u"pre-chorus" || *word == u"prechorus")
                        ? QStringLiteral("Pre-Chorus")
                        : word->toString();
    label[0] = label[0].toUpper();
    if (!digits.isEmpty())
        label += u' ' + digits.toString();
    return label;
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

LyricSection closeSection(const std::optional<QString>& label, const QList<QStringView>& lines)
{
    qsizetype first = 0;
    qsizetype last = lines.size();
    while (first < last && isBlank(lines[first]))
        ++first;
    while (last > first && isBlank(lines[last - 1]))
        --last;
    QString body;
    for (qsizetype i = first; i < last; ++i) {
        if (i > first)
            body += u'\n';
        body += lines[i];
    }
    return LyricSection{label, body};
}

} // namespace

bool isSectionWord(QStringView word)
{
    return canonicalSectionWord(word).has_value();
}

QString normalizeLineBreaks(const QString& text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

QList<QList<ChordToken>> parseChordPro(const QString& text, int transpose,
                                       const std::optional<QString>& nashvilleKey)
{
    const QString normalized = normalizeLineBreaks(text);
    const QStringView all(normalized);
    const std::optional<int> keyPc = nashvilleKey ? spellingPc(*nashvilleKey) : std::nullopt;
    QList<QList<ChordToken>> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = find(all, u'\n', start);
        const qsizetype length = (end < 0 ? all.size() : end) - start;
        lines.append(parseLine(all.mid(start, length), start, keyPc, nashvilleKey.has_value(), transpose));
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

bool isChordSymbol(QStringView text)
{
    const QStringView t = text.trimmed();
    const auto root = readRoot(t);
    if (!root)
        return false;
    qsizetype i = root->length;
    while (i < t.size()) {
        const qsizetype piece = qualityPieceLength(t.mid(i));
        if (piece == 0)
            break;
        i += piece;
    }
    if (i == t.size())
        return true;
    if (t[i] != u'/')
        return false;
    const QStringView bass = t.mid(i + 1);
    if (const auto bassRoot = readRoot(bass))
        return bassRoot->length == bass.size();
    if (bass.isEmpty())
        return false;
    for (QChar c : bass) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

bool hasChordMarkers(QStringView text)
{
    bool found = false;
    forEachBracketToken(text, [&](qsizetype open, qsizetype close) {
        found = isChordSymbol(text.mid(open + 1, close - open - 1));
        return !found;
    });
    return found;
}

QString transposeChord(const QString& chord, int semitones)
{
    return semitones == 0 ? chord : transposed(chord, semitones);
}

QString nashvilleChord(const QString& chord, const QString& key)
{
    const auto keyPc = spellingPc(key);
    if (!keyPc)
        return chord;
    return numbered(chord, *keyPc);
}

std::optional<QString> sectionLabel(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].isSpace())
        ++i;
    if (i < line.size() && line[i] == u'[') {
        ++i;
        while (i < line.size() && line[i].isSpace())
            ++i;
        return headerLabel(line, i, u']');
    }
    return headerLabel(line, i, u':');
}

QList<LyricSection> splitSections(const QString& lyrics)
{
    QList<LyricSection> sections;
    if (lyrics.isEmpty())
        return sections;
    const QString normalized = normalizeLineBreaks(lyrics);
    const QStringView all(normalized);
    std::optional<QString> label;
    QList<QStringView> lines;
    auto close = [&] {
        LyricSection section = closeSection(label, lines);
        if (!section.body.isEmpty() || section.label)
            sections.append(std::move(section));
        lines.clear();
    };
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = find(all, u'\n', start);
        const QStringView line = all.mid(start, (end < 0 ? all.size() : end) - start);
        if (auto header = sectionLabel(line)) {
            close();
            label = std::move(header);
        } else {
            lines.append(line);
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    close();
    return sections;
}

std::optional<QString> detectKeyRoot(QStringView lyrics)
{
    std::optional<QString> key;
    forEachBracketToken(lyrics, [&](qsizetype open, qsizetype close) {
        const QStringView content = lyrics.mid(open + 1, close - open - 1);
        if (!isChordSymbol(content))
            return true;
        const qsizetype slash = find(content, u'/');
        const QStringView head = (slash < 0 ? content : content.left(slash)).trimmed();
        const auto root = readRoot(head);  // a chord symbol always starts with one
        QString spelling(root->letter);
        if (!root->accidental.isNull())
            spelling += root->accidental == u'#' ? u'#' : u'b';
        key = spelling;
        return false;
    });
    return key;
}

std::optional<QString> normalizeKeyRoot(QStringView key)
{
    const QStringView t = key.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QChar letter = (t[0] >= u'a' && t[0] <= u'z') ? QChar(t[0].unicode() - 32) : t[0];
    if (letterPc(letter) < 0)
        return std::nullopt;
    QString root(letter);
    if (t.size() > 1 && isAccidental(t[1]))
        root += t[1] == u'#' ? u'#' : u'b';
    return root;
}

int estimateSyllables(QStringView text)
{
    auto isAsciiLetter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    auto isVowel = [](QChar lower) {
        switch (lower.unicode()) {
        case u'a': case u'e': case u'i': case u'o': case u'u': case u'y': return true;
        default: return false;
        }
    };
    qint64 total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isAsciiLetter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        int runs = 0;
        bool inVowels = false;
        while (i < text.size() && isAsciiLetter(text[i])) {
            const bool vowel = isVowel(asciiLower(text[i]));
            if (vowel && !inVowels)
                ++runs;
            inVowels = vowel;
            ++i;
        }
        const QChar lastChar = asciiLower(text[i - 1]);
        const bool endsInLe = i - start >= 2 && lastChar == u'e' && asciiLower(text[i - 2]) == u'l';
        if (runs > 1 && lastChar == u'e' && !endsInLe)
            --runs;
        total += std::clamp(runs, 1, 9);
    }
    return static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
}
