/*
 * Keeps a log of practice seconds per project and local calendar day, and derives streaks, daily
 * minutes and a top-three list from it. The constructor fills the in-memory list from the
 * preferences through PracticeEntry::fromJson; add merges new time into it, drops old days,
 * signals the change and writes the list back through toJson. The figures are computed afresh from
 * that list on call, so there are no cached totals to keep in step. Streak and daily figures count
 * back from the injected clock's today, while topSongs ignores dates.
 */
#include "features/practice/projects/practice_stats.h"

#include "core/clock.h"
#include "core/json_read.h"
#include "core/preferences.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kLogKey = QStringLiteral("practice.log");
// Doubles hold every integer up to here exactly; beyond it a conversion could overflow.
constexpr double kMaxSeconds = 9007199254740992.0;

// Takes decimal digits with an optional leading minus: the digit check turns away what toInt alone
// would accept, such as a plus sign or surrounding spaces. An empty text or a lone "-" fails, and
// a number too large for int fails through ok.
std::optional<int> strictInt(const QString& text)
{
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Absent or null reads as empty; anything but text fails.
std::optional<QString> optionalText(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

qint64 startOfDayMs(const QDate& day) { return day.startOfDay().toMSecsSinceEpoch(); }

// Halves round away from zero: 89 s gives 1 minute, 90 s gives 2.
qint64 roundedMinutes(qint64 seconds) { return std::llround(static_cast<double>(seconds) / 60.0); }

} // namespace

std::optional<PracticeEntry> PracticeEntry::fromJson(const Json& obj)
{
    if (!obj.is_object())
        return std::nullopt;
    const auto d = obj.find("d");
    if (d == obj.end() || !d->is_string())
        return std::nullopt;
    const QStringList parts = QString::fromStdString(d->get<std::string>()).split(QLatin1Char('-'));
    // Padding does not matter: "2026-03-07" reads as the same day as the unpadded "2026-3-7" that
    // toJson writes.
    if (parts.size() < 3)
        return std::nullopt;
    const std::optional<int> year = strictInt(parts[0]);
    const std::optional<int> month = strictInt(parts[1]);
    const std::optional<int> dayOfMonth = strictInt(parts[2]);
    if (!year || !month || !dayOfMonth)
        return std::nullopt;
    const QDate day(*year, *month, *dayOfMonth);
    // Three good numbers are not enough: 2026-2-30 parses but is no calendar date.
    if (!day.isValid())
        return std::nullopt;
    const std::optional<QString> projectId = optionalText(obj, "p");
    const std::optional<QString> title = optionalText(obj, "t");
    if (!projectId || !title)
        return std::nullopt;
    qint64 seconds = 0;
    const auto s = obj.find("s");
    if (s != obj.end() && !s->is_null()) {
        if (!s->is_number())
            return std::nullopt;
        const double value = s->get<double>();
        // NaN has to go before the clamp, which would pass it through to an undefined integer
        // conversion. Infinities are clamped, and fractions are cut towards zero, so 90.7 becomes
        // 90.
        if (std::isnan(value))
            return std::nullopt;
        seconds = static_cast<qint64>(std::trunc(std::clamp(value, -kMaxSeconds, kMaxSeconds)));
    }
    return PracticeEntry{.day = day, .projectId = *projectId, .title = *title, .seconds = seconds};
}

Json PracticeEntry::toJson() const
{
    Json j = Json::object();
    j["d"] = QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day()).toStdString();
    j["p"] = projectId.toStdString();
    j["t"] = title.toStdString();
    j["s"] = seconds;
    return j;
}

PracticeStats::PracticeStats(Preferences& preferences, Clock& clock, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_clock(clock)
{
    const std::optional<QString> stored = m_preferences.getString(kLogKey);
    if (!stored)
        return;
    const std::optional<Json> list = jsonread::tryParse(stored->toStdString());
    if (!list || !list->is_array())
        return;
    for (const Json& element : *list) {
        std::optional<PracticeEntry> entry = PracticeEntry::fromJson(element);
        if (!entry)
            break;
        m_entries.append(std::move(*entry));
    }
}

QDate PracticeStats::dayOf(const LocalDateTime& instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant.millisecondsSinceEpoch(), Qt::LocalTime).date();
}

