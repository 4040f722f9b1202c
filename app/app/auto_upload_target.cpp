/*
 * Forwards each call to the process-wide backup service, fetched anew every time, so the target
 * keeps no state and listeners depend only on the interface.
 */
#include "app/auto_upload_target.h"

#include "services/cloud_backup/cloud_backup_service.h"

bool CloudAutoUploadTarget::restoring() const { return CloudBackupService::instance().restoring(); }

QCoro::Task<bool> CloudAutoUploadTarget::safeToAutoUpload(std::shared_ptr<AccountUser> user)
{
    return CloudBackupService::instance().safeToAutoUpload(std::move(user));
}

QCoro::Task<> CloudAutoUploadTarget::upload(std::shared_ptr<AccountUser> user)
{
    return CloudBackupService::instance().upload(std::move(user));
}
