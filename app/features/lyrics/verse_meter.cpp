/*
 * Walks the lyrics once, line by line, and sorts each line into header, text or blank.
 * BlockBuilder collects the lines of the open block and numbers a block within its kind when it
 * closes. Blocks therefore come out with rising start offsets, which blockAt relies on, and with
 * ordinals that referenceFor uses to find the first of a kind.
 */
#include "features/lyrics/verse_meter.h"

#include "features/lyrics/chord_markup.h"

#include <QHash>

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The trimmed content of a verse header line ("[" letter, anything but "]" and line breaks,
// "]"), or none.
std::optional<QString> headerContent(QStringView line)
{
    const QStringView t = line.trimmed();
    // The size test comes first because t[1] is read after it. "[V]" passes, while "[]" and "[1]"
    // do not.
    if (t.size() < 3 || t.front() != u'[' || t.back() != u']' || !isAsciiLetter(t[1]))
        return std::nullopt;
    const QStringView content = t.mid(1, t.size() - 2);
    for (QChar c : content) {
        if (c == u']' || isLineBreak(c))
            return std::nullopt;
    }
    return content.trimmed().toString();
}

// The first word of a header content: everything before its first whitespace or digit.
QString firstWordLower(const QString& content)
{
    // "Verse 2" gives "verse" and "Pre-Chorus" gives "pre-chorus", since a hyphen does not end the
    // word.
    qsizetype end = 0;
    while (end < content.size() && !content[end].isSpace() && !isAsciiDigit(content[end]))
        ++end;
    QString word = content.left(end);
    for (QChar& c : word) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return word;
}

// Every bracket ("[", anything but "]" and line breaks, "]") becomes one space. A "[" whose
// bracket fails at a line break lets every "[" before that break fail too, so the scan stays
// linear on lines full of unmatched brackets.
QString withoutBrackets(QStringView line)
{
    QString out;
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != u'[') {
            out.append(line[i++]);
            continue;
        }
        qsizetype j = i + 1;
        while (j < line.size() && line[j] != u']' && !isLineBreak(line[j]))
            ++j;
        if (j < line.size() && line[j] == u']') {
            out.append(u' ');
            i = j + 1;
        } else {
            // No closing bracket was found, so the text is kept as it stands, "[" included. j is
            // at least i + 1, so the scan moves forward.
            out.append(line.mid(i, j - i));
            i = j;
        }
    }
    return out;
}

class BlockBuilder {
public:
    void open(QString kind, QString label, qsizetype start)
    {
        // Must run before the fields are overwritten, as it files the previous block under its own
        // kind and label.
        close();
        m_kind = std::move(kind);
        m_label = std::move(label);
        m_start = start;
    }

    void addLine(QStringView line, qsizetype offset)
    {
        // No header has set a start, so this line opens a stanza.
        if (m_start < 0)
            m_start = offset;
        const QString text = withoutBrackets(line).trimmed();
        // A line of chords alone, such as "[C] [G]", leaves no text and is not counted.
        if (!text.isEmpty())
            m_lines.append(VerseLineMeter{.syllables = estimateSyllables(text)});
    }

    bool hasHeader() const { return m_kind.has_value(); }

    void close()
    {
        // Nothing to file, so no ordinal is used up. A header without lines is still filed and
        // counted.
        if (m_lines.isEmpty() && !m_kind) {
            m_start = -1;
            return;
        }
        const QString kind = m_kind.value_or(QStringLiteral("stanza"));
        // A new kind starts from 0, so its first block gets 1: verse, chorus, verse are numbered
        // 1, 1, 2.
        const int ordinal = ++m_counters[kind];
        m_blocks.append(VerseBlock{
            .kind = kind,
            .label = m_kind ? m_label : QStringLiteral("Stanza %1").arg(ordinal),
            .ordinal = ordinal,
            .startOffset = m_start,
            .lines = std::move(m_lines),
        });
        m_kind.reset();
        m_label.clear();
        m_start = -1;
        m_lines = {};
    }

    QList<VerseBlock> take()
    {
        close();
        return std::move(m_blocks);
    }

private:
    std::optional<QString> m_kind;
    QString m_label;
    qsizetype m_start = -1;
    QList<VerseLineMeter> m_lines;
    QHash<QString, int> m_counters;
    QList<VerseBlock> m_blocks;
};

} // namespace

QList<VerseBlock> verseBlocks(const QString& lyrics)
{
    BlockBuilder builder;
    qsizetype start = 0;
    while (true) {
        qsizetype end = lyrics.indexOf(u'\n', start);
        if (end < 0)
            end = lyrics.size();
        const QStringView line = QStringView(lyrics).mid(start, end - start);
        const std::optional<QString> content = headerContent(line);
        const QString word = content ? firstWordLower(*content) : QString();
        // A bracketed line whose first word is not a section word falls through and is treated as
        // ordinary text.
        if (content && isSectionWord(word)) {
            builder.open(word, *content, start);
        } else if (!line.trimmed().isEmpty()) {
            builder.addLine(line, start);
        } else if (!builder.hasHeader()) {
            // A blank line ends a stanza only. Below a header it is skipped, and the block runs on
            // to the next header.
            builder.close();
        }
        if (end == lyrics.size())
            break;
        start = end + 1;
    }
    return builder.take();
}

std::optional<VerseBlock> blockAt(const QList<VerseBlock>& blocks, qsizetype offset)
{
    // Searching from the back makes the first hit the last block that starts in time. With starts
    // 0 and 40, offset 39 gives the first block and 40 the second.
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
        if (it->startOffset >= 0 && it->startOffset <= offset)
            return *it;
    }
    return std::nullopt;
}

std::optional<VerseBlock> referenceFor(const QList<VerseBlock>& blocks, const VerseBlock& block)
{
    if (block.ordinal <= 1)
        return std::nullopt;
    for (const VerseBlock& b : blocks) {
        if (b.kind == block.kind && b.ordinal == 1 && !b.lines.isEmpty())
            return b;
    }
    return std::nullopt;
}
