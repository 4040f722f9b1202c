/*
 * Moves the text stores between the data directory and a per-account collection of Firestore
 * documents over HTTP. target() first settles the account, backend and token, and documentUrl()
 * and send() build the requests from them. An upload writes the chunk documents first and the meta
 * last; a restore downloads and checks everything in memory before it touches a local file.
 * Uploads queue up behind m_uploadTail. The preference cloud.syncedOnce, set after a complete
 * upload, lets safeToAutoUpload() answer without a request.
 */
#include "services/cloud_backup/cloud_backup_service.h"

#include "core/app_info.h"
#include "core/app_log.h"
#include "core/async.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_read.h"
#include "core/preferences.h"
#include "core/uuid.h"
#include "data/app_dirs.h"
#include "platform/account/account_service.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QSysInfo>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("cloud");
const QString kSyncedOnce = QStringLiteral("cloud.syncedOnce");
const QString kDeviceId = QStringLiteral("cloud.deviceId");
// Bounds the list-and-delete rounds of deleteAllNow(): a document it skips stays in the listing,
// which then would never become empty.
constexpr int kDeletePasses = 20;

// Borrowed, not owned: the object must outlive the service of instance(), whose backend function
// reads it on each call.
Preferences* s_instancePreferences = nullptr;

CloudBackupException unexpectedAnswer() { return CloudBackupException(QStringLiteral("unexpected answer from the cloud")); }

// Malformed bytes and valid JSON that isn't an object end in the same exception, so callers can
// look up members straight away.
Json parseBody(const QByteArray& body)
{
    std::optional<Json> doc = jsonread::tryParse(body);
    if (!doc || !doc->is_object())
        throw unexpectedAnswer();
    return std::move(*doc);
}

QString basePath(const QString& uid) { return QStringLiteral("users/%1/backup/").arg(uid); }

// One store file as the upload sends it.
struct StoreFile {
    bool exists = false;
    QByteArray base64;
    QString sha256;
};

