// songbook --songs N --seed S DIR: the songbook benchmark's inputs. DIR gets songs.json and
// setlists.json with one gig ("gig") of N song rows and two break rows, and book.txt: the same
// songbook as plain text (the running-order text, then each song's chord sheet, separated by
// form feeds) for a text-to-PDF pipeline to print.

#include "tool_frame.h"

#include "data/repositories.h"
#include "features/lyrics/chord_markup.h"
#include "features/setlist/running_order_text.h"
#include "features/setlist/song_text_export.h"

#include <QDir>
#include <QFile>

#include <random>

using namespace tool;

namespace {

const char* const kWords[] = {"night", "road", "light", "heart", "river", "home", "fire", "rain", "down", "again",
                              "we", "were", "young", "and", "the", "city", "sleeps", "under", "a", "silver",
                              "moon", "hold", "on", "tonight", "never", "let", "go", "running", "back", "to",
                              "you", "my", "friend", "open", "sky", "dancing", "slow", "in", "summer", "air"};
const char* const kKeys[] = {"C", "G", "D", "A", "E", "F", "Bb", "Eb"};
const char* const kSections[] = {"Verse", "Chorus", "Bridge", "Pre-Chorus", "Outro", "Intro"};
const char* const kCues[] = {"Capo 2", "Start soft", "Watch the key change", "Big finish", "Talk first"};

// Produces the random text and numbers from one seeded engine. Each draw advances that engine, so
// adding, removing or reordering a call changes everything generated after it for the same seed.
class Generator
{
public:
    explicit Generator(quint32 seed) : m_random(seed) {}

    // Both ends are included: between(4, 6) can give 4, 5 or 6.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template<class T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        // The upper bound is N - 1 because between() includes it; for the eight keys the index
        // runs from 0 to 7.
        return items[std::size_t(between(0, int(N) - 1))];
    }

    // 4–6 sections of 4–8 lines of 5–9 words, a chord before about every other word.
    QString lyrics(const QString& key)
    {
        // Four chords to draw from: the key itself and the key moved by 5, 7 and 9, the last with
        // an "m" added.
        const QStringList chords{key, transposeChord(key, 5), transposeChord(key, 7), transposeChord(key, 9) + u'm'};
        QStringList lines;
        const int sections = between(4, 6);
        for (int s = 0; s < sections; ++s) {
            if (s > 0)
                lines << QString();
            // The number counts sections through the whole song, not per kind, so a song may start
            // with "[Verse 1]" and go on with "[Chorus 2]".
            lines << QStringLiteral("[%1 %2]").arg(QLatin1String(pick(kSections))).arg(s + 1);
            const int count = between(4, 8);
            for (int l = 0; l < count; ++l) {
                QStringList words;
                const int length = between(5, 9);
                for (int w = 0; w < length; ++w) {
                    QString word = QLatin1String(pick(kWords));
                    // A draw of 0 out of 0 and 1 puts a chord on the word, with no space between,
                    // as in "[G]road".
                    if (between(0, 1) == 0)
                        word.prepend(u'[' + chords.at(between(0, int(chords.size()) - 1)) + u']');
                    words << word;
                }
                lines << words.join(u' ');
            }
        }
        return lines.join(u'\n');
    }

    QString title()
    {
        QString t = QLatin1String(pick(kWords));
        // Every entry of kWords has at least one letter, so the first character exists.
        t[0] = t[0].toUpper();
        return t + u' ' + QLatin1String(pick(kWords)) + u' ' + QLatin1String(pick(kWords));
    }

private:
    std::mt19937 m_random;
};

