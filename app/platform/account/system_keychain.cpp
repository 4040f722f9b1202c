/*
 * Reads, writes and erases secrets in the system's keychain through QtKeychain. Each operation
 * creates a job, starts it, suspends until its finished signal and turns the job's error into a
 * plain result, so callers need no QtKeychain types.
 */
#include "platform/account/token_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Entries are filed under this name; after a change, existing ones would no longer be found.
const QString kService = QStringLiteral("Melvarra");

// Jobs are owned here and deleted later: QtKeychain may still touch a job right after finished.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

class SystemKeychain final : public SecretKeychain
{
public:
    QCoro::Task<ReadResult> read(QString key) override
    {
        std::unique_ptr<QKeychain::ReadPasswordJob, JobDeleter> job(new QKeychain::ReadPasswordJob(kService));
        // The unique_ptr owns the job. With auto-delete left on, QtKeychain would delete it as
        // well.
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        switch (job->error()) {
        case QKeychain::NoError: co_return ReadResult{Outcome::found, job->binaryData()};
        case QKeychain::EntryNotFound: co_return ReadResult{Outcome::notFound, {}};
        // Covers a locked or absent keychain as well as a denied access.
        default: co_return ReadResult{Outcome::failed, {}};
        }
    }

    QCoro::Task<bool> write(QString key, QByteArray data) override
    {
        std::unique_ptr<QKeychain::WritePasswordJob, JobDeleter> job(new QKeychain::WritePasswordJob(kService));
        job->setAutoDelete(false);
        job->setKey(key);
        job->setBinaryData(data);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        co_return job->error() == QKeychain::NoError;
    }

    QCoro::Task<bool> erase(QString key) override
    {
        std::unique_ptr<QKeychain::DeletePasswordJob, JobDeleter> job(new QKeychain::DeletePasswordJob(kService));
        job->setAutoDelete(false);
        job->setKey(key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        // A missing entry counts as success, since nothing is left to erase.
        co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    }
};

} // namespace

std::shared_ptr<SecretKeychain> makeSystemKeychain() { return std::make_shared<SystemKeychain>(); }
