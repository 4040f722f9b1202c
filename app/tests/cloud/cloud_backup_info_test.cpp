/*
 * Checks the parts of the cloud backup that need no server: cutting a store into Base64 slices,
 * writing and reading the meta document, and the checks on counts, document names and account ids.
 * Reading the meta is lenient, so a usable info can still carry bad counts; that is why restore
 * counts go through a second, strict check. The name and id checks keep request paths inside one
 * account's backup.
 */
#include "services/cloud_backup/cloud_backup_exception.h"
#include "services/cloud_backup/cloud_backup_info.h"
#include "services/cloud_backup/cloud_backup_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Json parse(const char* text) { return Json::parse(text); }

// Gives the keys in iteration order, so comparing the result also checks field order. The expected
// lists aren't alphabetical, so Json has to keep insertion order for them to match.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(CloudChunks, StoreSizesGiveTheirChunkCounts)
{
    // Base64 turns 3 bytes into 4 characters: 525,000 bytes give 700,000 characters and fit one
    // slice, one byte more gives 700,004 and needs a second. 1,400,001 bytes give 1,866,668
    // characters, hence 3.
    const std::vector<std::pair<qsizetype, qsizetype>> cases{
        {0, 0}, {1, 1}, {525000, 1}, {525001, 2}, {1050000, 2}, {1400001, 3}};
    for (const auto& [bytes, chunks] : cases) {
        const QByteArray base64 = QByteArray(bytes, 'x').toBase64();
        const QList<QByteArray> slices = cloudstores::splitChunks(base64);
        EXPECT_EQ(slices.size(), chunks) << bytes << " bytes";
        EXPECT_EQ(slices.join(), base64) << "the slices join back, " << bytes << " bytes";
        for (const QByteArray& slice : slices)
            EXPECT_LE(slice.size(), cloudstores::kChunkChars);
    }
}

TEST(CloudMeta, FieldsAreWrittenInOrderWithAllSevenStoresAndTheirDigests)
{
    // Counts go by position in the store order, so the 2 belongs to songs. The stamp ends in
    // 123456 microseconds, which must survive as six decimals in UTC.
    CloudBackupMeta meta{.uploadedAt = LocalDateTime::fromMicrosecondsSinceEpoch(1772701620123456),
        .device = QStringLiteral("Linux (hostA)"),
        .deviceId = QStringLiteral("dev-1"),
        .counts = {1, 0, 2, 0, 0, 0, 0},
        .sha256 = {{QStringLiteral("notes"), QStringLiteral("aa")}, {QStringLiteral("songs"), QStringLiteral("bb")}}};
    const Json body = meta.toDocumentBody();
    const Json& fields = body.at("fields");
    EXPECT_EQ(keysOf(fields), (std::vector<std::string>{"uploadedAt", "device", "deviceId", "stores", "sha256"}));
    EXPECT_EQ(fields.at("uploadedAt").at("timestampValue"), "2026-03-05T09:07:00.123456Z");
    EXPECT_EQ(fields.at("device").at("stringValue"), "Linux (hostA)");
    const Json& stores = fields.at("stores").at("mapValue").at("fields");
    EXPECT_EQ(keysOf(stores), (std::vector<std::string>{"notes", "folders", "songs", "setlists", "performances",
                                  "favourite_lyrics", "lyrics_history"}));
    // Firestore's REST form carries 64-bit integers as strings, so counts are compared as text.
    EXPECT_EQ(stores.at("notes").at("integerValue"), "1");
    EXPECT_EQ(stores.at("songs").at("integerValue"), "2");
    EXPECT_EQ(stores.at("lyrics_history").at("integerValue"), "0");
    const Json& digests = fields.at("sha256").at("mapValue").at("fields");
    // Digests aren't padded the way counts are: a store without one has no entry, while a zero
    // count is still written.
    EXPECT_EQ(keysOf(digests), (std::vector<std::string>{"notes", "songs"}));
    EXPECT_EQ(digests.at("songs").at("stringValue"), "bb");
}

