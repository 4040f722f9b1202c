/*
 * Runs the backup service against a fake cloud server and local store files: upload, fetch of the
 * meta, restore, deletion with the account, and the rule for automatic uploads. An upload sends
 * the chunks first and the meta last, so the meta's counts describe chunks already there. A
 * restore takes its chunk list from the info the caller fetched, checks the downloads and only
 * then touches files. Tests typically arrange documents in the fake, run a task to its end with
 * await, then compare the recorded requests, the files and the log.
 */
#include "cloud_fixture.h"

#include "core/app_log.h"
#include "core/net/http_client.h"
#include "support/await.h"

#include <QFile>

#include <vector>

namespace {

using UserPtr = std::shared_ptr<TestUser>;

class CloudBackupServiceTest : public CloudTest
{
protected:
    static QString base(const UserPtr& user) { return QStringLiteral("users/%1/backup/").arg(user->uid()); }

    // The paths below the document root of the requests with this method, in order.
    QStringList paths(const QString& method) const
    {
        QStringList out;
        for (const Json& r : fake().requests())
            if (QString::fromStdString(r.at("method").get<std::string>()) == method)
                out << QString::fromStdString(r.at("path").get<std::string>()).remove(docRoot());
        return out;
    }

    // A meta document with these counts (no digests), uploaded at 2026-03-05T09:07:00Z by another device.
    static void putMeta(const UserPtr& user, const Json& counts, const Json& digests = nullptr)
    {
        Json stores = Json::object();
        // The value goes in as given, so a test can store a count as text, as a number or as junk.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            stores[it.key()] = Json{{"integerValue", it.value()}};
        Json fields{{"uploadedAt", {{"timestampValue", "2026-03-05T09:07:00Z"}}},
            {"device", {{"stringValue", "Windows (hostB)"}}}, {"stores", {{"mapValue", {{"fields", stores}}}}}};
        // With null digests the field is left out, and a restore then has no digest to compare
        // with. Unlike counts, digests come already wrapped in stringValue.
        if (!digests.is_null())
            fields["sha256"] = Json{{"mapValue", {{"fields", digests}}}};
        fake().putDocument(base(user) + QStringLiteral("meta"), fields);
    }

    static void putChunk(const UserPtr& user, const QString& name, const QByteArray& base64)
    {
        fake().putDocument(base(user) + name, Json{{"data", {{"stringValue", base64.toStdString()}}}});
    }

    CloudBackupInfo fetch(const UserPtr& user) const
    {
        const std::optional<CloudBackupInfo> info = await(service->fetchInfo(user));
        // ASSERT_TRUE needs a void function, so this only records the failure, and an empty info
        // lets the caller go on.
        EXPECT_TRUE(info);
        return info.value_or(CloudBackupInfo{});
    }

    // The message of the CloudBackupException task fails with; empty when it does not fail so.
    template<class T>
    static QString failure(QCoro::Task<T> task)
    {
        // Another exception type isn't caught here and fails the test by leaving it.
        try {
            await(std::move(task));
        } catch (const CloudBackupException& e) {
            return e.message();
        }
        return {};
    }

