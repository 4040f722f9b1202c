#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Clock;

// What keeps a user signed in across restarts. Holds the refresh token: never logged.
struct StoredAccount
{
    QString uid{};
    std::optional<QString> email{};
    std::optional<QString> displayName{};
    bool emailVerified = false;
    QStringList providerIds{};
    QString refreshToken{};

    bool operator==(const StoredAccount&) const = default;
    QByteArray toBytes() const;
    // nullopt when the bytes are not such a record.
    static std::optional<StoredAccount> fromBytes(const QByteArray& bytes);
};

// A secret store keyed by name (the session's keychain); a seam so tests can fake it.
class SecretKeychain
{
public:
    enum class Outcome { found, notFound, failed };
    struct ReadResult {
        Outcome outcome = Outcome::failed;
        QByteArray data{};
    };
    virtual ~SecretKeychain() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    // False when the keychain has no backend or refused.
    virtual QCoro::Task<bool> write(QString key, QByteArray data) = 0;
    virtual QCoro::Task<bool> erase(QString key) = 0;
};

// The Secret Service through QtKeychain, service "Melvarra".
std::shared_ptr<SecretKeychain> makeSystemKeychain();

// Keeps one StoredAccount under the key "account": in the keychain when there is one, else (no
// session bus, or the keychain answers no backend or an error) in an owner-only file
// <config>/melvarra/account.json, created with mode 0600. Never in the preferences or the data
// folder. A read that takes more than 5 s on the Clock counts as none (nothing is deleted).
class TokenStore
{
public:
    // keychain nullptr: the file only.
    TokenStore(std::shared_ptr<SecretKeychain> keychain, QString filePath, Clock* clock = nullptr);

    // The keychain when a session bus may answer at DBUS_SESSION_BUS_ADDRESS, and
    // <config>/melvarra/account.json.
    static std::shared_ptr<TokenStore> forThisSystem();
    // False for an empty address, or one whose every entry is a socket file that is not there (the
    // program names the standard one where there is no bus and none can be started).
    static bool sessionBusMayAnswer(const QByteArray& address);
    static QString defaultFilePath();

    // Never throws: an unreadable record counts as none (see lastReadProblem).
    QCoro::Task<std::optional<StoredAccount>> read();
    // Throws std::runtime_error when neither the keychain nor the file took it.
    QCoro::Task<> write(StoredAccount account);
    // Erases the record wherever it is; never throws.
    QCoro::Task<> erase();

    // Why the last read gave none although something may be stored ("timed out", the file's
    // error); empty when it simply found nothing. Holds no secret.
    QString lastReadProblem() const { return m_lastReadProblem; }
    int readCount() const { return m_readCount; }
    QString filePath() const { return m_filePath; }

    static constexpr qint64 kReadLimitMs = 5000;

private:
    std::optional<StoredAccount> readFile();
    void writeFile(const QByteArray& bytes);
    void eraseFile();

    std::shared_ptr<SecretKeychain> m_keychain;
    QString m_filePath;
    Clock* m_clock;
    QString m_lastReadProblem;
    int m_readCount = 0;
};
