// Commands of the lyrics benchmark: a deterministic songbook, the engine's rendering of it, and
// the chord list of a rendered file for the comparison with the awk reference.

#include "cli.h"

#include "features/lyrics/chord_markup.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
#include <random>

namespace {

using cli::Args;

// Produces input for the chord parser and lists the chords it finds. Songbook builds its text from
// one random engine shared by its methods, so adding, removing or reordering a pick() call changes
// what is generated after it. render reads such a book, has songsOf cut it at the "---" lines,
// parses each song twice and writes the chords, one per line, to two files; chordList parses a
// whole file once and prints to standard output. These functions run as commands, handed to
// cli::addCommands at the end.
class Songbook {
public:
    explicit Songbook(quint64 seed) : m_rng(seed) {}

    // Songs separated by "---" lines until the text holds at least `bytes` UTF-8 bytes.
    QByteArray generate(qint64 bytes)
    {
        QByteArray out;
        out.reserve(bytes + 4096);
        // The size is tested only before a song is added, so the last one is whole and the text
        // may run past `bytes`; the spare 4096 in the reserve leaves room for that.
        for (int n = 0; out.size() < bytes; ++n) {
            if (n > 0)
                out += "---\n";
            QString song = this->song(n);
            // About one song in ten gets CRLF line ends. The separator is added outside this
            // replacement and keeps its plain "\n", which songsOf needs: it compares the whole
            // line with "---", and a trailing "\r" would not match.
            if (pick(10) == 0)
                song.replace(u'\n', QStringLiteral("\r\n"));
            out += song.toUtf8();
        }
        return out;
    }

private:
    std::mt19937_64 m_rng;

    // Gives 0 to n - 1; n must be above zero, since it is the divisor. The standard fixes the
    // numbers mt19937_64 yields for a seed but not how its distributions map them, while this
    // remainder is the same everywhere.
    int pick(int n) { return int(m_rng() % quint64(n)); }

    template <std::size_t N>
    QString from(const char* const (&items)[N])
    {
        return QString::fromUtf8(items[pick(int(N))]);
    }

    QString chord()
    {
        // Repeated entries act as weights: 4 of the 7 accidentals and 3 of the 27 qualities are
        // empty, so plain chords come up more often than the rarer spellings.
        static const char* const roots[] = {"C", "D", "E", "F", "G", "A", "B"};
        static const char* const accidentals[] = {"", "", "", "", "#", "b", "♭"};
        static const char* const qualities[] = {"", "", "", "m", "m", "7", "m7", "maj7", "Maj7", "sus4",
                                                "sus2", "add9", "(add9)", "dim", "aug", "6", "9", "m7b5",
                                                "ø7", "°", "Δ7", "-7", "+", "7#9", "mno3", "7alt", "m(maj7)"};
        QString c = from(roots) + from(accidentals) + from(qualities);
        const int bass = pick(10);
        // One chord in ten gets a bass note, as in "C/G", and one in ten ends in "/9", where a
        // number follows the slash.
        if (bass == 0)
            c += u'/' + from(roots) + from(accidentals);
        else if (bass == 1)
            c += QStringLiteral("/9");
        return c;
    }

    QString word()
    {
        static const char* const words[] = {
            "love", "night", "fire", "river", "heart", "you", "me", "the", "and", "we", "holding",
            "on", "beautiful", "tonight", "morning", "light", "away", "home", "don't", "rhythm",
            "table", "dream", "falling", "shadow", "rain", "city", "stay", "forever", "café", "naïve",
            "señor", "déjà", "über", "coração", "καρδιά", "νύχτα", "αγάπη", "φως", "θάλασσα"};
        return from(words);
    }

    QString line()
    {
        QStringList parts;
        const int count = 4 + pick(6);
        for (int i = 0; i < count; ++i) {
            QString w = word();
            if (pick(3) == 0) {
                const QString c = chord();
                const int form = pick(8);
                // The chord goes inside a word only if that has three or more UTF-16 units. `at`
                // is then 1 to size - 1, which leaves text on both sides: for "love" it is 1, 2 or
                // 3, and 1 with "Am" makes "l[Am]ove". Shorter words fall through to the last
                // branch.
                if (form == 0 && w.size() > 2) {
                    const int at = 1 + pick(int(w.size()) - 1);
                    w.insert(at, u'[' + c + u']');
                } else if (form == 1) {
                    w.prepend(QStringLiteral("[ ") + c + QStringLiteral(" ]"));
                } else {
                    w.prepend(u'[' + c + u']');
                }
            }
            parts.append(w);
        }
        if (pick(12) == 0) {
            static const char* const marks[] = {"[x2]", "[N.C.]", "[(Am)]", "[Capo 2]"};
            parts.append(from(marks));
        }
        return parts.join(pick(15) == 0 ? QStringLiteral("  ") : QStringLiteral(" "));
    }

