/*
 * Fills the announcement value from its arguments, moving the texts in; nothing is trimmed or
 * checked, so blank texts stay blank.
 */
#include "services/announcement.h"

Announcement::Announcement(QString id, QString message, std::optional<qint64> showBelowBuild,
    std::optional<QString> platform, std::optional<QString> url, std::optional<QString> linkLabel)
    : m_id(std::move(id)),
      m_message(std::move(message)),
      m_showBelowBuild(showBelowBuild),
      m_platform(std::move(platform)),
      m_url(std::move(url)),
      m_linkLabel(std::move(linkLabel))
{
}
