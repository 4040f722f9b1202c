/*
 * Shows a card on Home that asks for a backup export. Whether it is due is worked out once, in the
 * constructor, from the stored snooze and the last export. Later changes to the notes only rebuild
 * the card, which also needs at least three notes to appear. Both buttons end by clearing m_show
 * and refreshing, which empties the card.
 */
#include "features/home/backup_nudge.h"

#include "core/preferences.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/settings/backup/local_backup.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

// A running snooze outranks everything else; it ends at the stored moment itself, and text that
// can't be parsed counts as no snooze. Without any export the nudge is due at once. Otherwise 30
// elapsed days are not enough and 31 are.
bool backupNudgeDue(const std::optional<QString>& snooze, const std::optional<LocalDateTime>& lastExport,
    const LocalDateTime& now)
{
    if (snooze) {
        if (const auto until = LocalDateTime::parse(*snooze); until && now < *until)
            return false;
    }
    return !lastExport || home_day::elapsedDays(*lastExport, now) > 30;
}

namespace {
QColor amber() { return uiTheme().brightness == Brightness::dark ? QColor(0xFFF59E0B) : QColor(0xFF92400E); }
} // namespace

BackupNudge::BackupNudge(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.nudge"));
    m_show = backupNudgeDue(scope.preferences().getString(kNudgeSnoozeKey), scope.localBackup().lastBackupExport(),
        scope.clock().now());
    connect(&scope.notes(), &NotesController::changed, this, &BackupNudge::refreshSoon);
    refresh();
}

QCoro::Task<> BackupNudge::backUp()
{
    // The card may be destroyed during the export, so no member may be touched after the wait
    // until this pointer has been checked.
    QPointer<BackupNudge> self(this);
    try {
        co_await scope().localBackup().exportBackup(this);
    } catch (const std::exception&) {
        // The export flow reports its own outcome.
    }
    if (!self)
        co_return;
    m_show = false;
    refresh();
}

void BackupNudge::snooze()
{
    // Three days from now, stored as the ISO text that backupNudgeDue parses back. m_show is
    // cleared as well, since the stored value isn't read again during this card's life.
    scope().preferences().setString(kNudgeSnoozeKey, scope().clock().now().addSeconds(3 * 86400).toIsoString());
    m_show = false;
    refresh();
}

void BackupNudge::refresh()
{
    QVBoxLayout* column = clearContent();
    if (!m_show || scope().notes().notes().size() < 3) {
        setEmpty(true);
        return;
    }
    column->setContentsMargins(0, 16, 0, 0);
    const QColor c = amber();
    // The panel gets functions rather than colours, so each call works out the amber for the
    // current brightness.
    auto* panel = new HomePanel(12, [] { return withOpacity(amber(), 0.10); }, [] { return withOpacity(amber(), 0.35); });
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(14, 12, 14, 10);
    inner->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(new IconLabel(QStringLiteral("shield"), 20, c), 0, Qt::AlignTop);
    line->addWidget(homeText(QStringLiteral("nudge.text"),
                        QStringLiteral("Your songs live only on this device — export a backup somewhere safe."),
                        textStyle(13, 400), uiColours().onSurface, 3),
        1);
    inner->addLayout(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* notNow = new Button(QStringLiteral("Not now"), ButtonKind::text);
    notNow->setObjectName(QStringLiteral("nudge.notNow"));
    auto* backUpButton = new Button(QStringLiteral("Back up"), ButtonKind::tonal);
    backUpButton->setObjectName(QStringLiteral("nudge.backUp"));
    buttons->addWidget(notNow);
    buttons->addWidget(backUpButton);
    inner->addLayout(buttons);
    // Queued because both actions lead to refresh(), which clears away the very button that is
    // still delivering its click.
    connect(notNow, &QAbstractButton::clicked, this, &BackupNudge::snooze, Qt::QueuedConnection);
    connect(backUpButton, &QAbstractButton::clicked, this, [this]() { backUp(); }, Qt::QueuedConnection);
    column->addWidget(panel);
    setEmpty(false);
}
