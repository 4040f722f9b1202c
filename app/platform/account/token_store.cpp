/*
 * Keeps the signed-in account between runs as one JSON record, in the keychain where that works
 * and otherwise in a file only its owner can read. Reading asks the keychain under a time limit
 * and turns to the file when the entry is missing or the keychain reports a failure. Writing tries
 * the keychain first, and erasing clears both places. The reason for an unsuccessful read is left
 * in m_lastReadProblem.
 */
#include "platform/account/token_store.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/json_read.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureInterface>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("account");

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Shared by the keychain read and the timer that limits it: whichever calls settle() first wins,
// and later calls do nothing. An empty result after settling means the time ran out. Both sides
// hold it by shared_ptr, since either may outlive TokenStore::read().
struct ReadRace {
    QFutureInterface<void> done;
    bool settled = false;
    std::optional<SecretKeychain::ReadResult> result;

    void settle()
    {
        if (settled)
            return;
        settled = true;
        done.reportFinished();
    }
};

QCoro::Task<> readInto(std::shared_ptr<SecretKeychain> keychain, std::shared_ptr<ReadRace> race)
{
    SecretKeychain::ReadResult r;
    try {
        r = co_await keychain->read(kKey);
    } catch (...) {
        // An exception becomes a failed outcome, so that the race is settled at once instead of
        // waiting for the timer.
        r = SecretKeychain::ReadResult{SecretKeychain::Outcome::failed, {}};
    }
    // An answer after the time limit is dropped; read() has moved on without it.
    if (!race->settled)
        race->result = std::move(r);
    race->settle();
}

} // namespace

QByteArray StoredAccount::toBytes() const
{
    Json j = Json::object();
    j["uid"] = uid.toStdString();
    // Absent values are written as null, which fromBytes reads back as absent because it accepts
    // only strings.
    j["email"] = email ? Json(email->toStdString()) : Json(nullptr);
    j["displayName"] = displayName ? Json(displayName->toStdString()) : Json(nullptr);
    j["emailVerified"] = emailVerified;
    Json providers = Json::array();
    for (const QString& p : providerIds)
        providers.push_back(p.toStdString());
    j["providerIds"] = providers;
    j["refreshToken"] = refreshToken.toStdString();
    return QByteArray::fromStdString(j.dump());
}

std::optional<StoredAccount> StoredAccount::fromBytes(const QByteArray& bytes)
{
    const std::optional<Json> parsed = jsonread::tryParse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& j = *parsed;
    const auto text = [&j](const char* key) -> std::optional<QString> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    StoredAccount a;
    a.uid = text("uid").value_or(QString());
    a.refreshToken = text("refreshToken").value_or(QString());
    // A record without uid or refresh token cannot resume a session and is rejected as a whole.
    // The remaining fields are optional: a wrong type just leaves them empty or false.
    if (a.uid.isEmpty() || a.refreshToken.isEmpty())
        return std::nullopt;
    a.email = text("email");
    a.displayName = text("displayName");
    auto v = j.find("emailVerified");
    a.emailVerified = v != j.end() && v->is_boolean() && v->get<bool>();
    auto p = j.find("providerIds");
    if (p != j.end() && p->is_array())
        for (const Json& id : *p)
            if (id.is_string())
                a.providerIds.append(QString::fromStdString(id.get<std::string>()));
    return a;
}

TokenStore::TokenStore(std::shared_ptr<SecretKeychain> keychain, QString filePath, Clock* clock)
    : m_keychain(std::move(keychain)), m_filePath(std::move(filePath)), m_clock(clock)
{
}

QString TokenStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/melvarra/account.json");
}