// Runs on a worker thread, so it works on the path alone. A missing file isn't an error: it leaves
// the text empty, and the upload then records 0 chunks, as it does for an empty file.
StoreFile readStore(const QString& path)
{
    StoreFile out;
    QFile file(path);
    if (!file.exists())
        return out;
    if (!file.open(QIODevice::ReadOnly))
        throw CloudBackupException(
            QStringLiteral("could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() hands back what it got even when reading breaks off, so the error needs its own
    // test; without it a cut-off store could be uploaded as complete.
    if (file.error() != QFileDevice::NoError)
        throw CloudBackupException(
            QStringLiteral("could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    out.exists = true;
    out.base64 = bytes.toBase64();
    out.sha256 = bytes.isEmpty() ? QString() : cloudstores::sha256Hex(bytes);
    return out;
}

// The store's bytes from the joined chunk text, checked against the meta's digest and for JSON.
QByteArray decodeStore(const QString& store, const QByteArray& base64, const std::optional<QString>& digest)
{
    // With this option a stray character fails the decoding; by default Qt would skip it and give
    // different bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CloudBackupException(QStringLiteral("cloud copy of %1 is damaged").arg(store));
    const QByteArray& bytes = *decoded;
    // Tested before the JSON check, so chunks that don't match the meta are reported as incomplete
    // and not as damaged. sha256Hex() gives lower case, hence toLower() on the other side. Without
    // a digest in the meta, the base64 and JSON checks remain.
    if (digest && cloudstores::sha256Hex(bytes) != digest->toLower())
        throw CloudBackupException(QStringLiteral("cloud copy of %1 is incomplete — an upload may still be "
                                                  "running; try again in a minute").arg(store));
    if (!bytes.isEmpty() && !jsonread::accepts(bytes))
        throw CloudBackupException(QStringLiteral("cloud copy of %1 is damaged").arg(store));
    return bytes;
}

} // namespace

// The tail begins as a finished future, so the first upload has nothing to wait for.
CloudBackupService::CloudBackupService(Preferences& preferences, Settings settings)
    : m_preferences(preferences), m_settings(std::move(settings)), m_uploadTail(QtFuture::makeReadyFuture())
{
}

void CloudBackupService::configureInstance(Preferences& preferences) { s_instancePreferences = &preferences; }

CloudBackupService& CloudBackupService::instance()
{
    if (!s_instancePreferences)
        throw std::logic_error("CloudBackupService::instance before configureInstance");
    // Built at the first call. The directory and the backend options are passed as functions, so
    // each operation asks for them anew and a changed preference counts from the next operation
    // on.
    static CloudBackupService service(*s_instancePreferences,
        Settings{[]() { return appDataDir(); },
            []() { return DefaultFirebaseOptions::fromPreferences(*s_instancePreferences); }, NetworkTimeouts{}});
    return service;
}

// The uid goes into request paths unescaped, so just ASCII letters, digits, "-" and "_" pass, 1 to
// 128 of them. An id such as "a/b" or ".." would change the path and is refused.
bool CloudBackupService::isValidUid(const QString& uid)
{
    if (uid.isEmpty() || uid.size() > 128)
        return false;
    for (const QChar c : uid) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The name comes from a server answer and becomes the address of a DELETE, so it must be exactly
// one segment below this account's backup. For uid u, a name ending in
// "/documents/users/u/backup/notes_0" passes if the project matches, while "…/users/u/backup/x/y"
// fails on the slash.
bool CloudBackupService::isOwnBackupDocument(const QString& name, const QString& projectId, const QString& uid)
{
    const QString prefix =
        QStringLiteral("projects/%1/databases/(default)/documents/users/%2/backup/").arg(projectId, uid);
    if (!name.startsWith(prefix))
        return false;
    const QString segment = name.mid(prefix.size());
    // "?" and "#" would end the path when the name is parsed as a URL, and the request would reach
    // another document than the one named.
    return !segment.isEmpty() && !segment.contains(QLatin1Char('/')) && !segment.contains(QStringLiteral(".."))
        && !segment.contains(QLatin1Char('?')) && !segment.contains(QLatin1Char('#'));
}

QString CloudBackupService::deviceId()
{
    // An empty stored id counts as missing and is replaced.
    if (std::optional<QString> id = m_preferences.getString(kDeviceId); id && !id->isEmpty())
        return *id;
    const QString id = newUuid();
    // Not awaited: the caller gets the new id at once, while the preference is still being
    // written.
    fireAndForget(m_preferences.setString(kDeviceId, id));
    return id;
}

QString CloudBackupService::deviceLabel()
{
    const QString name = QString::fromLatin1(appinfo::kPlatformDisplayName);
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, host);
}

// The common first step of upload, check, restore and cleanup: a missing user or an unfit uid
// throws before a request is made. The token fetched here serves all requests of that operation.
QCoro::Task<CloudBackupService::Target> CloudBackupService::target(
    std::shared_ptr<AccountUser> user, std::optional<QString> idToken)
{
    if (!user)
        throw CloudBackupException(QStringLiteral("not signed in"));
    Target t;
    t.uid = user->uid();
    if (!isValidUid(t.uid))
        throw CloudBackupException(QStringLiteral("unexpected account id"));
    // Taken once per operation, so its requests all go to the same backend even if the preferences
    // change midway.
    t.backend = m_settings.backend();
    if (idToken) {
        t.token = *idToken;
    } else {
        QCoro::Task<QString> token = user->idToken();
        t.token = co_await std::move(token);
    }
    co_return t;
}

// The relative path is inserted unescaped. Its parts must already fit a URL: the uid passed
// isValidUid(), and the store names come from the fixed list.
QUrl CloudBackupService::documentUrl(const Target& target, const QString& relative) const
{
    return QUrl(QStringLiteral("%1/v1/projects/%2/databases/(default)/documents/%3")
                    .arg(target.backend.databaseUrl, target.backend.projectId, relative));
}

// Takes its parameters by value, because references to a caller's temporaries could dangle once
// the coroutine suspends. The HTTP status is left to the callers, as a 404 is an ordinary answer
// for fetchInfo().
QCoro::Task<HttpResponse> CloudBackupService::send(
    QString token, QByteArray method, QUrl url, QByteArray body, qint64 timeoutMs)
{
    HttpHeaders headers{{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    QCoro::Task<HttpResponse> request = HttpClient::request(method, url, headers, body, timeoutMs);
    co_return co_await std::move(request);
}

QCoro::Task<> CloudBackupService::upload(std::shared_ptr<AccountUser> user)
{
    // Chained: a later upload starts after the one before it has ended, so the chunks of two
    // uploads never mix under one meta.
    QFuture<void> before = m_uploadTail;
    auto mine = std::make_shared<QPromise<void>>();
    mine->start();
    // Replaced before the first wait, so a call made while this one is waiting queues behind it:
    // uploads A, B and C run in that order.
    m_uploadTail = mine->future();
    // Finishes the promise on every way out, also when uploadNow() throws; otherwise later uploads
    // would wait forever. It passes no exception on, so a failed upload doesn't fail the next one.
    struct Finish {
        std::shared_ptr<QPromise<void>> promise;
        ~Finish() { promise->finish(); }
    } finish{mine};
    co_await before;
    // Called only after the wait, because a QCoro task starts running at the call and not at its
    // co_await.
    QCoro::Task<> work = uploadNow(std::move(user));
    co_await std::move(work);
}

QCoro::Task<> CloudBackupService::uploadNow(std::shared_ptr<AccountUser> user)
{
    QCoro::Task<Target> findTarget = target(user);
    const Target t = co_await std::move(findTarget);
    const QString dataDir = m_settings.dataDir();
    const qint64 timeoutMs = m_settings.timeouts.transferMs;

    CloudBackupMeta meta;
    for (const QString& store : cloudstores::names()) {
        const QString path = dataDir + QLatin1Char('/') + cloudstores::fileName(store);
        auto read = [path]() { return readStore(path); };
        // Each store is read once, so its chunks and its digest describe the same bytes even if
        // the file changes during the upload.
        const StoreFile file = co_await runOnWorker(std::move(read));
        const QList<QByteArray> chunks = cloudstores::splitChunks(file.base64);
        for (qsizetype k = 0; k < chunks.size(); ++k) {
            Json body = Json{{"fields", Json{{"data", Json{{"stringValue", chunks[k].toStdString()}}}}}};
            const QByteArray bytes = jsonwrite::dumpUtf8(body, chunks[k].size() + 64);
            // Chunks are numbered from 0: a notes store cut into three slices becomes notes_0,
            // notes_1 and notes_2, the names restore() asks for.
            const QUrl url = documentUrl(t, basePath(t.uid) + QStringLiteral("%1_%2").arg(store).arg(k));
            QCoro::Task<HttpResponse> patch = send(t.token, QByteArrayLiteral("PATCH"), url, bytes, timeoutMs);
            const HttpResponse answer = co_await std::move(patch);
            // Throws before the meta is written, so the earlier meta stays in place. Where chunks
            // were already replaced with other content, its digest no longer matches, and
            // decodeStore() reports the copy as incomplete.
            if (answer.status != 200)
                throw CloudBackupException(QStringLiteral("upload failed (HTTP %1)").arg(answer.status));
        }
        meta.counts.append(chunks.size());
        if (!chunks.isEmpty())
            meta.sha256.insert(store, file.sha256);
    }

    meta.uploadedAt = Clock::instance().now().toUtc();
    meta.device = deviceLabel();
    meta.deviceId = deviceId();
    const QByteArray metaBody = jsonwrite::dumpUtf8(meta.toDocumentBody());
    // Written last, so a new meta never describes chunks that are still on their way.
    const QUrl metaUrl = documentUrl(t, basePath(t.uid) + QStringLiteral("meta"));
    QCoro::Task<HttpResponse> patchMeta = send(t.token, QByteArrayLiteral("PATCH"), metaUrl, metaBody, timeoutMs);
    const HttpResponse answer = co_await std::move(patchMeta);
    if (answer.status != 200)
        throw CloudBackupException(QStringLiteral("upload failed (HTTP %1)").arg(answer.status));

    // Set only once the meta was accepted; an upload that failed earlier doesn't mark this install
    // as synced.
    QCoro::Task<> stamp = m_preferences.setBool(kSyncedOnce, true);
    co_await std::move(stamp);
    QStringList counts;
    for (qint64 c : meta.counts)
        counts << QString::number(c);
    AppLog::log(kTag, QStringLiteral("backup uploaded (%1 chunks)").arg(counts.join(QLatin1Char('/'))));
}

QCoro::Task<std::optional<CloudBackupInfo>> CloudBackupService::fetchInfo(std::shared_ptr<AccountUser> user)
{
    QCoro::Task<Target> findTarget = target(user);
    const Target t = co_await std::move(findTarget);
    const QUrl url = documentUrl(t, basePath(t.uid) + QStringLiteral("meta"));
    QCoro::Task<HttpResponse> get = send(t.token, QByteArrayLiteral("GET"), url, QByteArray(), m_settings.timeouts.metaMs);
    const HttpResponse answer = co_await std::move(get);
    // No meta document means no backup yet. fromMetaDocument() gives the same empty answer for a
    // meta without a usable time.
    if (answer.status == 404)
        co_return std::nullopt;
    if (answer.status != 200)
        throw CloudBackupException(QStringLiteral("cloud check failed (HTTP %1)").arg(answer.status));
    co_return CloudBackupInfo::fromMetaDocument(parseBody(answer.body));
}

// Works in three stages: download and check all stores, await beforeWrite, then write the files.
// An exception in the first two leaves the local stores as they were.
QCoro::Task<> CloudBackupService::restore(
    std::shared_ptr<AccountUser> user, CloudBackupInfo info, std::function<QCoro::Task<>()> beforeWrite)
{
    // Server input decides nothing before it is checked: known names, sane counts.
    const QList<QPair<QString, qint64>> stores = checkedRestoreCounts(info);
    QCoro::Task<Target> findTarget = target(user);
    const Target t = co_await std::move(findTarget);
    const QString dataDir = m_settings.dataDir();
    const qint64 timeoutMs = m_settings.timeouts.transferMs;

    QMap<QString, QByteArray> downloaded;
    for (const auto& [store, count] : stores) {
        if (count == 0)
            continue;
        QByteArray text;
        for (qint64 k = 0; k < count; ++k) {
            const QUrl url = documentUrl(t, basePath(t.uid) + QStringLiteral("%1_%2").arg(store).arg(k));
            QCoro::Task<HttpResponse> get = send(t.token, QByteArrayLiteral("GET"), url, QByteArray(), timeoutMs);
            const HttpResponse answer = co_await std::move(get);
            if (answer.status != 200)
                throw CloudBackupException(
                    QStringLiteral("download failed for %1 (HTTP %2)").arg(store).arg(answer.status));
            const Json doc = parseBody(answer.body);
            // Stays null unless each layer down to the string has the expected type; a chunk
            // without its text would leave a gap in the joined base64, so it ends the restore.
            const Json* data = nullptr;
            if (auto f = doc.find("fields"); f != doc.end() && f->is_object()) {
                if (auto d = f->find("data"); d != f->end() && d->is_object()) {
                    if (auto s = d->find("stringValue"); s != d->end() && s->is_string())
                        data = &*s;
                }
            }
            if (!data)
                throw CloudBackupException(QStringLiteral("chunk %1_%2 is empty").arg(store).arg(k));
            text += QByteArray::fromStdString(data->get<std::string>());
        }
        std::optional<QString> digest;
        if (auto it = info.sha256.constFind(store); it != info.sha256.constEnd())
            digest = *it;
        auto decode = [store, text = std::move(text), digest]() { return decodeStore(store, text, digest); };
        // An exception from decodeStore() comes out of this wait and ends the restore while
        // nothing has been written.
        downloaded.insert(store, co_await runOnWorker(std::move(decode)));
    }

    // The callback may be empty. It is the caller's last chance to finish pending work, or to stop
    // the restore by throwing.
    if (beforeWrite) {
        QCoro::Task<> wait = beforeWrite();
        co_await std::move(wait);
    }

    QSet<QString> listed;
    for (const auto& entry : stores)
        listed.insert(entry.first);
    for (const QString& store : cloudstores::names()) {
        // A store the snapshot doesn't list keeps its local file, unlike one listed with 0 chunks,
        // which is removed below.
        if (!listed.contains(store))
            continue;
        const QString path = dataDir + QLatin1Char('/') + cloudstores::fileName(store);
        auto readOld = [path]() -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.exists())
                return std::nullopt;
            if (!file.open(QIODevice::ReadOnly))
                throw CloudBackupException(
                    QStringLiteral("could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
            return file.readAll();
        };
        const std::optional<QByteArray> old = co_await runOnWorker(std::move(readOld));
        if (old) {
            // The old content is kept before the store is replaced or removed, for example as
            // notes.json.prerestore. The next restore that finds a local file replaces this copy.
            QCoro::Task<> keep = writeFileAtomic(path + QStringLiteral(".prerestore"), *old);
            co_await std::move(keep);
        }
        if (auto it = downloaded.constFind(store); it != downloaded.constEnd()) {
            QCoro::Task<> write = writeFileAtomic(path, *it);
            co_await std::move(write);
        } else if (old) {
            // Listed in the snapshot but without chunks, so the local file goes as well; its
            // content was kept just above.
            auto remove = [path]() {
                // A failed removal counts only if the file is still there; if something else
                // removed it first, the goal is reached.
                if (!QFile::remove(path) && QFile::exists(path))
                    throw CloudBackupException(QStringLiteral("could not remove %1").arg(QFileInfo(path).fileName()));
            };
            co_await runOnWorker(std::move(remove));
        }
    }
    AppLog::log(kTag, QStringLiteral("restored backup from %1").arg(info.device));
}

// Failures of the cleanup are logged and not passed on, so they don't stop the caller's account
// deletion.
QCoro::Task<> CloudBackupService::deleteAll(std::shared_ptr<AccountUser> user, std::optional<QString> idToken)
{
    try {
        QCoro::Task<> work = deleteAllNow(std::move(user), std::move(idToken));
        co_await std::move(work);
    } catch (...) {
        AppLog::log(kTag, QStringLiteral("backup cleanup on account delete failed: %1")
                              .arg(describeException(std::current_exception())));
    }
}

QCoro::Task<> CloudBackupService::deleteAllNow(std::shared_ptr<AccountUser> user, std::optional<QString> idToken)
{
    QCoro::Task<Target> findTarget = target(user, idToken);
    const Target t = co_await std::move(findTarget);
    const NetworkTimeouts timeouts = m_settings.timeouts;

    // The meta goes first, the reverse of the upload: once it is gone, fetchInfo() finds no
    // backup, even if the cleanup stops among the chunks.
    const QUrl metaUrl = documentUrl(t, basePath(t.uid) + QStringLiteral("meta"));
    QCoro::Task<HttpResponse> deleteMeta = send(t.token, QByteArrayLiteral("DELETE"), metaUrl, QByteArray(), timeouts.metaMs);
    co_await std::move(deleteMeta);

    const QUrl listUrl = documentUrl(t, QStringLiteral("users/%1/backup").arg(t.uid));
    // Lists again after each round, because one answer may hold just a part of the documents. The
    // loop ends at an empty listing, at a status other than 200 or after the last pass.
    for (int pass = 0; pass < kDeletePasses; ++pass) {
        QCoro::Task<HttpResponse> list = send(t.token, QByteArrayLiteral("GET"), listUrl, QByteArray(), timeouts.transferMs);
        const HttpResponse answer = co_await std::move(list);
        if (answer.status != 200)
            break;
        const Json listing = parseBody(answer.body);
        auto docs = listing.find("documents");
        if (docs == listing.end() || docs->is_null())
            break;
        if (!docs->is_array())
            throw unexpectedAnswer();
        if (docs->empty())
            break;
        for (const Json& doc : *docs) {
            if (!doc.is_object())
                continue;
            auto n = doc.find("name");
            if (n == doc.end() || !n->is_string())
                continue;
            const QString name = QString::fromStdString(n->get<std::string>());
            if (!isOwnBackupDocument(name, t.backend.projectId, t.uid)) {
                AppLog::log(kTag, QStringLiteral("backup cleanup skipped a document outside this account's backup"));
                continue;
            }
            // The name is already the full resource path from "projects/" on, so documentUrl()
            // would double its beginning.
            const QUrl url(QStringLiteral("%1/v1/%2").arg(t.backend.databaseUrl, name));
            QCoro::Task<HttpResponse> remove = send(t.token, QByteArrayLiteral("DELETE"), url, QByteArray(), timeouts.transferMs);
            co_await std::move(remove);
        }
    }
    AppLog::log(kTag, QStringLiteral("cloud backup deleted with account"));
}

// Keeps an install that has never synced from overwriting another device's snapshot unasked. The
// upload may go ahead if this install has synced before, if the cloud has no usable snapshot, or
// if the snapshot there carries this install's own id.
QCoro::Task<bool> CloudBackupService::safeToAutoUpload(std::shared_ptr<AccountUser> user)
{
    try {
        if (m_preferences.getBool(kSyncedOnce).value_or(false))
            co_return true;
        QCoro::Task<std::optional<CloudBackupInfo>> fetch = fetchInfo(std::move(user));
        const std::optional<CloudBackupInfo> info = co_await std::move(fetch);
        if (!info)
            co_return true;
        // Covers an upload whose meta reached the cloud although cloud.syncedOnce was never set,
        // for instance because the answer got lost.
        if (info->deviceId && *info->deviceId == deviceId())
            co_return true;
        AppLog::log(kTag, QStringLiteral("auto-backup held: cloud has a snapshot from %1 and this install never synced")
                              .arg(info->device));
        co_return false;
    } catch (...) {
        // If the check fails, what an upload would overwrite is unknown, so it is held back.
        co_return false;
    }
}
