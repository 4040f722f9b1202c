/*
 * Shows the automatic backup settings and starts a backup when they are changed. Apart from the
 * running flag the tile keeps no copy of the settings: a change is written to the preferences, and
 * rebuild replaces the whole content with widgets made from the stored values. Switching on or
 * picking a frequency then enters runForced, which sets the flag, rebuilds with the controls
 * disabled, awaits the run and rebuilds again to show its outcome. A theme change goes through the
 * same rebuild.
 */
#include "features/settings/auto_backup_tile.h"

#include "core/async.h"
#include "core/preferences.h"
#include "kit/theme/brightness.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/route.h"
#include "kit/ui/surface.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "features/settings/auto_backup/auto_backup.h"
#include "features/settings/backup/cloud_sync_decision.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kDefaultPlace = QStringLiteral("Documents/melvarra_backups");

} // namespace

AutoBackupTile::AutoBackupTile(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    // The problem box's amber depends on the look.
    connect(&UiTheme::instance(), &UiTheme::changed, this, &AutoBackupTile::rebuild);
    rebuild();
}

void AutoBackupTile::rebuild()
{
    // A control of the old content may be the one whose signal brought us here.
    if (m_content) {
        // deleteLater waits for the event loop, so the old content is hidden now; otherwise it
        // would show next to the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(8);

    const Preferences& prefs = m_preferences;
    // A switch that was never touched counts as on.
    const bool enabled = prefs.getBool(QLatin1String(autobackup::kEnabled)).value_or(true);
    const QString place = prefs.getString(QLatin1String(autobackup::kWhere)).value_or(kDefaultPlace);
    const std::optional<LocalDateTime> last = lastAutoBackup(prefs);
    const QString kept = QStringLiteral("newest ") + QString::number(autobackup::kKept) + QStringLiteral(" kept in ");
    QString subtitle;
    // Running comes first, so the time of the previous backup is not shown while a new one is
    // being made. Without a previous backup the line says what a backup contains instead.
    if (m_running)
        subtitle = QStringLiteral("Backing up now…");
    else if (!last)
        subtitle = QStringLiteral("Full copy incl. recordings, ") + kept + place;
    else
        subtitle = QStringLiteral("Last backup ") + formatShortStamp(*last) + QStringLiteral(" — ") + kept + place;

    auto* row = new SwitchRow(QStringLiteral("Automatic backups"), subtitle);
    row->setObjectName(QStringLiteral("autoBackup.switch"));
    // Set before toggled is connected, so that showing the stored value cannot start a backup.
    row->setChecked(enabled);
    row->setEnabled(!m_running);
    if (m_running) {
        // The ring stands where the history glyph would be.
        auto* ring = new CircularProgress;
        ring->setDiameter(18);
        ring->setStrokeWidth(2);
        ring->setFixedSize(24, 24);
        auto* withRing = new QWidget;
        auto* h = new QHBoxLayout(withRing);
        h->setContentsMargins(16, 0, 0, 0);
        h->setSpacing(0);
        h->addWidget(ring);
        h->addWidget(row, 1);
        col->addWidget(withRing);
    } else {
        row->setIconName(QStringLiteral("history"));
        col->addWidget(row);
    }
    // The write is started before rebuild, which reads the key back. This row is on its way out
    // after rebuild, so the handler goes on with its own argument and the tile's members alone.
    connect(row, &SwitchRow::toggled, this, [this](bool on) {
        fireAndForget(m_preferences.setBool(QLatin1String(autobackup::kEnabled), on));
        rebuild();
        if (on)
            fireAndForget(runForced());
    });

    const std::optional<QString> problem = prefs.getString(QLatin1String(autobackup::kProblem));
    // An empty text counts as no problem. The box is also held back during a run, because the
    // stored text then belongs to an earlier attempt.
    if (enabled && !m_running && problem && !problem->isEmpty()) {
        const bool dark = uiTheme().brightness == Brightness::dark;
        // A light amber on dark themes and a dark one on light themes. The same colour serves the
        // icon, the text and, at 12 percent opacity, the background.
        const QColor amber = QColor::fromRgba(dark ? 0xFFF59E0B : 0xFF92400E);
        auto* box = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(12));
        box->setColour(withOpacity(amber, 0.12));
        box->setObjectName(QStringLiteral("autoBackup.problem"));
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(12, 10, 12, 10);
        h->setSpacing(10);
        h->addWidget(new IconLabel(QStringLiteral("warning_amber"), 20, amber), 0, Qt::AlignTop);
        auto* text = new TextLabel(*problem, &TypeScale::bodySmall);
        text->setObjectName(QStringLiteral("autoBackup.problem.text"));
        text->setColour(amber);
        text->setWordWrap(true);
        h->addWidget(text, 1);
        auto* inset = new QHBoxLayout;
        inset->setContentsMargins(16, 0, 16, 0);
        inset->addWidget(box);
        col->addLayout(inset);
    }

    if (enabled) {
        auto* frequency = new QHBoxLayout;
        frequency->setContentsMargins(56, 0, 16, 0);
        frequency->setSpacing(8);
        frequency->addWidget(new TextLabel(QStringLiteral("Frequency"), &TypeScale::bodyMedium,
            &ColorScheme::onSurfaceVariant), 1);
        // Only a stored 1 shows as daily; an absent key reads as 7, and another number such as 3
        // shows as weekly too.
        const bool daily = prefs.getInt(QLatin1String(autobackup::kIntervalDays)).value_or(7) == 1;
        auto* choice = new SegmentedControl(QStringLiteral("autoBackup.frequency"),
            {{QStringLiteral("Daily"), {}}, {QStringLiteral("Weekly"), {}}}, daily ? 0 : 1);
        choice->setEnabled(!m_running);
        // Both labels whole: the segments share the width equally, so each gets the widest one's.
        int widest = 0;
        for (int i = 0; i < choice->count(); ++i)
            widest = std::max(widest, choice->segment(i)->sizeHint().width());
        // If the wider label needs 70 pixels, the two segments together get at least 140.
        choice->setMinimumWidth(widest * choice->count());
        connect(choice, &SegmentedControl::picked, this, [this](int index) {
            // Segment 0 stores one day and segment 1 seven days, matching how the initial segment
            // is chosen above.
            fireAndForget(m_preferences.setInt(QLatin1String(autobackup::kIntervalDays), index == 0 ? 1 : 7));
            rebuild();
            fireAndForget(runForced());
        });
        frequency->addWidget(choice);
        col->addLayout(frequency);
    }
    // Adding the finished content to the layout also makes this tile its parent.
    m_column->addWidget(m_content);
}

// Makes a backup whether or not one is due and keeps the tile in its running look meanwhile. It
// has no error handling because runAutoBackupIfDue reports a failure through its answer and the
// stored problem, which the last rebuild reads.
QCoro::Task<> AutoBackupTile::runForced()
{
    if (m_running)
        co_return;
    // The tile can be destroyed while the backup runs, so after the await its members are reached
    // through this pointer and not through this.
    QPointer<AutoBackupTile> self(this);
    Preferences& preferences = m_preferences;
    // Set before rebuild, which reads the flag to disable the controls and show the ring.
    m_running = true;
    rebuild();
    co_await runAutoBackupIfDue(preferences, true);
    if (isStillShown(QPointer<QWidget>(self.data()))) {
        self->m_running = false;
        self->rebuild();
    }
}