    // Every store file and its ".prerestore" copy, by name, as they are now.
    QMap<QString, QByteArray> snapshotOfFiles() const
    {
        // A missing file has no entry, which keeps it apart from an empty one, so comparing two
        // snapshots shows files created, removed or changed.
        QMap<QString, QByteArray> files;
        for (const QString& store : cloudstores::names()) {
            for (const QString& path : {storePath(store), storePath(store) + QStringLiteral(".prerestore")})
                if (QFile::exists(path))
                    files.insert(path, readFile(path));
        }
        return files;
    }
};

TEST_F(CloudBackupServiceTest, StoreSizesDecideTheChunksUploaded)
{
    struct Case {
        const char* name;
        std::optional<qsizetype> bytes;
        QStringList chunks;
    };
    // The limit is 700,000 Base64 characters a chunk, reached by exactly 525,000 bytes. A missing
    // and an empty store both give no chunk.
    const std::vector<Case> cases{
        {"missing", std::nullopt, {}},
        {"empty", 0, {}},
        {"525,000 bytes", 525000, {QStringLiteral("notes_0")}},
        {"525,001 bytes", 525001, {QStringLiteral("notes_0"), QStringLiteral("notes_1")}},
        {"1,400,001 bytes", 1400001, {QStringLiteral("notes_0"), QStringLiteral("notes_1"), QStringLiteral("notes_2")}},
    };
    for (const Case& c : cases) {
        // This also drops the recorded requests, so the PATCH list below holds only this round's.
        fake().reset();
        // Store files outlive the reset of the fake; without this, a case with no bytes could find
        // the file of an earlier round.
        QFile::remove(storePath(QStringLiteral("notes")));
        if (c.bytes)
            writeStore(QStringLiteral("notes"), QByteArray(*c.bytes, '7'));
        const UserPtr user = signUp(QStringLiteral("a@b.c"));
        await(service->upload(user));

        QStringList expected;
        for (const QString& chunk : c.chunks)
            expected << base(user) + chunk;
        // The meta comes last, and is sent even when there is no chunk.
        expected << base(user) + QStringLiteral("meta");
        EXPECT_EQ(paths(QStringLiteral("PATCH")), expected) << c.name;
        const QString count = QString::number(c.chunks.size());
        EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] backup uploaded (%1/0/0/0/0/0/0 chunks)").arg(count)))
            << c.name << ": " << logLines().join(QLatin1Char('\n')).toStdString();
        const CloudBackupInfo info = fetch(user);
        // notes is first in the store order and is listed even with a count of 0.
        EXPECT_EQ(info.stores.value(0), (QPair<QString, qint64>{QStringLiteral("notes"), c.chunks.size()})) << c.name;
    }
}

TEST_F(CloudBackupServiceTest, TheMetaListsAllSevenStoresInOrderWithTheDigestLast)
{
    const QByteArray notes(525000, 'n');
    writeStore(QStringLiteral("notes"), notes);
    writeStore(QStringLiteral("lyrics_history"), QByteArray()); // empty: no chunk, count 0
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    await(service->upload(user));

    const Json patches = requestsTo(QStringLiteral("/meta"));
    ASSERT_EQ(patches.size(), 1u);
    const Json body = Json::parse(patches[0].at("body").get<std::string>());
    const Json& fields = body.at("fields");
    std::vector<std::string> order;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<std::string>{"uploadedAt", "device", "deviceId", "stores", "sha256"}));
    EXPECT_TRUE(QString::fromStdString(fields.at("uploadedAt").at("timestampValue")).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(QString::fromStdString(fields.at("device").at("stringValue")), CloudBackupService::deviceLabel());
    EXPECT_EQ(QString::fromStdString(fields.at("deviceId").at("stringValue")), preferences.getString("cloud.deviceId"));
    const Json& stores = fields.at("stores").at("mapValue").at("fields");
    std::vector<std::pair<std::string, std::string>> counts;
    for (auto it = stores.begin(); it != stores.end(); ++it)
        counts.emplace_back(it.key(), it.value().at("integerValue").get<std::string>());
    EXPECT_EQ(counts, (std::vector<std::pair<std::string, std::string>>{{"notes", "1"}, {"folders", "0"}, {"songs", "0"},
                          {"setlists", "0"}, {"performances", "0"}, {"favourite_lyrics", "0"}, {"lyrics_history", "0"}}));
    const Json& digests = fields.at("sha256").at("mapValue").at("fields");
    EXPECT_EQ(digests.size(), 1u) << "only stores with chunks";
    // The digest covers the file's raw bytes, not the Base64 text that is sent.
    EXPECT_EQ(QString::fromStdString(digests.at("notes").at("stringValue")), cloudstores::sha256Hex(notes));
    // A finished upload sets this flag, which safeToAutoUpload later accepts as proof of a first
    // sync.
    EXPECT_EQ(preferences.getBool("cloud.syncedOnce"), true);
    const Json database = requestsTo(QStringLiteral("/documents/"));
    // One chunk and the meta: an upload doesn't read anything from the cloud first.
    EXPECT_EQ(database.size(), 2u);
    for (const Json& r : database)
        EXPECT_EQ(r.at("uid"), user->uid().toStdString()) << "every request carries the token";
}

