/*
 * Converts between instants, held as microseconds since 1970, and calendar fields or ISO-8601
 * text. Parsing walks a cursor over the text to fill the fields, fromFields checks their ranges
 * and turns them into an instant, and formatting goes back through fields(). Calendar arithmetic
 * is done on day numbers, while the system time zone is asked for offsets only for values not
 * marked UTC. Those offsets are kept per day in thread-local tables, one for each direction of
 * conversion, so no locking is needed.
 */
#include "core/local_date_time.h"

#include "core/clock.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <unordered_map>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day comes last. 1970-01-01 becomes year 1969 with day-of-year 306, in era 4 with
    // day-of-era 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// The inverse of daysFromCivil, using the same March-based years and 400-year eras of 146097 days.
// Day 0 gives era 4, year-of-era 369 and day-of-year 306, hence mp 10, which maps back to 1
// January, and the final (m <= 2) moves the year from 1969 to 1970.
void civilFromDays(qint64 z, int& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<qint64>(yoe) + era * 400 + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; fromFields tests the month before calling this.
int daysInMonth(int y, int m)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Rounds toward negative infinity where plain division truncates toward zero, so with a positive b
// the remainder a - result * b is never negative. Times before 1970 depend on this: second -1
// belongs to day -1 at 23:59:59, not to day 0.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// UTC offset (seconds east) in effect at a UTC instant, from the system time zone.
long offsetAtUtc(qint64 utcSeconds)
{
    const time_t t = static_cast<time_t>(utcSeconds);
    struct tm tmv {};
    localtime_r(&t, &tmv);
    return tmv.tm_gmtoff;
}

// Offsets are looked up per day and kept for the days without a transition: the stores
// convert tens of thousands of stamps spread over years per load, and every libc lookup
// re-checks the zone file. Each thread keeps its own small table.
class DayOffsets
{
public:
    // The pointer refers into the table and is invalid once add clears it, so callers use the
    // offset at once.
    const long* find(qint64 day) const
    {
        auto it = m_offsets.find(day);
        return it == m_offsets.end() ? nullptr : &it->second;
    }
    void add(qint64 day, long offset)
    {
        // Bounds the memory by dropping the whole table when full; the entries are simply looked
        // up again when next needed.
        if (m_offsets.size() >= 8192)
            m_offsets.clear();
        m_offsets.emplace(day, offset);
    }

private:
    std::unordered_map<qint64, long> m_offsets;
};

// Takes the offset at the first and last second of the UTC day; when they agree, it is used for
// the whole day and kept.
long cachedOffsetAtUtc(qint64 utcSeconds)
{
    thread_local DayOffsets cache;
    const qint64 day = floorDiv(utcSeconds, 86400);
    if (const long* offset = cache.find(day))
        return *offset;
    const long a = offsetAtUtc(day * 86400);
    const long b = offsetAtUtc(day * 86400 + 86399);
    // The offset changes during this day, so no single value fits it. The exact instant is looked
    // up and nothing is cached.
    if (a != b)
        return offsetAtUtc(utcSeconds);
    cache.add(day, a);
    return a;
}

// The UTC instant of a local wall-clock time (naive seconds: the fields read as if UTC).
// In a gap or a fold it follows mktime's choice.
qint64 utcFromLocalNaive(qint64 naive)
{
    // Separate from the table in cachedOffsetAtUtc because the keys here are local days, which
    // begin at other instants than the UTC days of the same number.
    thread_local DayOffsets cache;
    const qint64 day = floorDiv(naive, 86400);
    if (const long* offset = cache.find(day))
        return naive - *offset;
    auto viaMktime = [](qint64 n) -> qint64 {
        const qint64 days = floorDiv(n, 86400);
        const qint64 secs = n - days * 86400;
        int y, m, d;
        civilFromDays(days, y, m, d);
        struct tm tmv {};
        tmv.tm_year = y - 1900;
        tmv.tm_mon = m - 1;
        tmv.tm_mday = d;
        tmv.tm_hour = static_cast<int>(secs / 3600);
        tmv.tm_min = static_cast<int>(secs / 60 % 60);
        tmv.tm_sec = static_cast<int>(secs % 60);
        // A negative value lets mktime decide whether daylight saving time applies.
        tmv.tm_isdst = -1;
        return static_cast<qint64>(mktime(&tmv));
    };
    const qint64 a = viaMktime(day * 86400);
    const qint64 b = viaMktime(day * 86400 + 86399);
    // The first and last second of a day without a transition lie 86399 seconds apart. If clocks
    // go forward an hour that day the difference is 82799, and the time is then converted on its
    // own without caching.
    if (b - a != 86399)
        return viaMktime(naive);
    // Seconds east of UTC: two hours east, local midnight falls 7200 seconds before UTC midnight,
    // so a is day * 86400 - 7200 and the offset is 7200.
    const long offset = static_cast<long>(day * 86400 - a);
    cache.add(day, offset);
    return naive - offset;
}

// --- parsing -----------------------------------------------------------------------------

struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    // Gives NUL at the end, so the parser can compare the next character without a bounds check of
    // its own.
    char peek() const { return atEnd() ? '\0' : s[i]; }
    bool digitAt(size_t k) const { return i + k < s.size() && s[i + k] >= '0' && s[i + k] <= '9'; }
    // Reads n digits without checking them or the end of the text, so digitRun must have shown at
    // least n digits beforehand.
    int digits(int n)
    {
        int v = 0;
        for (int k = 0; k < n; ++k)
            v = v * 10 + (s[i++] - '0');
        return v;
    }
    size_t digitRun() const
    {
        size_t k = 0;
        while (digitAt(k))
            ++k;
        return k;
    }
};

} // namespace

