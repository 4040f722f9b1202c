#pragma once

#include "core/local_date_time.h"
#include "data/trash_entry.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QVBoxLayout;
class SettingsScope;

// Whole days from now until deletedAt turns 30 days old, clamped to 0..30.
int trashDaysLeft(const LocalDateTime& deletedAt, const LocalDateTime& now);
// "1 day", "29 days".
QString dayCountText(qint64 days);

// The trash: what was deleted in the last 30 days, newest first, each to restore with its
// recordings or to delete for good. Cards are made as the list scrolls, so a large trash opens
// at once. Parts: "trash.progress", "trash.empty", "trash.card.<i>", "trash.title.<i>",
// "trash.subtitle.<i>", "trash.restore.<i>", "trash.delete.<i>".
class TrashScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit TrashScreen(SettingsScope& scope, QWidget* parent = nullptr);

    // The entries shown; nothing while the first load runs.
    const std::optional<QList<TrashEntry>>& entries() const { return m_entries; }

signals:
    // Emitted after every load has been shown.
    void reloaded();

private:
    QCoro::Task<> reload();
    QCoro::Task<> restore(TrashEntry entry);
    QCoro::Task<> deleteForever(TrashEntry entry);
    QCoro::Task<> restoreEntry(const TrashEntry& entry);
    void showEntries(QList<TrashEntry> entries);
    void addCards(int upTo);

    SettingsScope& m_scope;
    std::optional<QList<TrashEntry>> m_entries;
    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_cards = nullptr;
    int m_made = 0;
    int m_loads = 0;
};