TEST(CloudMeta, WhatItWritesReadsBack)
{
    CloudBackupMeta meta{.uploadedAt = LocalDateTime::fromMicrosecondsSinceEpoch(1772701620000000),
        .device = QStringLiteral("Linux (hostA)"),
        .deviceId = QStringLiteral("dev-1"),
        .counts = {3, 0, 0, 0, 0, 0, 1},
        .sha256 = {{QStringLiteral("notes"), QStringLiteral("aa")}}};
    const std::optional<CloudBackupInfo> info = CloudBackupInfo::fromMetaDocument(meta.toDocumentBody());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->uploadedAt.microsecondsSinceEpoch(), 1772701620000000);
    // The stamp is written in UTC; reading it converts to local time without moving the instant,
    // as the microsecond check above confirms.
    EXPECT_FALSE(info->uploadedAt.isUtc()) << "read as local time";
    EXPECT_EQ(info->device, QStringLiteral("Linux (hostA)"));
    EXPECT_EQ(info->deviceId, QStringLiteral("dev-1"));
    ASSERT_EQ(info->stores.size(), 7);
    EXPECT_EQ(info->stores[0], (QPair<QString, qint64>{QStringLiteral("notes"), 3}));
    EXPECT_EQ(info->stores[6], (QPair<QString, qint64>{QStringLiteral("lyrics_history"), 1}));
    EXPECT_EQ(info->sha256.value(QStringLiteral("notes")), QStringLiteral("aa"));
}

TEST(CloudMeta, ReadingIsLenientFieldByField)
{
    const char* stamp = R"("uploadedAt":{"timestampValue":"2026-03-05T09:07:00Z"})";
    struct Case {
        const char* name;
        std::string doc;
        bool usable;
        QString device;
        std::optional<QString> deviceId;
        QList<QPair<QString, qint64>> stores;
    };
    // Only a missing or unreadable uploadedAt makes the document unusable; other bad fields fall
    // back one by one. A count is taken from a number (3) or numeric text ("2"); "x" or a wrong
    // value type gives 0, and the store stays listed in document order.
    const std::vector<Case> cases{
        {"no fields at all", R"({"name":"x"})", false, {}, {}, {}},
        {"no uploadedAt", R"({"fields":{"device":{"stringValue":"A"}}})", false, {}, {}, {}},
        {"unparsable uploadedAt", R"({"fields":{"uploadedAt":{"timestampValue":"yesterday"}}})", false, {}, {}, {}},
        {"uploadedAt of the wrong type", R"({"fields":{"uploadedAt":{"timestampValue":5}}})", false, {}, {}, {}},
        {"no device", std::string(R"({"fields":{)") + stamp + "}}", true, QStringLiteral("unknown device"), {}, {}},
        {"device of the wrong type", std::string(R"({"fields":{)") + stamp + R"(,"device":{"integerValue":"1"},"deviceId":{"stringValue":7}}})",
            true, QStringLiteral("unknown device"), {}, {}},
        {"counts as text, number, junk", std::string(R"({"fields":{)") + stamp
                + R"(,"stores":{"mapValue":{"fields":{"songs":{"integerValue":3},"notes":{"integerValue":"2"},"folders":{"integerValue":"x"},"setlists":{"stringValue":"4"}}}}}})",
            true, QStringLiteral("unknown device"), {},
            {{QStringLiteral("songs"), 3}, {QStringLiteral("notes"), 2}, {QStringLiteral("folders"), 0},
                {QStringLiteral("setlists"), 0}}},
    };
    for (const Case& c : cases) {
        const std::optional<CloudBackupInfo> info = CloudBackupInfo::fromMetaDocument(Json::parse(c.doc));
        ASSERT_EQ(info.has_value(), c.usable) << c.name;
        if (!info)
            continue;
        EXPECT_EQ(info->device, c.device) << c.name;
        EXPECT_EQ(info->deviceId, c.deviceId) << c.name;
        EXPECT_EQ(info->stores, c.stores) << c.name;
    }
    // A body that isn't an object is an error, not an absent snapshot, so it throws instead of
    // giving nullopt.
    EXPECT_THROW(CloudBackupInfo::fromMetaDocument(parse("[]")), CloudBackupException);
}

