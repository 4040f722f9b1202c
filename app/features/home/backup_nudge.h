#pragma once

#include "core/local_date_time.h"
#include "features/home/home_card.h"

#include <optional>

inline const QString kNudgeSnoozeKey = QStringLiteral("backup.nudgeSnooze");

// Whether the nudge is due: no snooze running and no export in the last 30 whole days.
bool backupNudgeDue(const std::optional<QString>& snooze, const std::optional<LocalDateTime>& lastExport,
    const LocalDateTime& now);

// Asks a user with three songs or more to export a backup when none was made for 30 days.
class BackupNudge final : public HomeCard
{
    Q_OBJECT
public:
    explicit BackupNudge(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;

private:
    QCoro::Task<> backUp();
    void snooze();
    bool m_show = false;
};