TEST_F(CloudBackupServiceTest, TwoUploadsAtOnceRunOneAfterTheOther)
{
    writeStore(QStringLiteral("notes"), QByteArray(1400001, 'a'));
    writeStore(QStringLiteral("songs"), QByteArray(525001, 'b'));
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    // QCoro tasks start when called, so both uploads are under way before the first await. The
    // service has to hold the second back until the first has sent its meta, or the chunks of both
    // would mix in the order checked below.
    QCoro::Task<> first = service->upload(user);
    QCoro::Task<> second = service->upload(user);
    await(std::move(first));
    await(std::move(second));

    QStringList one;
    for (const char* name : {"notes_0", "notes_1", "notes_2", "songs_0", "songs_1", "meta"})
        one << base(user) + QLatin1String(name);
    EXPECT_EQ(paths(QStringLiteral("PATCH")), one + one);
}

TEST_F(CloudBackupServiceTest, AFailedChunkStopsTheUploadBeforeTheMeta)
{
    // 600,000 bytes give 800,000 characters, so two chunks; the second is refused after the first
    // was stored.
    writeStore(QStringLiteral("notes"), QByteArray(600000, 'a'));
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    fake().force(QStringLiteral("PATCH"), QStringLiteral("notes_1"), 503, QStringLiteral("UNAVAILABLE"));
    EXPECT_EQ(failure(service->upload(user)), QStringLiteral("upload failed (HTTP 503)"));
    // With no meta, the stored notes_0 isn't taken for a snapshot. The flag below stays unset too,
    // so a broken upload doesn't count as a first sync.
    EXPECT_FALSE(fake().getDocument(base(user) + QStringLiteral("meta")));
    EXPECT_FALSE(preferences.getBool("cloud.syncedOnce").has_value());
}

TEST_F(CloudBackupServiceTest, FetchInfoReadsWhatTheCloudHas)
{
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    // A missing meta is a normal state, not an error.
    EXPECT_EQ(await(service->fetchInfo(user)), std::nullopt) << "404: no snapshot";

    putMeta(user, Json{{"notes", 3}, {"songs", "x"}, {"setlists", "2"}});
    const CloudBackupInfo info = fetch(user);
    EXPECT_EQ(info.stores, (QList<QPair<QString, qint64>>{{QStringLiteral("notes"), 3}, {QStringLiteral("songs"), 0},
                               {QStringLiteral("setlists"), 2}}));
    EXPECT_EQ(info.device, QStringLiteral("Windows (hostB)"));
    EXPECT_EQ(info.deviceId, std::nullopt);
    EXPECT_EQ(info.uploadedAt.toUtc().toIsoString(), QStringLiteral("2026-03-05T09:07:00.000Z"));

    // device has a fallback text; uploadedAt, removed next, has none, and its absence voids the
    // whole info.
    fake().omitField(base(user) + QStringLiteral("meta"), QStringLiteral("device"));
    EXPECT_EQ(fetch(user).device, QStringLiteral("unknown device"));
    fake().omitField(base(user) + QStringLiteral("meta"), QStringLiteral("uploadedAt"));
    EXPECT_EQ(await(service->fetchInfo(user)), std::nullopt) << "no uploadedAt: no usable snapshot";

    fake().force(QStringLiteral("GET"), QStringLiteral("/meta"), 500, QStringLiteral("INTERNAL"), 1);
    EXPECT_EQ(failure(service->fetchInfo(user)), QStringLiteral("cloud check failed (HTTP 500)"));
    // A good status with a body that isn't JSON gets its own message, without an HTTP code.
    fake().force(QStringLiteral("GET"), QStringLiteral("/meta"), 200, {}, 1, QByteArray("<html>"));
    EXPECT_EQ(failure(service->fetchInfo(user)), QStringLiteral("unexpected answer from the cloud"));
}

