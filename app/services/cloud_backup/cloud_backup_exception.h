#pragma once

#include <QString>

#include <stdexcept>

// A failure of the cloud backup: one lower-case phrase that callers show after "Backup failed: "
// or "Sync failed: ". Its text form is the message.
class CloudBackupException : public std::runtime_error
{
public:
    explicit CloudBackupException(const QString& message);

    const QString& message() const { return m_message; }
    QString toString() const { return m_message; }

private:
    QString m_message;
};