LocalDateTime LocalDateTime::fromMicrosecondsSinceEpoch(qint64 us, bool utc) { return {us, utc}; }

LocalDateTime LocalDateTime::fromMillisecondsSinceEpoch(qint64 ms, bool utc) { return {ms * 1000, utc}; }

LocalDateTime LocalDateTime::now() { return Clock::instance().now(); }

// Floors, so one microsecond before 1970 is millisecond -1 rather than 0.
qint64 LocalDateTime::millisecondsSinceEpoch() const { return floorDiv(m_us, 1000); }

std::optional<LocalDateTime> LocalDateTime::fromFields(const Fields& f, bool utc)
{
    // The month is tested before daysInMonth uses it as an index. A leap second written as 60 is
    // refused.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour < 0
        || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59
        || f.microsecond < 0 || f.microsecond > 999999)
        return std::nullopt;
    const qint64 naive = daysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) * 86400
                         + f.hour * 3600 + f.minute * 60 + f.second;
    const qint64 seconds = utc ? naive : utcFromLocalNaive(naive);
    // Microseconds are added after the zone conversion, which works in whole seconds.
    return LocalDateTime(seconds * kMicrosPerSecond + f.microsecond, utc);
}

LocalDateTime::Fields LocalDateTime::fields() const
{
    // Flooring keeps the microsecond part within 0 to 999999 for earlier instants too: -1 µs
    // splits into second -1 and 999999.
    qint64 seconds = floorDiv(m_us, kMicrosPerSecond);
    const int micro = static_cast<int>(m_us - seconds * kMicrosPerSecond);
    if (!m_utc)
        seconds += cachedOffsetAtUtc(seconds);
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 secs = seconds - days * 86400;
    Fields f;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secs / 3600);
    f.minute = static_cast<int>(secs / 60 % 60);
    f.second = static_cast<int>(secs % 60);
    f.microsecond = micro;
    return f;
}

std::string LocalDateTime::toIsoStdString() const
{
    const Fields f = fields();
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour,
                          f.minute, f.second, f.microsecond / 1000);
    // The last three digits appear only when they are not all zero: 120000 µs is written as .120
    // and 120456 µs as .120456.
    if (f.microsecond % 1000 != 0)
        n += std::snprintf(buf + n, sizeof buf - n, "%03d", f.microsecond % 1000);
    // This overwrites the terminating NUL, which is harmless because the string is built from the
    // length n.
    if (m_utc)
        buf[n++] = 'Z';
    return std::string(buf, static_cast<size_t>(n));
}

QString LocalDateTime::toIsoString() const { return QString::fromLatin1(toIsoStdString()); }

std::optional<LocalDateTime> LocalDateTime::parse(const QString& text) { return parse(text.toStdString()); }