    QString header(int section)
    {
        static const char* const words[] = {"Verse", "Chorus", "Pre-Chorus", "Bridge", "Intro", "Outro"};
        const QString word = from(words);
        const QString numbered = pick(2) ? word + u' ' + QString::number(section + 1) : word;
        return pick(3) ? u'[' + numbered + u']' : numbered + u':';
    }

    QString song(int n)
    {
        QString text = QStringLiteral("Song %1\n\n").arg(n + 1);
        const int sections = 4 + pick(4);
        for (int s = 0; s < sections; ++s) {
            text += header(s) + u'\n';
            const int lines = 3 + pick(3);
            for (int l = 0; l < lines; ++l)
                text += line() + u'\n';
            // The blank line after each section also ends the song in a newline, so the "---" that
            // generate() adds starts a line of its own.
            text += u'\n';
        }
        return text;
    }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cli::UsageError(("cannot read " + path).toStdString());
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw cli::UsageError(("cannot write " + path).toStdString());
}

// Tokens without a chord are skipped and nothing marks where a line or song ended, so the result
// is one flat list.
void appendChords(QString& out, const QList<QList<ChordToken>>& lines)
{
    for (const QList<ChordToken>& line : lines) {
        for (const ChordToken& token : line) {
            if (token.chord) {
                out += *token.chord;
                out += u'\n';
            }
        }
    }
}

// The songs of a songbook: the texts between lines that read "---".
QList<QStringView> songsOf(QStringView book)
{
    QList<QStringView> songs;
    qsizetype songStart = 0;
    qsizetype lineStart = 0;
    // The views point into the book's own characters and must not outlive them. For "a\n---\nb"
    // the separator is found at 2, "a\n" is stored, and songStart moves to 6, where "b" begins.
    while (lineStart <= book.size()) {
        qsizetype end = book.indexOf(u'\n', lineStart);
        if (end < 0)
            end = book.size();
        if (book.mid(lineStart, end - lineStart) == u"---") {
            songs.append(book.mid(songStart, lineStart - songStart));
            songStart = end + 1;
        }
        lineStart = end + 1;
    }
    // A book ending in "---" without a newline leaves songStart one past the size, so no song is
    // added; with a newline after it, an empty last song is.
    if (songStart <= book.size())
        songs.append(book.mid(songStart));
    return songs;
}

int songbook(Args& args)
{
    const int bytes = args.intOption(QStringLiteral("bytes")).value_or(5000000);
    const int seed = args.intOption(QStringLiteral("seed")).value_or(7);
    const auto path = args.takeOptional();
    args.expectEnd();
    const QByteArray book = Songbook(quint64(seed)).generate(bytes);
    if (path)
        writeFile(*path, book);
    else
        std::fwrite(book.constData(), 1, std::size_t(book.size()), stdout);
    return 0;
}

int render(Args& args)
{
    const int transpose = args.intOption(QStringLiteral("transpose")).value_or(0);
    const QString bookPath = args.take("BOOK");
    const QString transposedPath = args.take("OUT-T");
    const QString numberedPath = args.take("OUT-N");
    args.expectEnd();
    const QString book = QString::fromUtf8(readFile(bookPath));
    QString transposed;
    QString numbered;
    transposed.reserve(book.size() / 8);
    numbered.reserve(book.size() / 8);
    for (QStringView view : songsOf(book)) {
        // The song is read in place: the book outlives it.
        const QString song = QString::fromRawData(view.data(), view.size());
        appendChords(transposed, parseChordPro(song, transpose));
        // The key root is detected per song, which is why the book is split first; the transposed
        // pass above passes none.
        appendChords(numbered, parseChordPro(song, 0, detectKeyRoot(song)));
    }
    writeFile(transposedPath, transposed.toUtf8());
    writeFile(numberedPath, numbered.toUtf8());
    return 0;
}

int chordList(Args& args)
{
    const QString path = args.take("FILE");
    args.expectEnd();
    QString chords;
    // The file is not split here, so any "---" lines reach the parser as part of the text.
    appendChords(chords, parseChordPro(QString::fromUtf8(readFile(path)), 0));
    const QByteArray bytes = chords.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    return 0;
}

// Initialising this constant is what registers the commands; its value is not read.
[[maybe_unused]] const bool registered = cli::addCommands({
    {QStringLiteral("songbook"), QStringLiteral("[--bytes N] [--seed S] [FILE]"), songbook},
    {QStringLiteral("render"), QStringLiteral("[--transpose N] BOOK OUT-T OUT-N"), render},
    {QStringLiteral("chord-list"), QStringLiteral("FILE"), chordList},
});

} // namespace
