#pragma once

#include "core/json_read.h"
#include "core/uuid.h"
#include "models/audio_attachment.h"

#include <QList>
#include <QString>

#include <optional>

// One row of a setlist: a song row points to a library song, a note row carries its own text.
// JSON keys are the field names, except liveRecordings, stored under "live".
struct SetlistItem {
    std::optional<QString> songId{};
    std::optional<QString> note{};
    bool played = false;
    QString cue{};
    QList<AudioAttachment> liveRecordings{};
    QString liveNotes{};

    static SetlistItem fromJson(const Json& obj);
    Json toJson() const;

    bool isNoteRow() const { return note.has_value(); }

    bool operator==(const SetlistItem&) const = default;
};

// A thing to do before a gig.
struct ChecklistTask {
    QString label{};
    bool done = false;

    static ChecklistTask fromJson(const Json& obj);
    Json toJson() const;

    bool operator==(const ChecklistTask&) const = default;
};

// A gig (dated, with venue, fee, rating and checklist) or a reusable setlist (isTemplate).
// The name comes first, as the one thing every caller gives; the JSON order is set by toJson.
struct Setlist {
    QString name{};
    QString id = newUuid();
    std::optional<LocalDateTime> date{};
    bool isTemplate = false;
    QString venue{};
    QString address{};
    std::optional<double> fee{};
    bool paid = false;
    QString notes{};
    std::optional<qint64> rating{};
    bool finished = false;
    bool isSample = false;
    std::optional<qint64> targetMinutes{};
    QList<SetlistItem> items{};
    QList<ChecklistTask> checklist{};
    LocalDateTime createdAt = LocalDateTime::now();

    static Setlist fromJson(const Json& obj);
    Json toJson() const;

    // Rows that are not note rows.
    int songCount() const;
    // Rows marked played, note rows included.
    int playedCount() const;

    bool operator==(const Setlist&) const = default;
};
