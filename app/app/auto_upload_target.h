#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

class AccountUser;

// What the library-change listener needs of the cloud backup: whether a restore is replacing
// the library, whether an automatic upload may replace the cloud snapshot, and the upload.
class AutoUploadTarget
{
public:
    virtual ~AutoUploadTarget() = default;
    virtual bool restoring() const = 0;
    virtual QCoro::Task<bool> safeToAutoUpload(std::shared_ptr<AccountUser> user) = 0;
    virtual QCoro::Task<> upload(std::shared_ptr<AccountUser> user) = 0;
};

// The process's cloud backup service (CloudBackupService::instance(), configured first).
class CloudAutoUploadTarget final : public AutoUploadTarget
{
public:
    bool restoring() const override;
    QCoro::Task<bool> safeToAutoUpload(std::shared_ptr<AccountUser> user) override;
    QCoro::Task<> upload(std::shared_ptr<AccountUser> user) override;
};
