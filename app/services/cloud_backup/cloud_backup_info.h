#pragma once

#include "core/json_read.h"
#include "core/local_date_time.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The seven text stores that travel to the cloud, by store name (the file name without ".json"),
// in their fixed order; and how a store's base64 text is cut into chunk documents.
namespace cloudstores {

inline constexpr qsizetype kChunkChars = 700000;

const QStringList& names();
bool isKnown(const QString& store);
inline QString fileName(const QString& store) { return store + QStringLiteral(".json"); }

// The slices of at most kChunkChars characters, in order; none for an empty text.
QList<QByteArray> splitChunks(const QByteArray& base64);

// Lower-case hex SHA-256 of bytes.
QString sha256Hex(const QByteArray& bytes);

} // namespace cloudstores

// What the meta document says about the snapshot in the cloud.
struct CloudBackupInfo {
    LocalDateTime uploadedAt; // local time
    QString device = QStringLiteral("unknown device");
    std::optional<QString> deviceId{};
    // Store name → chunk count, in the order the meta lists them (any names the server sent).
    QList<QPair<QString, qint64>> stores{};
    // Store name → digest of the store's bytes; absent for snapshots made before digests.
    QMap<QString, QString> sha256{};

    // The text that identifies the snapshot in the preferences: uploadedAt in local ISO form.
    QString snapshotKey() const { return uploadedAt.toIsoString(); }

    // Reads a meta document ({"name", "fields", …}). Fields of the wrong type read as absent; a
    // missing or unparsable uploadedAt means no usable snapshot (nullopt). Throws
    // CloudBackupException "unexpected answer from the cloud" when doc is not an object.
    static std::optional<CloudBackupInfo> fromMetaDocument(const Json& doc);

    bool operator==(const CloudBackupInfo&) const = default;
};

// What one upload writes into the meta document.
struct CloudBackupMeta {
    LocalDateTime uploadedAt; // written in UTC with "Z"
    QString device;
    QString deviceId;
    QList<qint64> counts{}; // one per store, in cloudstores::names() order
    QMap<QString, QString> sha256{}; // stores that have chunks

    // {"fields":{uploadedAt, device, deviceId, stores (all seven, fixed order), sha256}}
    Json toDocumentBody() const;
};

// Checks the chunk counts a restore would fetch: only known stores count, each 0..1000 and
// 2000 in all; else CloudBackupException "cloud backup meta is damaged (<store>: <count> chunks)".
// Answers the known stores with their counts in the meta's order.
QList<QPair<QString, qint64>> checkedRestoreCounts(const CloudBackupInfo& info);
