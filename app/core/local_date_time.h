#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>
#include <string_view>

// A point in time with microsecond precision, as the stores write it: local wall-clock time
// unless it was read with a zone, in which case it stays UTC and is written with a trailing "Z".
class LocalDateTime
{
public:
    struct Fields {
        int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    };

    LocalDateTime() = default;
    static LocalDateTime fromMicrosecondsSinceEpoch(qint64 us, bool utc = false);
    static LocalDateTime fromMillisecondsSinceEpoch(qint64 ms, bool utc = false);
    // Wall-clock fields in the system time zone (or UTC when utc is set); nullopt when invalid.
    static std::optional<LocalDateTime> fromFields(const Fields& f, bool utc = false);
    // The injectable clock's "now", local.
    static LocalDateTime now();

    qint64 microsecondsSinceEpoch() const { return m_us; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    LocalDateTime toUtc() const { return {m_us, true}; }
    LocalDateTime toLocal() const { return {m_us, false}; }
    // Wall-clock fields in this value's own zone (local or UTC).
    Fields fields() const;

    LocalDateTime addMicroseconds(qint64 us) const { return {m_us + us, m_utc}; }
    LocalDateTime addMilliseconds(qint64 ms) const { return {m_us + ms * 1000, m_utc}; }
    LocalDateTime addSeconds(qint64 s) const { return {m_us + s * 1000000, m_utc}; }

    // yyyy-MM-ddTHH:mm:ss.mmm[uuu][Z]
    QString toIsoString() const;
    std::string toIsoStdString() const;

    // Lenient ISO-8601: date only, or date and time with 'T' or one space, optional fraction
    // and zone. Out-of-range fields do not parse.
    static std::optional<LocalDateTime> parse(std::string_view text);
    static std::optional<LocalDateTime> parse(const QString& text);
    static std::optional<LocalDateTime> parse(const char* text) { return parse(std::string_view(text)); }
    static std::optional<LocalDateTime> parse(const std::string& text) { return parse(std::string_view(text)); }

    friend bool operator==(const LocalDateTime& a, const LocalDateTime& b)
    {
        return a.m_us == b.m_us && a.m_utc == b.m_utc;
    }
    // Ordering is by instant only.
    friend std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b)
    {
        return a.m_us <=> b.m_us;
    }

private:
    LocalDateTime(qint64 us, bool utc) : m_us(us), m_utc(utc) {}
    qint64 m_us = 0;
    bool m_utc = false;
};
