#pragma once

#include "core/clock.h"
#include "core/json_read.h"
#include "core/uuid.h"

#include <QString>

#include <chrono>
#include <optional>

// The kinds of note attachment; the name is the JSON "type".
enum class AttachmentType { audio };
QString attachmentTypeName(AttachmentType type);

// One recording file, referenced by bare file name inside the recordings folder. Notes, setlist
// rows (live recordings) and demo projects (live takes) carry it.
struct AudioAttachment {
    QString id = newUuid();
    LocalDateTime createdAt = LocalDateTime::now();
    QString fileName;
    qint64 durationMs = 0;
    QString label{};

    static AudioAttachment fromJson(const Json& obj);
    Json toJson() const;

    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(durationMs); }
    AudioAttachment copyWith(const QString& newLabel) const;

    bool operator==(const AudioAttachment&) const = default;
};

// The base of every note attachment: reads the kind named by "type". The only kind is audio.
struct Attachment {
    // The attachment of the object's kind, or nullopt for an absent, unlisted or non-text type.
    static std::optional<AudioAttachment> fromJson(const Json& obj);
};
