#pragma once

#include "core/backend_options.h"
#include "core/net/http_client.h"
#include "services/cloud_backup/cloud_backup_exception.h"
#include "services/cloud_backup/cloud_backup_info.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AccountUser;
class Preferences;

// Copies the seven text stores of the data folder to the signed-in user's documents in the
// hosted document database and brings them back (chunks of base64 text plus one meta document
// under users/<uid>/backup/). UI thread only. Uploads of one service run one at a time.
class CloudBackupService
{
public:
    struct Settings {
        // The data folder, looked up at each operation.
        std::function<QString()> dataDir;
        // The backend addresses and project, read at each operation.
        std::function<DefaultFirebaseOptions()> backend;
        NetworkTimeouts timeouts{};
    };

    CloudBackupService(Preferences& preferences, Settings settings);

    // The process-wide service over the app's preferences, the data folder and the backend
    // settings of those preferences. configureInstance must have named the preferences first.
    static CloudBackupService& instance();
    static void configureInstance(Preferences& preferences);

    // Throws CloudBackupException or NetworkError; a second call waits for a running one and then
    // makes its own full upload.
    QCoro::Task<> upload(std::shared_ptr<AccountUser> user);
    // nullopt: no usable snapshot.
    QCoro::Task<std::optional<CloudBackupInfo>> fetchInfo(std::shared_ptr<AccountUser> user);
    // Downloads and checks every store named in info, then (after beforeWrite, when given)
    // replaces the local files, keeping each previous one as "<file>.prerestore".
    QCoro::Task<> restore(std::shared_ptr<AccountUser> user, CloudBackupInfo info,
        std::function<QCoro::Task<>()> beforeWrite = {});
    // Removes the meta document and the backup documents the listings name. Never throws.
    QCoro::Task<> deleteAll(std::shared_ptr<AccountUser> user, std::optional<QString> idToken = std::nullopt);
    // Whether an automatic upload may replace the cloud snapshot. Never throws.
    QCoro::Task<bool> safeToAutoUpload(std::shared_ptr<AccountUser> user);

    QString deviceId();
    static QString deviceLabel();

    // Set by the sync flow while it replaces the stores and reloads the library.
    bool restoring() const { return m_restoring; }
    void setRestoring(bool restoring) { m_restoring = restoring; }

    // The pure rule of deleteAll: name is "projects/<project>/databases/(default)/documents/users/
    // <uid>/backup/" plus one segment without "/", "..", "?" or "#".
    static bool isOwnBackupDocument(const QString& name, const QString& projectId, const QString& uid);
    // 1–128 letters, digits, "-" or "_".
    static bool isValidUid(const QString& uid);

private:
    struct Target {
        QString uid;
        QString token;
        DefaultFirebaseOptions backend;
    };

    QCoro::Task<Target> target(std::shared_ptr<AccountUser> user, std::optional<QString> idToken = std::nullopt);
    QUrl documentUrl(const Target& target, const QString& relative) const;
    QCoro::Task<HttpResponse> send(QString token, QByteArray method, QUrl url, QByteArray body, qint64 timeoutMs);
    QCoro::Task<> uploadNow(std::shared_ptr<AccountUser> user);
    QCoro::Task<> deleteAllNow(std::shared_ptr<AccountUser> user, std::optional<QString> idToken);

    Preferences& m_preferences;
    Settings m_settings;
    bool m_restoring = false;
    // Completes when the last queued upload has ended.
    QFuture<void> m_uploadTail;
};