int songbook(Args& args, const QString&)
{
    const std::optional<QString> songsText = args.option(QStringLiteral("songs"));
    const std::optional<QString> seedText = args.option(QStringLiteral("seed"));
    const QString dir = args.take("DIR");
    args.expectEnd();
    // Text that is not a number converts to 0, which the check below refuses, as it does negative
    // counts.
    const int count = songsText ? songsText->toInt() : 40;
    const quint32 seed = seedText ? seedText->toUInt() : 7;
    if (count <= 0)
        throw UsageError("--songs must be above 0");
    // Makes missing parent folders as well and succeeds when the folder already exists. It comes
    // after the argument checks, so a refused call creates nothing.
    if (!QDir().mkpath(dir))
        throw Failure(QStringLiteral("cannot make %1").arg(dir));

    Generator g(seed);
    // Fixed instead of taken from the clock, so the dates in the stored records do not differ
    // between runs.
    const LocalDateTime stamp = *LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 1, .hour = 12});
    RecordList<Song> songs;
    auto gig = std::make_shared<Setlist>(Setlist{.name = QStringLiteral("Songbook night"),
                                                 .id = QStringLiteral("gig"),
                                                 .date = LocalDateTime::fromFields({.year = 2026, .month = 3, .day = 14}),
                                                 .targetMinutes = 150,
                                                 .createdAt = stamp});
    for (int i = 1; i <= count; ++i) {
        // Drawn before the song because both the lyrics and songKey need the same key.
        const QString key = QLatin1String(g.pick(kKeys));
        // The braces evaluate their values from top to bottom, so title, lyrics, bpm and duration
        // are drawn in that order. Every third song is an own song without an artist. Ids are
        // padded to at least three digits: 1 gives "song-001" and 1000 gives "song-1000".
        auto song = std::make_shared<Song>(Song{.category = i % 3 == 0 ? SongCategory::mySongs : SongCategory::covers,
                                                .id = QStringLiteral("song-%1").arg(i, 3, 10, QLatin1Char('0')),
                                                .title = g.title(),
                                                .artist = i % 3 == 0 ? QString() : QStringLiteral("The Generators"),
                                                .lyrics = g.lyrics(key),
                                                .bpm = g.between(60, 160),
                                                .songKey = key,
                                                .durationSec = g.between(150, 330),
                                                .createdAt = stamp,
                                                .updatedAt = stamp});
        songs << song;
        // Songs 1, 5, 9 and so on get a cue, and only they draw one from the generator.
        gig->items << SetlistItem{.songId = song->id, .cue = i % 4 == 1 ? QLatin1String(g.pick(kCues)) : QString()};
        // Integer division places the breaks: with 40 songs they follow songs 13 and 26. With a
        // single song both results are 0, which i never takes, so no break is added.
        if (i == count / 3 || i == 2 * count / 3)
            gig->items << SetlistItem{.note = QStringLiteral("Break 15 min")};
    }

    JsonSongRepository songStore(dir);
    JsonSetlistRepository setlistStore(dir);
    await(songStore.saveAll(songs));
    await(setlistStore.saveAll(RecordList<Setlist>{gig}));

    // Refers to songs in place and searches from the start on each call; it must not be used after
    // this function returns.
    const SongLookup lookup = [&songs](const QString& id) -> std::shared_ptr<const Song> {
        for (const std::shared_ptr<Song>& s : songs) {
            if (s->id == id)
                return s;
        }
        return nullptr;
    };
    // The running order is the first page and each song adds one, so 40 songs make 41 pages with
    // 40 form feeds between them. Each page ends with a line break before its form feed.
    QStringList pages{setlistToText(*gig, lookup)};
    for (const std::shared_ptr<Song>& s : songs)
        pages << songToChordSheetText(*s);
    QFile book(QDir(dir).filePath(QStringLiteral("book.txt")));
    if (!book.open(QIODevice::WriteOnly) || book.write(pages.join(QStringLiteral("\n\f")).toUtf8() + '\n') < 0)
        throw Failure(QStringLiteral("cannot write %1").arg(book.fileName()));
    printLine(QStringLiteral("songs=%1 gig=%2").arg(count).arg(gig->id));
    return 0;
}

// Marked as not needing --data, because the target folder is the command's own positional
// argument; the folder main() passes is ignored.
const bool registered = addCommands({
    {QStringLiteral("songbook"), QStringLiteral("--songs N --seed S DIR"), false, songbook},
});

} // namespace