std::shared_ptr<TokenStore> TokenStore::forThisSystem()
{
    // Without a session bus the Secret Service cannot answer; asking it would only wait.
    const bool bus = sessionBusMayAnswer(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    return std::make_shared<TokenStore>(bus ? makeSystemKeychain() : nullptr, defaultFilePath());
}

bool TokenStore::sessionBusMayAnswer(const QByteArray& address)
{
    // libdbus tries the entries in turn.
    for (const QByteArray& entry : address.split(';')) {
        // An empty address, or the piece after a trailing ";", names no bus. If there is nothing
        // else, the answer is false.
        if (entry.isEmpty())
            continue;
        // Whether another transport answers cannot be told from the file system, so it gets the
        // benefit of the doubt.
        if (!entry.startsWith("unix:"))
            return true;
        bool missingSocket = false;
        for (const QByteArray& pair : entry.mid(5).split(',')) {
            // For "unix:path=/run/user/1000/bus,guid=ab" the prefix is cut off and the pairs are
            // "path=/run/user/1000/bus" and "guid=ab"; the entry is ruled out only if that socket
            // does not exist. An entry without a path, such as "unix:abstract=x", passes.
            if (pair.startsWith("path="))
                missingSocket = !QFileInfo::exists(QFile::decodeName(QByteArray::fromPercentEncoding(pair.mid(5))));
        }
        if (!missingSocket)
            return true;
    }
    return false;
}

QCoro::Task<std::optional<StoredAccount>> TokenStore::read()
{
    ++m_readCount;
    // Cleared first, so the text describes this read and not an earlier one.
    m_lastReadProblem.clear();
    if (!m_keychain)
        co_return readFile();

    auto race = std::make_shared<ReadRace>();
    race->done.reportStarted();
    QFuture<void> settled = race->done.future();
    Clock& clock = m_clock ? *m_clock : Clock::instance();
    // Started before the keychain is asked, so the limit covers the whole request. The callback
    // holds the race rather than this store.
    const Clock::TimerId timer = clock.startTimer(kReadLimitMs, [race]() { race->settle(); });
    fireAndForget(readInto(m_keychain, race));
    co_await settled;
    clock.cancelTimer(timer);

    // Only the timer settles without a result. The file is not consulted in this case.
    if (!race->result) {
        m_lastReadProblem = QStringLiteral("the keychain did not answer within 5 s");
        co_return std::nullopt;
    }
    switch (race->result->outcome) {
    case SecretKeychain::Outcome::found: {
        auto account = StoredAccount::fromBytes(race->result->data);
        if (!account)
            m_lastReadProblem = QStringLiteral("the keychain entry is not an account record");
        co_return account;
    }
    case SecretKeychain::Outcome::notFound:
    case SecretKeychain::Outcome::failed:
        // Stored in the file when the keychain could not take it then.
        co_return readFile();
    }
    co_return std::nullopt;
}

QCoro::Task<> TokenStore::write(StoredAccount account)
{
    const QByteArray bytes = account.toBytes();
    if (m_keychain) {
        bool stored = false;
        try {
            stored = co_await m_keychain->write(kKey, bytes);
        } catch (...) {
            // A keychain that throws is treated like one that refuses: the record goes to the
            // file. writeFile may throw in turn, and that error reaches the caller.
            stored = false;
        }
        if (stored) {
            eraseFile(); // no older copy left behind in the file
            co_return;
        }
    }
    writeFile(bytes);
}

QCoro::Task<> TokenStore::erase()
{
    // The record may be in either place, so both are cleared. A keychain error is swallowed so
    // that the file is removed regardless.
    if (m_keychain) {
        try {
            co_await m_keychain->erase(kKey);
        } catch (...) {
        }
    }
    eraseFile();
}

std::optional<StoredAccount> TokenStore::readFile()
{
    const QByteArray path = QFile::encodeName(m_filePath);
    // O_NOFOLLOW makes the open fail if the file itself is a symbolic link, and that is reported
    // as a read problem.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A missing file just means that no sign-in was stored there, so it is not recorded as a
        // problem.
        if (errno != ENOENT)
            m_lastReadProblem = QStringLiteral("the account file cannot be read (%1)").arg(errnoText(errno));
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The text is made before close(), which may overwrite errno.
            m_lastReadProblem = QStringLiteral("the account file cannot be read (%1)").arg(errnoText(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // Stops a wrong or damaged file from filling memory: with full 4096-byte reads the loop
        // ends at 1,052,672 bytes, the first size above 1 MiB. What was read is then parsed as
        // usual.
        if (bytes.size() > 1 << 20)
            break;
    }
    ::close(fd);
    auto account = StoredAccount::fromBytes(bytes);
    if (!account)
        m_lastReadProblem = QStringLiteral("the account file is not an account record");
    return account;
}

void TokenStore::writeFile(const QByteArray& bytes)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error("cannot create the folder of the account file");
    const QByteArray path = QFile::encodeName(m_filePath);
    // The record is written beside the target and renamed over it, so a failed write leaves the
    // old file whole. It must be in the same folder, as rename() does not work across file
    // systems. A leftover from an interrupted write is removed first, because O_EXCL refuses an
    // existing file.
    const QByteArray tmp = path + ".tmp";
    ::unlink(tmp.constData());
    // Created owner-only: the mode can only narrow through the umask, never widen.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the account file: " + std::string(std::strerror(errno)));
    // Takes the error number by value, since close() and unlink() may change errno before the
    // message is built.
    const auto fail = [&](int e) {
        ::close(fd);
        ::unlink(tmp.constData());
        throw std::runtime_error("cannot write the account file: " + std::string(std::strerror(e)));
    };
    // Makes the mode exactly 0600 whatever the umask: with 0277, open() alone would have given
    // 0400.
    if (::fchmod(fd, 0600) != 0)
        fail(errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write() may take only part of the data: if 600 of 1000 bytes went out, the next round
        // starts at offset 600 with 400 left.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        written += n;
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name on an empty or partial file.
    if (::fsync(fd) != 0)
        fail(errno);
    ::close(fd);
    if (::rename(tmp.constData(), path.constData()) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        throw std::runtime_error("cannot write the account file: " + std::string(std::strerror(e)));
    }
}

// Removes the temporary file too, since an interrupted write may have left a copy of the refresh
// token in it.
void TokenStore::eraseFile()
{
    const QByteArray path = QFile::encodeName(m_filePath);
    ::unlink(path.constData());
    ::unlink((path + ".tmp").constData());
}