TEST(CloudRestoreCounts, OnlyKnownStoresWithSaneCountsPass)
{
    auto infoWith = [](QList<QPair<QString, qint64>> stores) {
        CloudBackupInfo info;
        info.stores = std::move(stores);
        return info;
    };
    // Names are filtered before counts are judged: the unknown name with 5000 chunks is over the
    // limit, yet it is dropped without an exception. A count of 0 is kept, because restore acts on
    // it by removing the store.
    const QList<QPair<QString, qint64>> kept = checkedRestoreCounts(infoWith(
        {{QStringLiteral("../x"), 1}, {QStringLiteral("notes?y"), 5000}, {QStringLiteral("notes"), 2},
            {QStringLiteral("songs"), 0}}));
    EXPECT_EQ(kept, (QList<QPair<QString, qint64>>{{QStringLiteral("notes"), 2}, {QStringLiteral("songs"), 0}}))
        << "unknown names are dropped whatever their count";

    struct Bad {
        QList<QPair<QString, qint64>> stores;
        const char* message;
    };
    // A store may have 0 to 1000 chunks, and the stores together at most 2000. In the third case
    // 1000 + 1000 + 1 crosses the total, so the message names folders although its own count of 1
    // is fine.
    const std::vector<Bad> bad{
        {{{QStringLiteral("notes"), -1}}, "cloud backup meta is damaged (notes: -1 chunks)"},
        {{{QStringLiteral("songs"), 1001}}, "cloud backup meta is damaged (songs: 1001 chunks)"},
        {{{QStringLiteral("notes"), 1000}, {QStringLiteral("songs"), 1000}, {QStringLiteral("folders"), 1}},
            "cloud backup meta is damaged (folders: 1 chunks)"},
    };
    for (const Bad& b : bad) {
        try {
            checkedRestoreCounts(infoWith(b.stores));
            ADD_FAILURE() << b.message;
        } catch (const CloudBackupException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(b.message));
        }
    }
    // Exactly 2000 in total is still accepted.
    EXPECT_NO_THROW(checkedRestoreCounts(infoWith({{QStringLiteral("notes"), 1000}, {QStringLiteral("songs"), 1000}})));
}

TEST(CloudDocumentNames, DeletionStaysInsideTheAccountsBackup)
{
    const QString own = QStringLiteral("projects/melvarra/databases/(default)/documents/users/u1/backup/");
    // What follows the prefix must be one plain document id. A further slash or ".." would lead
    // out of the collection, and "?" or "#" would end the path in a URL. The bare prefix names no
    // document, and backupX shows that the slash after backup counts.
    const std::vector<std::pair<QString, bool>> cases{
        {own + QStringLiteral("meta"), true},
        {own + QStringLiteral("notes_12"), true},
        {QStringLiteral("projects/melvarra/databases/(default)/documents/users/u2/backup/meta"), false},
        {QStringLiteral("projects/other/databases/(default)/documents/users/u1/backup/meta"), false},
        {own, false},
        {own + QStringLiteral("a/b"), false},
        {own + QStringLiteral(".."), false},
        {own + QStringLiteral("meta?x=1"), false},
        {own + QStringLiteral("meta#x"), false},
        {QStringLiteral("projects/melvarra/databases/(default)/documents/users/u1/backupX/meta"), false},
    };
    for (const auto& [name, allowed] : cases)
        EXPECT_EQ(CloudBackupService::isOwnBackupDocument(name, QStringLiteral("melvarra"), QStringLiteral("u1")), allowed)
            << name.toStdString();
}

TEST(CloudDocumentNames, AccountIdsAreCheckedBeforeThePathIsBuilt)
{
    // An id is 1 to 128 characters from ASCII letters, digits, "-" and "_". A slash has to fail,
    // since the id becomes one segment of the document path.
    const std::vector<std::pair<QString, bool>> cases{{QStringLiteral("abcXYZ09-_"), true}, {QString(128, u'a'), true},
        {QString(), false}, {QString(129, u'a'), false}, {QStringLiteral("../u2"), false}, {QStringLiteral("u 1"), false},
        {QStringLiteral("u1/backup"), false}, {QStringLiteral("ü"), false}};
    for (const auto& [uid, valid] : cases)
        EXPECT_EQ(CloudBackupService::isValidUid(uid), valid) << uid.toStdString();
}

} // namespace
