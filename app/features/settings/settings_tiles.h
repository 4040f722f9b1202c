#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class ListTile;
class UpdateService;

// "Melvarra", the version, and a tap that asks the web site for the newest one. Without a site
// address there is nothing to check and the tile only shows the version.
// Parts: "versionTile" (the tile), "updateDialog.later", "updateDialog.download".
class VersionTile final : public QWidget
{
    Q_OBJECT
public:
    VersionTile(UpdateService& updates, bool canCheck, QWidget* parent = nullptr);

    bool checking() const { return m_checking; }

private:
    void refresh();
    QCoro::Task<> check();

    UpdateService& m_updates;
    bool m_canCheck;
    bool m_checking = false;
    ListTile* m_tile;
    QWidget* m_ring;
};