TEST_F(CloudBackupServiceTest, ShrunkTimeOutsEndTheOperationWithTheTimeOutText)
{
    // A separate service with 200 ms limits, so the delayed answer runs into the time-out quickly.
    CloudBackupService quick(preferences, settings(NetworkTimeouts{.transferMs = 200, .metaMs = 200}));
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    fake().delay(QStringLiteral("/meta"), 2000);
    // The helper failure() wouldn't do here: it gives back just the text, and timedOut() has to be
    // checked as well.
    try {
        await(quick.fetchInfo(user));
        ADD_FAILURE() << "no time-out";
    } catch (const NetworkError& e) {
        EXPECT_TRUE(e.timedOut());
        EXPECT_EQ(e.message(), timeoutText(200));
    }
}

TEST_F(CloudBackupServiceTest, ARestoreTakesOnlyTheChunksTheMetaCounts)
{
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    const QByteArray notes = R"([{"id":"n1","title":"Song"}])";
    const QByteArray text = notes.toBase64();
    // The 28 bytes become 40 characters, cut here at 8 and 16. Chunks needn't have the upload's
    // size; they are put together in index order.
    putChunk(user, QStringLiteral("notes_0"), text.left(8));
    putChunk(user, QStringLiteral("notes_1"), text.mid(8, 8));
    putChunk(user, QStringLiteral("notes_2"), text.mid(16));
    putChunk(user, QStringLiteral("notes_3"), QByteArray("bGVmdG92ZXI=")); // an older, longer upload's
    putMeta(user, Json{{"notes", "3"}});
    const CloudBackupInfo info = fetch(user);
    // Drops the meta request made by fetch, so the list below shows restore alone: it reads the
    // chunks the info counts and doesn't ask for the meta again.
    fake().clearRequests();
    await(service->restore(user, info));

    EXPECT_EQ(paths(QStringLiteral("GET")), (QStringList{base(user) + QStringLiteral("notes_0"),
                                                base(user) + QStringLiteral("notes_1"), base(user) + QStringLiteral("notes_2")}));
    EXPECT_EQ(readFile(storePath(QStringLiteral("notes"))), notes);
    EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] restored backup from Windows (hostB)")));
}

TEST_F(CloudBackupServiceTest, ARestoreReplacesOnlyTheListedStoresAndKeepsTheirPreviousCopies)
{
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    const QMap<QString, QByteArray> local{{QStringLiteral("notes"), "[1]"}, {QStringLiteral("songs"), "[2]"},
        {QStringLiteral("setlists"), "[3]"}, {QStringLiteral("folders"), "[4]"}};
    for (auto it = local.begin(); it != local.end(); ++it)
        writeStore(it.key(), it.value());
    putChunk(user, QStringLiteral("notes_0"), QByteArray("[9]").toBase64());
    // Three treatments in one restore: notes has data and is replaced, songs and setlists have
    // count 0 (once as text, once as a number) and are deleted, and folders isn't mentioned and
    // stays.
    putMeta(user, Json{{"notes", "1"}, {"songs", "0"}, {"setlists", 0}});
    await(service->restore(user, fetch(user)));

    EXPECT_EQ(readFile(storePath(QStringLiteral("notes"))), QByteArray("[9]"));
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("songs")))) << "count 0 deletes the store";
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("setlists"))));
    // A copy is kept for the deleted stores too, not just for the replaced one.
    for (const char* store : {"notes", "songs", "setlists"})
        EXPECT_EQ(readFile(storePath(QLatin1String(store)) + QStringLiteral(".prerestore")), local.value(QLatin1String(store)))
            << store;
    EXPECT_EQ(readFile(storePath(QStringLiteral("folders"))), QByteArray("[4]")) << "unlisted: untouched";
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("folders")) + QStringLiteral(".prerestore")));
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("performances"))));
}

