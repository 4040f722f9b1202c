/*
 * Turns a running order into a few text hints with three scans: slow runs, key jumps between
 * neighbours, and songs not performed lately. The scans append to one list in that order, so an
 * early scan can use up the room of a later one. Keys are compared by their places on the circle
 * of fifths, reached through a pitch class.
 */
#include "features/setlist/set_flow.h"

#include <QHash>
#include <QRegularExpression>

#include <cstdlib>

namespace {

constexpr int kMaxHints = 3;
constexpr qint64 kSlowBpm = 84;
constexpr int kKeyJumpSteps = 4;
// The LL suffix makes the product 64-bit; 1,209,600,000,000 would overflow an int.
constexpr qint64 kLatelyMicroseconds = 14LL * 24 * 60 * 60 * 1000000;

QString shownTitle(const Song& song)
{
    const QString title = song.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

bool isSlow(const Song& song)
{
    // A missing tempo or one below 1 counts as not slow, so such a song ends a run.
    return song.bpm && *song.bpm >= 1 && *song.bpm <= kSlowBpm;
}

std::optional<int> pitchClass(QStringView root)
{
    static const QHash<QString, int> classes{
        {QStringLiteral("C"), 0},   {QStringLiteral("C#"), 1}, {QStringLiteral("Db"), 1},  {QStringLiteral("D"), 2},
        {QStringLiteral("D#"), 3},  {QStringLiteral("Eb"), 3}, {QStringLiteral("E"), 4},   {QStringLiteral("E#"), 5},
        {QStringLiteral("F"), 5},   {QStringLiteral("F#"), 6}, {QStringLiteral("Gb"), 6},  {QStringLiteral("G"), 7},
        {QStringLiteral("G#"), 8},  {QStringLiteral("Ab"), 8}, {QStringLiteral("A"), 9},   {QStringLiteral("A#"), 10},
        {QStringLiteral("Bb"), 10}, {QStringLiteral("B"), 11}, {QStringLiteral("Cb"), 11},
    };
    const auto it = classes.constFind(root.toString());
    if (it == classes.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

std::optional<int> fifthsIndex(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    const QString text = key->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression rootPattern(QStringLiteral("^([A-G](?:#|b)?)"));
    const QRegularExpressionMatch m = rootPattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    std::optional<int> pc = pitchClass(m.capturedView(1));
    if (!pc)
        return std::nullopt;
    // "Am" goes from 9 to (9 + 3) % 12 = 0, the pitch class of C.
    if (text.endsWith(u'm'))
        *pc = (*pc + 3) % 12;
    // A fifth is seven semitones, so multiplying by 7 modulo 12 counts fifths from C: D is 2 and
    // gives 14 % 12 = 2, F is 5 and gives 35 % 12 = 11.
    return (*pc * 7) % 12;
}

QStringList analyzeSetFlow(const QList<Song>& songs, const LocalDateTime& now)
{
    QStringList hints;
    if (songs.size() < 2)
        return hints;

    const Song* runStart = nullptr;
    int runLength = 0;
    for (const Song& song : songs) {
        if (!isSlow(song)) {
            runStart = nullptr;
            runLength = 0;
            continue;
        }
        if (!runStart)
            runStart = &song;
        // The length is tested before it grows, so the hint falls on the third slow song and a run
        // of five still gives just one.
        if (runLength == 2)
            hints << QStringLiteral("Three slow songs in a row from “") + shownTitle(*runStart)
                    + QStringLiteral("” — consider something up-tempo between them.");
        ++runLength;
    }

    for (qsizetype i = 1; i < songs.size() && hints.size() < kMaxHints; ++i) {
        const Song& previous = songs.at(i - 1);
        const Song& current = songs.at(i);
        const std::optional<int> a = fifthsIndex(previous.songKey);
        const std::optional<int> b = fifthsIndex(current.songKey);
        if (!a || !b)
            continue;
        // The circle closes, so the shorter way round counts: C at 0 and F at 11 differ by 11,
        // which becomes 1.
        int d = std::abs(*a - *b);
        if (d >= 7)
            d = 12 - d;
        if (d < kKeyJumpSteps)
            continue;
        hints << QStringLiteral("Big key jump: “") + shownTitle(previous) + QStringLiteral("” (") + *previous.songKey
                + QStringLiteral(") → “") + shownTitle(current) + QStringLiteral("” (") + *current.songKey
                + QStringLiteral(") — a word to the crowd covers it.");
    }

    const LocalDateTime cutoff = now.addMicroseconds(-kLatelyMicroseconds);
    QStringList stale;
    for (const Song& song : songs) {
        // A song with no performance date counts as stale.
        if (!song.lastPerformedAt || *song.lastPerformedAt < cutoff)
            stale << shownTitle(song);
    }
    // When every song is stale the hint would single out none, so it is dropped.
    if (!stale.isEmpty() && stale.size() < songs.size() && hints.size() < kMaxHints) {
        QString hint = QStringLiteral("Not practised lately: “") + stale.mid(0, 2).join(QStringLiteral("”, “")) + u'”';
        if (stale.size() >= 3)
            hint += QStringLiteral(" +") + QString::number(stale.size() - 2) + QStringLiteral(" more");
        hints << hint + QStringLiteral(" — open them on stage or rehearse the set.");
    }
    // The slow-run scan has no limit of its own, so the cap is applied here.
    return hints.mid(0, kMaxHints);
}
