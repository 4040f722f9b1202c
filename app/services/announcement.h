#pragma once

#include <QString>

#include <optional>

// The one message the hosted announcement document puts in front of users; a value that never
// changes once read.
class Announcement
{
public:
    Announcement(QString id, QString message, std::optional<qint64> showBelowBuild = std::nullopt,
        std::optional<QString> platform = std::nullopt, std::optional<QString> url = std::nullopt,
        std::optional<QString> linkLabel = std::nullopt);

    const QString& id() const { return m_id; }
    const QString& message() const { return m_message; }
    // Only builds below this number see it.
    const std::optional<qint64>& showBelowBuild() const { return m_showBelowBuild; }
    // Empty or none: every platform.
    const std::optional<QString>& platform() const { return m_platform; }
    const std::optional<QString>& url() const { return m_url; }
    const std::optional<QString>& linkLabel() const { return m_linkLabel; }

    bool operator==(const Announcement&) const = default;

private:
    QString m_id;
    QString m_message;
    std::optional<qint64> m_showBelowBuild;
    std::optional<QString> m_platform;
    std::optional<QString> m_url;
    std::optional<QString> m_linkLabel;
};
