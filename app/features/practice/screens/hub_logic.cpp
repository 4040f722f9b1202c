/*
 * Turns a list of demos into the texts and the filtered order that a list of them shows. The
 * functions keep no state and change none of the records: each result depends on the arguments,
 * apart from dates, which follow the local time zone. The counting and length helpers feed the
 * longer lines, so wording and rounding stay the same wherever they appear.
 */
#include "features/practice/screens/hub_logic.h"

#include "kit/ui/formatting.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

// Only the count 1 drops the "s", so zero gives "0 demos". The noun has to be one that takes a
// plain "s".
QString countOf(qsizetype count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString demoHubSubtitle(const RecordList<PerformanceProject>& projects)
{
    if (projects.isEmpty())
        return QStringLiteral("Layer tracks into a demo");
    qsizetype layers = 0;
    for (const auto& p : projects)
        layers += p->tracks.size();
    return countOf(projects.size(), QStringLiteral("demo")) + QStringLiteral(" · ")
        + countOf(layers, QStringLiteral("layer")) + QStringLiteral(" recorded");
}

QString demoHubSecondLine(const RecordList<PerformanceProject>& projects)
{
    if (projects.isEmpty())
        return {};
    // The latest time is searched for, so the result does not depend on the order of the list.
    LocalDateTime newest = projects.first()->updatedAt;
    double totalMs = 0;
    for (const auto& p : projects) {
        if (newest < p->updatedAt)
            newest = p->updatedAt;
        for (const auto& t : p->tracks)
            totalMs += double(t->durationMs);
    }
    QString line = QStringLiteral("Last session ") + formatTimestamp(newest);
    // Rounds to the nearest minute: 29,999 ms gives 0 and the part is left out, while 30,000 ms
    // gives 1.
    const qint64 minutes = std::llround(totalMs / 60000.0);
    if (minutes >= 1)
        line += QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral(" min recorded");
    return line;
}

// Layers may overlap, so the length is the furthest end, not the sum. A layer at offset 5,000 ms
// lasting 60,000 ms ends at 65,000 ms and gives "1:05". Part seconds are cut off, and minutes run
// on past 59, so an hour reads "60:00".
std::optional<QString> mixLength(const PerformanceProject& project)
{
    qint64 end = 0;
    for (const auto& t : project.tracks)
        end = std::max(end, t->offsetMs + t->durationMs);
    if (end < 1)
        return std::nullopt;
    const qint64 seconds = end / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString demoTitle(const PerformanceProject& project)
{
    const QString title = project.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled demo") : title;
}

QString demoFacts(const PerformanceProject& project)
{
    QStringList facts;
    const QString artist = project.artist.trimmed();
    if (!artist.isEmpty())
        facts << artist;
    facts << (project.tracks.isEmpty() ? QStringLiteral("No layers yet") : countOf(project.tracks.size(), QStringLiteral("layer")));
    if (const std::optional<QString> length = mixLength(project))
        facts << *length;
    if (!project.takes.isEmpty())
        facts << countOf(project.takes.size(), QStringLiteral("take"));
    // The fixed locale keeps the month name in English like the words around it, whatever the
    // system language.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const LocalDateTime::Fields day = project.updatedAt.toLocal().fields();
    facts << QStringLiteral("Last worked ") + us.toString(QDate(day.year, day.month, day.day), QStringLiteral("MMM d"));
    return facts.join(QStringLiteral(" · "));
}

RecordList<PerformanceProject> visibleDemos(const RecordList<PerformanceProject>& projects,
    const DemoHubFilters& filters, const QHash<QString, QString>& albumOf, const QHash<QString, bool>& missing)
{
    const QString query = filters.search.trimmed().toLower();
    RecordList<PerformanceProject> open;
    RecordList<PerformanceProject> done;
    for (const auto& p : projects) {
        if (!query.isEmpty() && !p->title.toLower().contains(query) && !p->artist.toLower().contains(query))
            continue;
        if ((filters.filter == DemoFilter::working && p->finished) || (filters.filter == DemoFilter::finished && !p->finished))
            continue;
        // A demo without an entry in albumOf yields a null string, so it drops out when a named
        // album is chosen.
        if (filters.album && albumOf.value(p->id) != *filters.album)
            continue;
        // A demo without an entry in the missing map counts as having its audio and stays in the
        // list.
        if (!filters.includeMissing && missing.value(p->id))
            continue;
        (p->finished ? done : open).append(p);
    }
    // Two lists are filled in one pass and joined, which keeps the given order inside each group.
    return open + done;
}

// Comparing two of these strings shows whether demos or layer files changed. Demo "a" with files
// "x" and "y" followed by an empty demo "b" gives "a.x,y|b."; a changed order also changes the
// string, but a new title does not.
QString localitySignature(const RecordList<PerformanceProject>& projects)
{
    QStringList parts;
    parts.reserve(projects.size());
    for (const auto& p : projects) {
        QStringList files;
        for (const auto& t : p->tracks)
            files << t->fileName;
        parts << p->id + QLatin1Char('.') + files.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('|'));
}
