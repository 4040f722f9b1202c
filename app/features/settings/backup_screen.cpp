/*
 * Builds the backup page once, in the constructor: a card for the local backup and, when the
 * account service is configured, one for the cloud. Clicks start coroutines on the shared
 * LocalBackup, which may outlast the page, so what runs after an await must check that the page
 * still exists. The subtitle of the export row is the only text computed here from stored state;
 * it is renewed when the page is built, shown, or done with an export.
 */
#include "features/settings/backup_screen.h"

#include "core/async.h"
#include "core/backend_options.h"
#include "core/clock.h"
#include "features/settings/auto_backup_tile.h"
#include "features/settings/backup/local_backup.h"
#include "features/settings/cloud_backup_tiles.h"
#include "features/settings/settings_card.h"
#include "features/settings/settings_scope.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

// Counts full spans of 24 hours, not calendar days: an export 47 hours old gives 1 and reads "last
// export 1 day ago", one from 5 hours ago reads "last export 0 days ago".
QString lastExportText(const std::optional<LocalDateTime>& last, const LocalDateTime& now)
{
    if (!last)
        return QStringLiteral("never exported yet");
    const qint64 days = (now.millisecondsSinceEpoch() - last->millisecondsSinceEpoch()) / (86400LL * 1000);
    return QStringLiteral("last export ") + QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"))
        + QStringLiteral(" ago");
}

BackupScreen::BackupScreen(SettingsScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_export(new ListTile(QStringLiteral("backup"), QStringLiteral("Back up to a file")))
    , m_auto(new AutoBackupTile(scope.preferences()))
{
    setObjectName(QStringLiteral("backup"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Backup & sync")));

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 8, 16, 32);
    col->setSpacing(10);
    col->addWidget(new SectionLabel(QStringLiteral("On this device"), nullptr, QStringLiteral("Full copy, recordings included")));
    auto* local = new SettingsCard;
    m_export->setObjectName(QStringLiteral("backup.export"));
    m_export->setClickable(true);
    connect(m_export, &ListTile::clicked, this, [this] {
        // The page can be closed while the save dialog or the packing is still going on; the
        // guarded pointer then turns null.
        QPointer<BackupScreen> self(this);
        // The lambda captures nothing on purpose of lifetime: captures would live in the lambda
        // object, a temporary gone after this statement, while parameters are kept in the
        // coroutine's own frame across the await.
        fireAndForget([](LocalBackup& backup, QPointer<BackupScreen> page) -> QCoro::Task<> {
            co_await backup.exportBackup(page);
            // Shows the new export time without waiting for the next show event. A cancelled
            // export passes here too and simply reads the old time again.
            if (page)
                page->refresh();
        }(m_scope.localBackup(), self));
    });
    local->addRow(m_export);
    auto* restore = new ListTile(QStringLiteral("restore"), QStringLiteral("Restore from backup"),
        QStringLiteral("Replace this device’s data with a backup zip"));
    restore->setObjectName(QStringLiteral("backup.restore"));
    restore->setClickable(true);
    // Nothing here touches the page once the restore has ended, so this handler needs no guarded
    // pointer of its own.
    connect(restore, &ListTile::clicked, this, [this] { fireAndForget(m_scope.localBackup().importBackup(this)); });
    local->addRow(restore);
    local->addRow(m_auto);
    col->addWidget(local);

    // The cloud lives in the account service: without one configured the section is not there.
    if (DefaultFirebaseOptions::fromPreferences(scope.preferences()).isConfigured()) {
        // Decided while the page is built: settings changed later show up only on a newly made
        // page.
        col->addSpacing(12);
        col->addWidget(new SectionLabel(QStringLiteral("In your account"), nullptr, QStringLiteral("Words only, no audio")));
        auto* cloud = new SettingsCard;
        cloud->addRow(new CloudBackupTiles(
            scope.authController(), scope.routes(), scope.cloudSync(), scope.preferences(), scope.clock()));
        auto* info = new QWidget;
        auto* infoRow = new QHBoxLayout(info);
        infoRow->setContentsMargins(16, 12, 16, 12);
        infoRow->setSpacing(12);
        infoRow->addWidget(new IconLabel(QStringLiteral("info_outline"), 18, &ColorScheme::onSurfaceVariant), 0, Qt::AlignTop);
        auto* infoText = new TextLabel(QStringLiteral("Cloud carries your words: songs, lyrics, chords, setlists and demo "
                                                      "layouts. Recordings never upload — they only exist on this device and "
                                                      "in the local backups above."),
            &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        infoText->setWordWrap(true);
        infoRow->addWidget(infoText, 1);
        cloud->addRow(info);
        col->addWidget(cloud);
    }
    // Takes up the spare height, so the cards stay at the top of a tall window.
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the width of the viewport, which it must do as there is no horizontal
    // scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 780));
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);
    // Needs m_export, and gives its row a subtitle before the first show.
    refresh();
}

// The age in the subtitle depends on the current time, so a page that was hidden for a while would
// otherwise come back with an old count.
void BackupScreen::showEvent(QShowEvent* event)
{
    refresh();
    QWidget::showEvent(event);
}

// Reads the stored export time afresh on each call instead of keeping a copy, so the subtitle
// follows whatever was last written.
void BackupScreen::refresh()
{
    m_export->setSubtitle(QStringLiteral("Songs, recordings & images in one zip — send it somewhere safe (Drive, PC, "
                                         "email) — ")
        + lastExportText(m_scope.localBackup().lastBackupExport(), m_scope.clock().now()));
}
