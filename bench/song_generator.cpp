/*
 * Builds test libraries of notes from a seeded generator. generateSongs makes one Random and hands
 * it by reference to makeNote, which passes it on to the helpers for ids, text and timestamps.
 * Since each draw advances that shared state, adding, removing or reordering a draw changes the
 * values that follow it, in later songs too. Which optional fields a song has depends on its index
 * instead, so those proportions stay fixed. writeNotesFile saves the same list as JSON.
 */
#include "song_generator.h"

#include <QFile>

#include <array>
#include <stdexcept>

namespace benchsongs {

namespace {

// splitmix64: the same sequence on every machine and standard library.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Answers 0 to n - 1; n must be positive, as zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    template<class T, size_t N>
    const T& pick(const std::array<T, N>& items)
    {
        return items[static_cast<size_t>(below(static_cast<int>(N)))];
    }

private:
    quint64 m_state;
};

// Mostly English with a sprinkling of other scripts, as a songwriter's notes are.
const std::array<const char*, 40> kWords{
    "night", "river", "light", "Straße", "corazón", "road", "home", "fire", "lune", "ciel", "heart", "city",
    "rain", "gold", "shadow", "morning", "καρδιά", "train", "summer", "dance", "canción", "wind", "stone",
    "window", "always", "ночь", "you", "me", "we", "the", "and", "never", "again", "blue", "over", "Träume",
    "falling", "open", "door", "夜"};
const std::array<const char*, 10> kChords{"Am", "C", "G", "F", "Em", "Dm", "E7", "G/B", "Cmaj7", "F#m"};
const std::array<const char*, 6> kSections{"[Verse 1]", "[Chorus]", "[Verse 2]", "[Chorus]", "[Bridge]", "[Outro]"};
const std::array<const char*, 6> kKeys{"C", "G", "Am", "D", "Em", "F#m"};

// Draws 128 bits as 32 zero-padded hex digits and cuts them into the 8-4-4-4-12 form. Digit 12 is
// replaced by the version 4 and digit 16 by one of 8, 9, a or b, as a random UUID requires.
// Without the padding a small draw would shift the cuts.
QString uuid(Random& r)
{
    const QString hex = QStringLiteral("%1%2")
                            .arg(r.next(), 16, 16, QLatin1Char('0'))
                            .arg(r.next(), 16, 16, QLatin1Char('0'));
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QStringLiteral("-4") + hex.mid(13, 3) + QLatin1Char('-')
           + QLatin1Char("89ab"[r.below(4)]) + hex.mid(17, 3) + QLatin1Char('-') + hex.mid(20, 12);
}

// chars is a minimum: whole words are added until it is reached. For 10, "night" is too short and
// "night river" ends the loop at 11. Zero gives an empty string and draws nothing.
QString words(Random& r, int chars)
{
    QString out;
    while (out.size() < chars) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QString::fromUtf8(r.pick(kWords));
    }
    return out;
}

// Section names repeat after the sixth. The length is checked between lines, so the text may stop
// inside a section but not inside a line, and it can run past chars.
QString lyrics(Random& r, int chars)
{
    QString out;
    for (size_t section = 0; out.size() < chars; ++section) {
        out += QString::fromUtf8(kSections[section % kSections.size()]) + QLatin1Char('\n');
        for (int line = 0; line < 4 && out.size() < chars; ++line) {
            for (int bar = 0; bar < 3; ++bar)
                out += QLatin1Char('[') + QString::fromUtf8(r.pick(kChords)) + QLatin1Char(']') + words(r, 10)
                       + QLatin1Char(' ');
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// Answers a moment less than a day after base. About half the stamps fall on whole milliseconds
// and the rest have microsecond digits, so both forms occur in the data.
LocalDateTime stamp(Random& r, qint64 base)
{
    return LocalDateTime::fromMicrosecondsSinceEpoch(base + r.below(86400) * 1000000LL
                                                     + (r.below(2) ? r.below(1000) * 1000 : r.below(1000000)));
}

Note makeNote(Random& r, int i)
{
    const qint64 base = 1704067200000000LL + i * 3600000000LL; // 2024-01-01 onwards, an hour apart
    Note n;
    n.id = uuid(r);
    n.title = QStringLiteral("Song %1 – ").arg(i + 1) + words(r, 14);
    n.body = words(r, 300);
    n.lyrics = lyrics(r, 1800);
    for (int k = 0; k < 1 + i % 2; ++k)
        n.attachments.append(AudioAttachment{.id = uuid(r),
                                             .createdAt = stamp(r, base),
                                             .fileName = QStringLiteral("rec_%1_%2.m4a").arg(i).arg(k),
                                             .durationMs = 5000 + r.below(240000),
                                             .label = QStringLiteral("Take %1").arg(k + 1)});
    // Songs with other indexes keep folderId unset. Song 15 goes to "album-3".
    if (i % 3 == 0)
        n.folderId = QStringLiteral("album-%1").arg(i % 12);
    // The high byte is fixed at 0xFF, so the colour is opaque and only its RGB part is drawn.
    if (i % 4 == 0)
        n.appearance = Appearance{.iconKey = std::nullopt, .colorValue = 0xFF000000LL + r.below(0xFFFFFF)};
    n.key = QString::fromUtf8(r.pick(kKeys));
    if (i % 2 == 0)
        n.capo = r.below(7);
    n.timeSignature = QStringLiteral("4/4");
    n.tags = QStringList{QString::fromUtf8(r.pick(kWords)), QString::fromUtf8(r.pick(kWords))};
    n.pinned = i % 7 == 0;
    n.finished = i % 3 == 1;
    if (i % 5 == 0)
        n.versions.append(NoteVersion{.label = QStringLiteral("Draft"), .lyrics = lyrics(r, 200), .savedAt = stamp(r, base)});
    if (i % 10 == 0)
        n.writers = {WriterSplit{.name = QStringLiteral("Mara Lindqvist"), .percent = 60},
                     WriterSplit{.name = QStringLiteral("José Ortega"), .percent = 40}};
    // The stamp spreads over a day while bases are an hour apart, so creation order does not
    // follow the index.
    n.createdAt = stamp(r, base);
    // Never earlier than createdAt, and at most 99,999 seconds later.
    n.updatedAt = n.createdAt.addSeconds(r.below(100000));
    return n;
}

} // namespace

QList<Note> generateSongs(int count)
{
    // As the count is part of the seed, a 2,000-song library is not the start of a 10,000-song
    // one.
    Random r(0x6d656c7661727261ULL + static_cast<quint64>(count));
    QList<Note> songs;
    songs.reserve(count);
    for (int i = 0; i < count; ++i)
        songs.append(makeNote(r, i));
    return songs;
}

void writeNotesFile(const QString& path, int count)
{
    Json array = Json::array();
    for (const Note& n : generateSongs(count))
        array.push_back(n.toJson());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    const std::string text = jsonwrite::dump(array);
    f.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace benchsongs
