/*
 * Translates between the backup's meta document, in Firestore's JSON where each value is wrapped
 * in an object that names its type, and the plain structs the backup service works with. Reading
 * is lenient and takes store names and counts as they come, so a restore must pass them through
 * checkedRestoreCounts() before they steer any download. Writing gives a fixed shape that the
 * reader here understands. The chunk and digest helpers define how a store's bytes are cut and
 * identified.
 */
#include "services/cloud_backup/cloud_backup_info.h"

#include "services/cloud_backup/cloud_backup_exception.h"

#include <QCryptographicHash>

namespace cloudstores {

const QStringList& names()
{
    static const QStringList list{QStringLiteral("notes"), QStringLiteral("folders"), QStringLiteral("songs"),
        QStringLiteral("setlists"), QStringLiteral("performances"), QStringLiteral("favourite_lyrics"),
        QStringLiteral("lyrics_history")};
    return list;
}

bool isKnown(const QString& store) { return names().contains(store); }

// A text of 1500000 characters gives slices of 700000, 700000 and 100000; mid() shortens the last
// one by itself. The restore joins them in index order before decoding.
QList<QByteArray> splitChunks(const QByteArray& base64)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < base64.size(); at += kChunkChars)
        chunks.append(base64.mid(at, kChunkChars));
    return chunks;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace cloudstores

namespace {

// The typed value's member when the field is an object holding it with that JSON type.
const Json* typedValue(const Json& fields, const char* field, const char* kind)
{
    if (!fields.is_object())
        return nullptr;
    auto it = fields.find(field);
    if (it == fields.end() || !it->is_object())
        return nullptr;
    auto value = it->find(kind);
    // Points into the caller's document, so it is valid only while that document lives unchanged.
    return value == it->end() ? nullptr : &*value;
}

std::optional<QString> stringValue(const Json& fields, const char* field)
{
    const Json* v = typedValue(fields, field, "stringValue");
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

// integerValue is decimal text; a JSON number is taken too; anything else counts as 0.
qint64 integerValue(const Json& entry)
{
    if (!entry.is_object())
        return 0;
    auto it = entry.find("integerValue");
    if (it == entry.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        // " 12 " gives 12; "12a" or a number beyond 64 bits fails the conversion and counts as 0.
        const qint64 n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// Unwraps {"mapValue": {"fields": {…}}} down to the inner object; if a layer is missing or has the
// wrong type, the result is null.
const Json* mapFields(const Json& fields, const char* field)
{
    const Json* map = typedValue(fields, field, "mapValue");
    if (!map || !map->is_object())
        return nullptr;
    auto it = map->find("fields");
    return it != map->end() && it->is_object() ? &*it : nullptr;
}

Json stringField(const QString& text) { return Json{{"stringValue", text.toStdString()}}; }

} // namespace

std::optional<CloudBackupInfo> CloudBackupInfo::fromMetaDocument(const Json& doc)
{
    if (!doc.is_object())
        throw CloudBackupException(QStringLiteral("unexpected answer from the cloud"));
    // Static, so the reference below stays valid when the document has no fields; the time stamp
    // is then not found and the answer is nullopt.
    static const Json empty = Json::object();
    auto f = doc.find("fields");
    const Json& fields = f != doc.end() && f->is_object() ? *f : empty;

    const Json* stamp = typedValue(fields, "uploadedAt", "timestampValue");
    if (!stamp || !stamp->is_string())
        return std::nullopt;
    const std::optional<LocalDateTime> uploadedAt = LocalDateTime::parse(stamp->get<std::string>());
    if (!uploadedAt)
        return std::nullopt;

    CloudBackupInfo info;
    info.uploadedAt = uploadedAt->toLocal();
    // Without a readable name the default "unknown device" stays.
    if (std::optional<QString> device = stringValue(fields, "device"))
        info.device = *device;
    info.deviceId = stringValue(fields, "deviceId");
    // Unknown names and negative or huge counts are kept here; checkedRestoreCounts() sorts them
    // out.
    if (const Json* stores = mapFields(fields, "stores")) {
        for (auto it = stores->begin(); it != stores->end(); ++it)
            info.stores.append({QString::fromStdString(it.key()), integerValue(it.value())});
    }
    if (const Json* digests = mapFields(fields, "sha256")) {
        for (auto it = digests->begin(); it != digests->end(); ++it) {
            // A value that isn't an object gets end() as a stand-by, and the condition below tests
            // is_object() again before v is used. Digests of the wrong type are left out without
            // an error.
            auto v = it.value().is_object() ? it.value().find("stringValue") : it.value().end();
            if (it.value().is_object() && v != it.value().end() && v->is_string())
                info.sha256.insert(QString::fromStdString(it.key()), QString::fromStdString(v->get<std::string>()));
        }
    }
    return info;
}

Json CloudBackupMeta::toDocumentBody() const
{
    Json stores = Json::object();
    const QStringList& names = cloudstores::names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A counts list shorter than the names is filled up with 0, so each store gets an entry.
        const qint64 count = i < counts.size() ? counts[i] : 0;
        // The number goes out as decimal text, which integerValue() reads back.
        stores[names[i].toStdString()] = Json{{"integerValue", std::to_string(count)}};
    }
    Json digests = Json::object();
    // Walks the fixed names and not the map, so a digest under any other name isn't written.
    for (const QString& name : names) {
        auto it = sha256.constFind(name);
        if (it != sha256.constEnd())
            digests[name.toStdString()] = stringField(*it);
    }
    Json fields = Json::object();
    fields["uploadedAt"] = Json{{"timestampValue", uploadedAt.toUtc().toIsoStdString()}};
    fields["device"] = stringField(device);
    fields["deviceId"] = stringField(deviceId);
    fields["stores"] = Json{{"mapValue", Json{{"fields", stores}}}};
    fields["sha256"] = Json{{"mapValue", Json{{"fields", digests}}}};
    return Json{{"fields", fields}};
}

QList<QPair<QString, qint64>> checkedRestoreCounts(const CloudBackupInfo& info)
{
    constexpr qint64 kMaxPerStore = 1000;
    constexpr qint64 kMaxInAll = 2000;
    QList<QPair<QString, qint64>> known;
    qint64 total = 0;
    for (const auto& [store, count] : info.stores) {
        // Skipped before counting, so an unknown store neither fails the restore nor uses up the
        // total.
        if (!cloudstores::isKnown(store))
            continue;
        // A negative count adds 0, so it can't lower the total. The limit is tested after each
        // store: 1000, 900 and 200 are fine one by one, but the third brings the total to 2100 and
        // throws.
        total += std::max<qint64>(count, 0);
        if (count < 0 || count > kMaxPerStore || total > kMaxInAll)
            throw CloudBackupException(
                QStringLiteral("cloud backup meta is damaged (%1: %2 chunks)").arg(store).arg(count));
        known.append({store, count});
    }
    return known;
}