TEST_F(CloudBackupServiceTest, AFailingDownloadChangesNoFile)
{
    const QByteArray good = QByteArray(R"([{"id":"n1"},{"id":"n2"}])");
    const QByteArray goodText = good.toBase64();
    struct Case {
        const char* name;
        std::function<void(const UserPtr&)> arrange;
        QString message;
    };
    const std::vector<Case> cases{
        {"a chunk without data",
            [&](const UserPtr& u) {
                // notes_1 exists but lacks the data field, which is reported by chunk name, unlike
                // a document that isn't there.
                putChunk(u, QStringLiteral("notes_0"), goodText.left(12));
                fake().putDocument(base(u) + QStringLiteral("notes_1"), Json{{"other", {{"stringValue", "x"}}}});
                putMeta(u, Json{{"notes", "2"}});
            },
            QStringLiteral("chunk notes_1 is empty")},
        {"a missing chunk",
            [&](const UserPtr& u) {
                putChunk(u, QStringLiteral("notes_0"), goodText.left(12));
                putMeta(u, Json{{"notes", "2"}});
            },
            QStringLiteral("download failed for notes (HTTP 404)")},
        {"slices of two uploads",
            [&](const UserPtr& u) {
                // The first 12 characters decode to [{"id":"n and the rest comes from the other
                // upload, giving [{"id":"n1"},{"id":"x2"}]. That is valid JSON, so only the digest
                // of the whole store can reveal the mix.
                const QByteArray other = QByteArray(R"([{"id":"x1"},{"id":"x2"}])").toBase64();
                putChunk(u, QStringLiteral("notes_0"), goodText.left(12));
                putChunk(u, QStringLiteral("notes_1"), other.mid(12));
                putMeta(u, Json{{"notes", "2"}}, Json{{"notes", {{"stringValue", cloudstores::sha256Hex(good).toStdString()}}}});
            },
            QStringLiteral("cloud copy of notes is incomplete — an upload may still be running; try again in a minute")},
        {"a store that is not JSON",
            [&](const UserPtr& u) {
                // Cut-off JSON in proper Base64, with no digest in the meta, so the JSON check
                // itself has to catch it.
                putChunk(u, QStringLiteral("notes_0"), QByteArray("[{\"id\":").toBase64());
                putMeta(u, Json{{"notes", "1"}});
            },
            QStringLiteral("cloud copy of notes is damaged")},
        {"a count beyond reason",
            [&](const UserPtr& u) { putMeta(u, Json{{"notes", "1001"}}); },
            QStringLiteral("cloud backup meta is damaged (notes: 1001 chunks)")},
    };
    for (const Case& c : cases) {
        fake().reset();
        writeStore(QStringLiteral("notes"), "[0]");
        writeStore(QStringLiteral("songs"), "[5]");
        const UserPtr user = signUp(QStringLiteral("a@b.c"));
        c.arrange(user);
        CloudBackupInfo info = fetch(user);
        // songs needs no download, as 0 means delete. Its file shows whether deletions wait until
        // the other store's download has passed its checks.
        info.stores.append({QStringLiteral("songs"), 0});
        // The .prerestore copies are part of the snapshot, so even making a copy before the
        // failure would show.
        const QMap<QString, QByteArray> before = snapshotOfFiles();
        fake().clearRequests();
        EXPECT_EQ(failure(service->restore(user, info)), c.message) << c.name;
        EXPECT_EQ(snapshotOfFiles(), before) << c.name << ": no file changed";
        // The count is checked before the first chunk is asked for; the other cases fail only
        // after at least one request.
        if (c.message.startsWith(QStringLiteral("cloud backup meta"))) {
            EXPECT_TRUE(fake().requests().empty()) << c.name << ": no request";
        }
    }
}

TEST_F(CloudBackupServiceTest, NamesFromTheMetaNeverBuildARequest)
{
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    putMeta(user, Json{{"../x", "1"}, {"notes?y", "1"}});
    const CloudBackupInfo info = fetch(user);
    fake().clearRequests();
    // Unknown names are dropped, leaving nothing to restore, and the call still ends without an
    // error.
    await(service->restore(user, info));
    EXPECT_TRUE(fake().requests().empty());
    EXPECT_EQ(snapshotOfFiles().size(), 0);
}

