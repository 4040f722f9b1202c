#pragma once

#include "core/json_read.h"
#include "core/local_date_time.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Clock;

// One remembered version of a record's lyrics.
struct LyricsSnapshot {
    LocalDateTime at;
    QString text{};

    // Throws RecordReadError when "at" is missing or not a date-time; a missing "text" is "".
    static LyricsSnapshot fromJson(const Json& obj);
    Json toJson() const;

    bool operator==(const LyricsSnapshot&) const = default;
};

// Earlier wordings of lyrics, per record id, the newest distinct ones first, kept in
// <data folder>/lyrics_history.json (one JSON object keyed by record id, keys in the order
// first added). UI thread only; the file is read once, on first use, and again before a write
// when it changed on disk since this object last read or wrote it (a restore replaced it).
class LyricsHistory
{
public:
    static constexpr int kDefaultLimit = 20;

    LyricsHistory(QString dataDir, Clock& clock, int limit = kDefaultLimit);
    explicit LyricsHistory(QString dataDir);
    ~LyricsHistory();

    // Records text under key unless it is blank or equal to the key's newest snapshot, then
    // writes the whole file atomically. A failed write fails the task; memory keeps the snapshot.
    QCoro::Task<> snapshot(QString key, QString text);
    // A copy of the key's snapshots, newest first; empty for an unknown key.
    QCoro::Task<QList<LyricsSnapshot>> entries(QString key);

    QString filePath() const;

private:
    struct State;
    static QCoro::Task<> ensureLoaded(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
