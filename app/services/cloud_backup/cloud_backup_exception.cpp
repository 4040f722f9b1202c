/*
 * Keeps the text twice: UTF-8 for what(), QString for message().
 */
#include "services/cloud_backup/cloud_backup_exception.h"

CloudBackupException::CloudBackupException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}