std::optional<LocalDateTime> LocalDateTime::parse(std::string_view text)
{
    Cursor c{text};
    Fields f;
    // Date: yyyy-MM-dd or yyyyMMdd.
    if (c.digitRun() == 4 && c.peek() != '\0' && text.size() >= 10 && text[4] == '-') {
        f.year = c.digits(4);
        ++c.i;
        if (c.digitRun() != 2)
            return std::nullopt;
        f.month = c.digits(2);
        if (c.peek() != '-')
            return std::nullopt;
        ++c.i;
        // A third day digit is left unread here and then refused as a separator below.
        if (c.digitRun() < 2)
            return std::nullopt;
        f.day = c.digits(2);
    } else if (c.digitRun() >= 8) {
        // The run may be longer than eight digits; a ninth one fails the separator test.
        f.year = c.digits(4);
        f.month = c.digits(2);
        f.day = c.digits(2);
    } else {
        return std::nullopt;
    }

    bool utc = false;
    qint64 zoneOffsetSeconds = 0;
    // A date alone skips this block and stands for local midnight, from the defaults in Fields.
    if (!c.atEnd()) {
        const char sep = c.peek();
        if (sep != 'T' && sep != 't' && sep != ' ')
            return std::nullopt;
        ++c.i;
        // Time: HH, HH:mm, HH:mm:ss, HHmm, HHmmss; a fraction only after seconds.
        if (c.digitRun() < 2)
            return std::nullopt;
        f.hour = c.digits(2);
        bool withSeconds = false;
        if (c.peek() == ':') {
            ++c.i;
            if (c.digitRun() < 2)
                return std::nullopt;
            f.minute = c.digits(2);
            if (c.peek() == ':') {
                ++c.i;
                if (c.digitRun() < 2)
                    return std::nullopt;
                f.second = c.digits(2);
                withSeconds = true;
            }
        } else if (c.digitRun() >= 2) {
            f.minute = c.digits(2);
            if (c.digitRun() >= 2) {
                f.second = c.digits(2);
                withSeconds = true;
            }
        }
        // Refuses a leftover digit: in "123" the hour takes 12 and the single 3 cannot form
        // minutes.
        if (c.digitRun() != 0)
            return std::nullopt;
        if (withSeconds && (c.peek() == '.' || c.peek() == ',')) {
            ++c.i;
            const size_t run = c.digitRun();
            if (run == 0)
                return std::nullopt;
            int micro = 0;
            // Scales the fraction to exactly six digits, padding short ones with zeros and cutting
            // off the rest: .5 gives 500000 and .1234567 gives 123456.
            for (size_t k = 0; k < 6; ++k)
                micro = micro * 10 + (k < run ? c.s[c.i + k] - '0' : 0);
            // Skips the whole run, including digits beyond the sixth that were not used.
            c.i += run;
            f.microsecond = micro;
        }
        // Zone.
        if (c.peek() == 'Z' || c.peek() == 'z') {
            ++c.i;
            utc = true;
        } else if (c.peek() == '+' || c.peek() == '-') {
            const int sign = c.peek() == '-' ? -1 : 1;
            ++c.i;
            // Accepts +02, +0230 and +02:30.
            if (c.digitRun() != 2 && c.digitRun() != 4)
                return std::nullopt;
            const int hh = c.digits(2);
            int mm = 0;
            if (c.peek() == ':') {
                ++c.i;
                if (c.digitRun() != 2)
                    return std::nullopt;
                mm = c.digits(2);
            } else if (c.digitRun() == 2) {
                mm = c.digits(2);
            }
            if (hh > 23 || mm > 59)
                return std::nullopt;
            // The fields are first read as if they were UTC and the offset is taken off at the
            // end. The offset itself is not kept, so the value is written back with Z.
            utc = true;
            zoneOffsetSeconds = sign * (hh * 3600 + mm * 60);
        }
        // Any text after the time or zone makes the whole value fail.
        if (!c.atEnd())
            return std::nullopt;
    }

    // Field ranges are checked here rather than while reading, so 2023-02-29 gets this far and
    // then fails.
    auto value = fromFields(f, utc);
    if (!value)
        return std::nullopt;
    // An offset east of UTC is subtracted: 10:00+02:00 becomes 08:00 UTC. Without a zone, or with
    // Z, this adds zero.
    return value->addSeconds(-zoneOffsetSeconds);
}