TEST_F(CloudBackupServiceTest, AnUploadRestoresOnAnotherInstallation)
{
    // Valid JSON of 900,024 bytes, so 1,200,032 characters in two chunks: the round trip covers
    // joining and the digest.
    const QByteArray notes = QByteArray(R"([{"id":"n1","title":")") + QByteArray(900000, 'x') + "\"}]";
    writeStore(QStringLiteral("notes"), notes);
    writeStore(QStringLiteral("setlists"), "[]");
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    await(service->upload(user));
    QFile::remove(storePath(QStringLiteral("notes")));
    writeStore(QStringLiteral("setlists"), "[1]");
    await(service->restore(user, fetch(user)));
    EXPECT_EQ(readFile(storePath(QStringLiteral("notes"))), notes);
    // The file [] has two bytes and so one chunk; it is restored, unlike a zero-byte store, whose
    // count 0 would delete it.
    EXPECT_EQ(readFile(storePath(QStringLiteral("setlists"))), QByteArray("[]"));
    EXPECT_EQ(readFile(storePath(QStringLiteral("setlists")) + QStringLiteral(".prerestore")), QByteArray("[1]"));
}

TEST_F(CloudBackupServiceTest, DeleteAllRemovesTheBackupInPassesOfOneListing)
{
    struct Case {
        int chunks;
        qsizetype listings;
        size_t left;
    };
    // A pass lists once and deletes the chunks it got, 10 at most in these cases. 25 chunks need
    // passes of 10, 10 and 5 plus a fourth listing that finds nothing. With 250, the work ends
    // after 20 listings, so 200 are gone and 50 stay. The meta is deleted apart from these passes.
    for (const Case& c : {Case{25, 4, 0}, Case{250, 20, 50}}) {
        fake().reset();
        AppLog::resetForTest();
        AppLog::init(dataDir());
        const UserPtr user = signUp(QStringLiteral("a@b.c"));
        putMeta(user, Json{{"notes", "1"}});
        for (int i = 0; i < c.chunks; ++i)
            putChunk(user, QStringLiteral("notes_%1").arg(i), "e30=");
        const UserPtr other = signUp(QStringLiteral("o@b.c"));
        putChunk(other, QStringLiteral("notes_0"), "e30=");
        fake().clearRequests();

        const QString token = await(user->idToken(false));
        // The token is fetched beforehand and handed over; the tests below call deleteAll without
        // one.
        await(service->deleteAll(user, token));
        const QString collection = QStringLiteral("users/%1/backup").arg(user->uid());
        EXPECT_EQ(paths(QStringLiteral("GET")).count(collection), c.listings) << c.chunks;
        EXPECT_EQ(fake().listDocuments(collection + QLatin1Char('/')).size(), c.left) << c.chunks;
        EXPECT_EQ(fake().listDocuments(QStringLiteral("users/%1/").arg(other->uid())).size(), 1u) << "another account's";
        EXPECT_FALSE(fake().getDocument(base(user) + QStringLiteral("meta")));
        EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] cloud backup deleted with account"))) << c.chunks;
    }
}

TEST_F(CloudBackupServiceTest, DeleteAllSkipsListedNamesOutsideTheAccountsBackup)
{
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    const UserPtr other = signUp(QStringLiteral("o@b.c"));
    putChunk(user, QStringLiteral("notes_0"), "e30=");
    putChunk(other, QStringLiteral("notes_0"), "e30=");
    const QString prefix = QStringLiteral("projects/melvarra/databases/(default)/documents/");
    // Listed names are full resource names. This answer mixes a document of the other account, a
    // name that climbs out of the backup, and one proper chunk.
    const Json listing{{"documents",
        {{{"name", (prefix + base(other) + QStringLiteral("notes_0")).toStdString()}},
            {{"name", (prefix + base(user) + QStringLiteral("../../x")).toStdString()}},
            {{"name", (prefix + base(user) + QStringLiteral("notes_0")).toStdString()}}}}};
    fake().force(QStringLiteral("GET"), QStringLiteral("users/%1/backup").arg(user->uid()), 200, {}, 1,
        QByteArray::fromStdString(listing.dump()));
    fake().clearRequests();
    await(service->deleteAll(user));

    // The meta is deleted first and without being listed; this account doesn't even have one. Of
    // the three listed names only the proper chunk follows.
    EXPECT_EQ(paths(QStringLiteral("DELETE")), (QStringList{base(user) + QStringLiteral("meta"), base(user) + QStringLiteral("notes_0")}));
    EXPECT_EQ(logLines().count(QStringLiteral("[cloud] backup cleanup skipped a document outside this account's backup")), 2);
    EXPECT_TRUE(fake().getDocument(base(other) + QStringLiteral("notes_0")));
}

