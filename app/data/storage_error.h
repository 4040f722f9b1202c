#pragma once

#include <QString>

#include <stdexcept>

// A media file operation that failed; the message names the path and the system's reason.
class StorageError : public std::runtime_error
{
public:
    StorageError(const QString& path, const QString& reason)
        : std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString()), m_path(path)
    {
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};
