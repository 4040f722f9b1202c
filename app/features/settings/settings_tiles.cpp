#include "features/settings/settings_tiles.h"

#include "core/app_info.h"
#include "core/async.h"
#include "core/ui/button.h"
#include "core/ui/circular_progress.h"
#include "core/ui/dialogs.h"
#include "core/ui/list_tile.h"
#include "core/ui/route.h"
#include "features/settings/settings_card.h"
#include "services/update_service.h"

#include <QPointer>
#include <QVBoxLayout>

VersionTile::VersionTile(UpdateService& updates, bool canCheck, QWidget* parent)
    : QWidget(parent), m_updates(updates), m_canCheck(canCheck),
      m_tile(new ListTile(QStringLiteral("info_outline"), QStringLiteral("Melvarra")))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_tile->setObjectName(QStringLiteral("versionTile"));
    m_tile->setClickable(canCheck);
    column->addWidget(m_tile);
    auto* ring = new CircularProgress;
    ring->setDiameter(20);
    ring->setStrokeWidth(2);
    ring->setFixedSize(24, 24);
    ring->setParent(m_tile);
    ring->hide();
    m_ring = ring;
    connect(m_tile, &ListTile::clicked, this, [this] { fireAndForget(check()); });
    refresh();
}

void VersionTile::refresh()
{
    const QString version = QLatin1String(appinfo::kVersion);
    if (m_checking)
        m_tile->setSubtitle(QStringLiteral("Checking for updates…"));
    else if (m_canCheck)
        m_tile->setSubtitle(QStringLiteral("Version ") + version + QStringLiteral(" · tap to check for updates"));
    else
        m_tile->setSubtitle(QStringLiteral("Version ") + version);
    // The ring covers the info glyph while a check runs.
    m_tile->setIconName(m_checking ? QString() : QStringLiteral("info_outline"));
    m_ring->setVisible(m_checking);
    m_ring->move(16, (m_tile->height() - m_ring->height()) / 2);
}

QCoro::Task<> VersionTile::check()
{
    if (m_checking || !m_canCheck)
        co_return;
    QPointer<VersionTile> self(this);
    UpdateService& updates = m_updates;
    m_checking = true;
    refresh();
    const std::optional<QString> latest = co_await updates.latestWindowsVersion();
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    m_checking = false;
    refresh();
    if (!latest) {
        showSettingsSnack(this, QStringLiteral("Couldn't reach the update server — check your connection."));
        co_return;
    }
    if (!UpdateService::isNewer(*latest)) {
        showSettingsSnack(this, QStringLiteral("You're up to date — ") + QLatin1String(appinfo::kVersion)
                + QStringLiteral(" is the latest."));
        co_return;
    }
    auto* dialog = new AlertDialog(QStringLiteral("updateDialog"));
    dialog->setIconName(QStringLiteral("system_update"));
    dialog->setTitle(QStringLiteral("Melvarra ") + *latest + QStringLiteral(" is available"));
    dialog->setMessage(QStringLiteral(
        "Download it from the website and run the installer over this version — your songs stay put."));
    dialog->addAction(QStringLiteral("Later"), ButtonKind::text, QVariant(), QStringLiteral("updateDialog.later"));
    dialog->addAction(QStringLiteral("Download"), ButtonKind::filled, true, QStringLiteral("updateDialog.download"));
    const QVariant answer = co_await showDialog(this, dialog);
    if (answer.toBool())
        updates.openDownloadPage();
}