TEST_F(CloudBackupServiceTest, DeleteAllNeverThrows)
{
    const UserPtr user = signUp(QStringLiteral("a@b.c"));
    // A number where the list of documents belongs makes the answer unusable, and the error ends
    // up in the log instead of with the caller.
    fake().force(QStringLiteral("GET"), QStringLiteral("/backup"), 200, {}, 1, QByteArray("{\"documents\":5}"));
    EXPECT_NO_THROW(await(service->deleteAll(user)));
    // This id fails the account id check, so no path is built from it and no request leaves.
    const auto bad = std::make_shared<TestUser>(QStringLiteral("../x"), QStringLiteral("a@b.c"), QStringLiteral("t"));
    fake().clearRequests();
    EXPECT_NO_THROW(await(service->deleteAll(bad)));
    EXPECT_TRUE(fake().requests().empty());
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("[cloud] backup cleanup on account delete failed: unexpected answer from the cloud")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("[cloud] backup cleanup on account delete failed: unexpected account id")));
}

TEST_F(CloudBackupServiceTest, AutomaticUploadsWaitForAFirstSyncWhenAnotherDeviceHasASnapshot)
{
    struct Case {
        const char* name;
        std::function<void(const UserPtr&)> arrange;
        bool safe;
    };
    const std::vector<Case> cases{
        {"synced once", [&](const UserPtr& u) {
             // The flag decides by itself: this meta has no deviceId and would otherwise hold
             // uploads back.
             putMeta(u, Json{{"notes", "1"}});
             await(preferences.setBool(QStringLiteral("cloud.syncedOnce"), true));
         }, true},
        {"no snapshot", [](const UserPtr&) {}, true},
        {"our own snapshot", [&](const UserPtr& u) {
             putMeta(u, Json{{"notes", "1"}});
             // The meta now carries this installation's own id, and a match is enough without the
             // flag.
             fake().putDocument(base(u) + QStringLiteral("meta"),
                 Json{{"uploadedAt", {{"timestampValue", "2026-03-05T09:07:00Z"}}},
                     {"deviceId", {{"stringValue", service->deviceId().toStdString()}}}});
         }, true},
        {"a snapshot without device id", [&](const UserPtr& u) { putMeta(u, Json{{"notes", "1"}}); }, false},
        {"the check fails", [&](const UserPtr& u) {
             // A failed check answers false instead of throwing.
             fake().force(QStringLiteral("GET"), base(u) + QStringLiteral("meta"), 500, QStringLiteral("INTERNAL"));
         }, false},
    };
    for (const Case& c : cases) {
        fake().reset();
        // Preferences aren't part of the fake, so the flag set by the first case has to be removed
        // here.
        await(preferences.remove(QStringLiteral("cloud.syncedOnce")));
        const UserPtr user = signUp(QStringLiteral("a@b.c"));
        c.arrange(user);
        EXPECT_EQ(await(service->safeToAutoUpload(user)), c.safe) << c.name;
    }
    // One line over the five cases: only the snapshot without a device id is logged as held, and
    // the failed check isn't reported this way.
    EXPECT_EQ(logLines().count(
                  QStringLiteral("[cloud] auto-backup held: cloud has a snapshot from Windows (hostB) and this install never synced")),
        1);
}

TEST_F(CloudBackupServiceTest, TheDeviceIdIsMadeOnceAndKept)
{
    // Building the service doesn't create the id; the first call to deviceId does, and stores it.
    EXPECT_FALSE(preferences.contains(QStringLiteral("cloud.deviceId")));
    const QString id = service->deviceId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.deviceId")), id);
    // A second service on the same preferences acts like a restart: it must find the stored id, or
    // this installation's snapshots would look like another device's.
    CloudBackupService again(preferences, settings());
    EXPECT_EQ(again.deviceId(), id);
    EXPECT_TRUE(CloudBackupService::deviceLabel().startsWith(QStringLiteral("Linux")));
}

} // namespace