QDate PracticeStats::today() const { return dayOf(m_clock.now()); }

QCoro::Task<> PracticeStats::add(QString projectId, qint64 seconds, QString title)
{
    if (seconds < kMinimumSeconds)
        co_return;
    // Read once, so the merge, the new entry and the cut-off agree even if midnight passes
    // meanwhile.
    const QDate day = today();
    const auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const PracticeEntry& e) {
        return e.day == day && e.projectId == projectId;
    });
    // Later practice of a project on the same day joins its entry and replaces the title: 40 s and
    // then 50 s leave one entry of 90 s.
    if (same != m_entries.end()) {
        same->seconds += seconds;
        same->title = title;
    } else {
        m_entries.append(PracticeEntry{.day = day, .projectId = projectId, .title = title, .seconds = seconds});
    }
    // Instants, not day counts: across a change of daylight-saving time the cut-off moves by an hour.
    const qint64 cutOffMs = startOfDayMs(day) - kRetentionSeconds * 1000;
    // The comparison is strict: with no clock change in between, a day 366 days back stays and one
    // 367 days back goes.
    m_entries.removeIf([&](const PracticeEntry& e) { return startOfDayMs(e.day) < cutOffMs; });
    // Listeners already see the new entries here, before the write below has finished; a failing
    // write does not take the change back.
    emit changed();

    Json list = Json::array();
    for (const PracticeEntry& e : std::as_const(m_entries))
        list.push_back(e.toJson());
    const QString text = QString::fromStdString(jsonwrite::dump(list));
    auto storing = m_preferences.setString(kLogKey, text);
    co_await std::move(storing);
}

int PracticeStats::currentStreak() const
{
    QSet<QDate> days;
    for (const PracticeEntry& e : m_entries)
        days.insert(e.day);
    // With practice on the 4th, 6th and 7th and today the 8th, counting starts at the 7th and
    // gives 2. When neither today nor yesterday has an entry the result is 0.
    QDate day = today();
    if (!days.contains(day))
        day = day.addDays(-1);
    int count = 0;
    while (days.contains(day)) {
        ++count;
        day = day.addDays(-1);
    }
    return count;
}

int PracticeStats::daysPracticedInLast() const
{
    QSet<QDate> days;
    for (const PracticeEntry& e : m_entries)
        days.insert(e.day);
    const QDate now = today();
    int count = 0;
    for (int i = 0; i < 7; ++i)
        if (days.contains(now.addDays(-i)))
            ++count;
    return count;
}

QList<qint64> PracticeStats::dailyMinutes(int n) const
{
    QList<qint64> out;
    if (n <= 0)
        return out;
    // Seconds are summed before rounding: two projects with 40 s each on one day give 80 s and so
    // 1 minute, where rounding first would give 2.
    QHash<QDate, qint64> perDay;
    for (const PracticeEntry& e : m_entries)
        perDay[e.day] += e.seconds;
    const QDate now = today();
    out.reserve(n);
    for (int i = n - 1; i >= 0; --i)
        out.append(roundedMinutes(perDay.value(now.addDays(-i), 0)));
    return out;
}

QList<PracticeSong> PracticeStats::topSongs() const
{
    struct Group {
        QString title;
        qint64 seconds = 0;
    };
    QList<Group> groups;
    // Holds positions rather than pointers, since appending can move the groups. They stop being
    // valid once the sort below reorders the list.
    QHash<QString, qsizetype> indexOf;
    for (const PracticeEntry& e : m_entries) {
        auto it = indexOf.find(e.projectId);
        if (it == indexOf.end()) {
            it = indexOf.insert(e.projectId, groups.size());
            groups.append(Group{});
        }
        Group& g = groups[*it];
        g.seconds += e.seconds;
        // Overwritten on every pass, so the title of the project's last entry in the log wins.
        g.title = e.title;
    }
    // Compares seconds, not rounded minutes: 100 s ranks above 95 s although both show as 2.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.seconds > b.seconds; });
    QList<PracticeSong> out;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, groups.size()); ++i) {
        const Group& g = groups[i];
        out.append({.title = g.title.trimmed().isEmpty() ? QStringLiteral("Untitled song") : g.title,
                    .minutes = roundedMinutes(g.seconds)});
    }
    return out;
}
