#pragma once

#include "core/local_date_time.h"
#include "features/home/home_card.h"
#include "kit/furniture/last_location.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One row that reopens where the user was; pages are made only when the row is tapped.
struct ResumeRow {
    QString icon;
    QString caption;
    QString title;
    std::function<QList<QWidget*>()> pages;
};

// The rows of "Jump back in", in order: the last place, the newest unfinished demo, the next
// setlist to play; a row that repeats the last place is left out.
QList<ResumeRow> resumeRows(const ShellScope& scope, const std::optional<LastLocation>& last, const LocalDateTime& now);

// "Jump back in": reloads the last place whenever the landing shows.
class JumpBackIn final : public HomeCard
{
    Q_OBJECT
public:
    explicit JumpBackIn(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;

private:
    std::optional<LastLocation> m_last;
};
