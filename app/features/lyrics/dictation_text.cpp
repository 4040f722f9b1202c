/*
 * Cuts one recognised utterance into words, with line breaks turned into marker words, then builds
 * the lyric text in a single pass. At each position a marker is handled first, then the word is
 * tried together with its successor as a spoken command, and otherwise it is written as a lyric
 * word. The midLine flag carries over whether the next word is joined with a space or capitalised
 * as a line start.
 */
#include "features/lyrics/dictation_text.h"

#include <QList>
#include <QStringList>

#include <array>

namespace {

// A line break inside the recogniser's result, kept as a word of its own.
constexpr QChar kReturnMarker = QChar(0x23CE);

enum class Effect { LineBreak, BlankLine, Header };

struct VoiceCommand {
    QStringView spoken;
    Effect effect;
    QStringView section;
};

constexpr std::array<VoiceCommand, 11> kCommands{{
    {u"new line", Effect::LineBreak, {}},
    {u"next line", Effect::LineBreak, {}},
    {u"νέα γραμμή", Effect::LineBreak, {}},
    {u"new paragraph", Effect::BlankLine, {}},
    {u"empty line", Effect::BlankLine, {}},
    {u"νέα παράγραφος", Effect::BlankLine, {}},
    {u"new verse", Effect::Header, u"Verse"},
    {u"νέα στροφή", Effect::Header, u"Verse"},
    {u"new chorus", Effect::Header, u"Chorus"},
    {u"νέο ρεφρέν", Effect::Header, u"Chorus"},
    {u"new bridge", Effect::Header, u"Bridge"},
}};

bool isTrailingPunctuation(QChar c)
{
    return c == u',' || c == u'.' || c == u'!' || c == u';' || c == QChar(0x00B7) || c == u'?';
}

// The word as a command is matched: lower case, trailing punctuation removed. NFC first, so
// the Greek question mark and ano teleia count as ";" and "·" and precomposed accents compare
// equal; a final capital sigma lowers to "ς" as Greek spells it.
QString commandKey(const QString& word)
{
    QString key = word.normalized(QString::NormalizationForm_C).toLower();
    qsizetype end = key.size();
    while (end > 0 && isTrailingPunctuation(key[end - 1]))
        --end;
    key.truncate(end);
    // Runs after the punctuation is cut, so that in "ΠΑΡΆΓΡΑΦΟΣ." the sigma is the last character
    // by now and the key can equal the table's "παράγραφος".
    if (key.size() > 1 && key.back() == QChar(0x03C3) && key[key.size() - 2].isLetter())
        key.back() = QChar(0x03C2);
    return key;
}

// Each word is reduced to its key before joining, so "New, line." still matches "new line". The
// result points into the static table; null means the pair is no command.
const VoiceCommand* commandFor(const QString& first, const QString& second)
{
    const QString pair = commandKey(first) + u' ' + commandKey(second);
    for (const VoiceCommand& command : kCommands) {
        if (command.spoken == pair)
            return &command;
    }
    return nullptr;
}

// The first character (a whole surrogate pair when there is one) in upper case.
QString capitalised(const QString& word)
{
    const qsizetype n = (word.size() > 1 && word[0].isHighSurrogate() && word[1].isLowSurrogate()) ? 2 : 1;
    return word.left(n).toUpper() + word.mid(n);
}

QStringList wordsOf(const QString& spoken)
{
    QString text = spoken;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // "\r\n" was replaced first, otherwise one such break would yield two markers. The spaces
    // around the marker make it a separate word even in "one\ntwo".
    text.replace(QStringLiteral("\n"), QStringLiteral(" ") + kReturnMarker + u' ');
    // Breaks at either end are markers by now, so trimming does not lose them.
    text = text.trimmed();

    QStringList words;
    qsizetype start = 0;
    // Runs one step past the last character to flush the final word; the i > start test drops the
    // empty pieces between adjacent blanks.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u' ' || text[i] == u'\t') {
            if (i > start)
                words.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

} // namespace

QString lyricsFromSpeech(const QString& spoken, bool atLineStart)
{
    const QStringList words = wordsOf(spoken);
    QString out;
    bool midLine = !atLineStart;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word.size() == 1 && word[0] == kReturnMarker) {
            out.append(u'\n');
            midLine = false;
            continue;
        }
        // With atLineStart set, "hello new line world" becomes "Hello\nWorld": "hello new" is no
        // command, "new line" is, and the last word has no successor to pair with.
        if (i + 1 < words.size()) {
            if (const VoiceCommand* command = commandFor(word, words[i + 1])) {
                switch (command->effect) {
                case Effect::LineBreak:
                    out.append(u'\n');
                    break;
                case Effect::BlankLine:
                    out.append(QStringLiteral("\n\n"));
                    break;
                case Effect::Header:
                    // Keeps a blank line above the header: "hello new verse" gives
                    // "Hello\n\n[Verse]\n". With nothing written yet, the break depends on whether
                    // the caret already stands at a line start.
                    if (!out.isEmpty() && !out.endsWith(QStringLiteral("\n\n")))
                        out.append(out.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n"));
                    else if (out.isEmpty() && !atLineStart)
                        out.append(QStringLiteral("\n\n"));
                    out.append(u'[' + command->section.toString() + QStringLiteral("]\n"));
                    break;
                }
                midLine = false;
                // The command's second word is consumed too, or it would appear in the lyrics.
                ++i;
                continue;
            }
        }
        if (!midLine) {
            out.append(capitalised(word));
        } else {
            if (!out.isEmpty())
                out.append(u' ');
            out.append(word);
        }
        midLine = true;
    }
    return out;
}
