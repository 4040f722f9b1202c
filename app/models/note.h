#pragma once

#include "core/clock.h"
#include "core/json_read.h"
#include "core/uuid.h"
#include "models/appearance.h"
#include "models/audio_attachment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One saved version of a note's lyrics.
struct NoteVersion {
    QString label{};
    QString lyrics{};
    LocalDateTime savedAt = LocalDateTime::now();

    // A missing label reads "Version"; a missing, non-text or unparsable savedAt reads as now.
    static NoteVersion fromJson(const Json& obj);
    Json toJson() const;

    bool operator==(const NoteVersion&) const = default;
};

// One songwriter's share of a note; the shares need not add up to 100.
struct WriterSplit {
    QString name{};
    qint64 percent = 0;

    static WriterSplit fromJson(const Json& obj);
    Json toJson() const;

    bool operator==(const WriterSplit&) const = default;
};

// One song or idea of the Songs space. Mutable in place: editors change the held note and hand
// it to the notes controller, which stamps updatedAt and saves the whole store. Every member has
// an initializer so designated initializers may leave any out (-Wmissing-field-initializers).
struct Note {
    QString id = newUuid();
    QString title{};
    QString body{};
    // Inline chord markup.
    QString lyrics{};
    // Audio is the only attachment kind; others are dropped on reading.
    QList<AudioAttachment> attachments{};
    // The album (Folder) id.
    std::optional<QString> folderId{};
    Appearance appearance = Appearance::empty();
    std::optional<QString> key{};
    std::optional<qint64> capo{};
    std::optional<QString> timeSignature{};
    QStringList tags{};
    bool pinned = false;
    bool finished = false;
    // Newest first.
    QList<NoteVersion> versions{};
    QList<WriterSplit> writers{};
    LocalDateTime createdAt = LocalDateTime::now();
    LocalDateTime updatedAt = LocalDateTime::now();

    static Note fromJson(const Json& obj);
    Json toJson() const;

    // No words (after trimming) and no attachments.
    bool isEmpty() const;
    QList<AudioAttachment> audioAttachments() const;
    // The lyrics without chord tokens and bracketed headers, runs of spaces and tabs made one space.
    QString plainLyrics() const;
    // The one line shown under the song in search results; positions count UTF-16 units.
    QString matchSnippet(const QString& query) const;
};
