/*
 * Picks one long-untouched song per local day and shows it as a row with a button that hides it
 * for that day. The constructor, a change in the notes and dismiss() all lead to refresh(), which
 * rebuilds the row, or empties the card when m_dismissed is set or archiveSong finds nothing. The
 * dismissed day number is kept in the preferences, so a card built again later the same day stays
 * hidden.
 */
#include "features/home/from_the_archive.h"

#include "core/preferences.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/section_label.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

std::shared_ptr<Note> archiveSong(const RecordList<Note>& notes, const LocalDateTime& now)
{
    const LocalDateTime cutOff = now.addSeconds(-60LL * 86400);
    RecordList<Note> candidates;
    for (const auto& note : notes) {
        if (!note->isEmpty() && note->updatedAt < cutOff)
            candidates << note;
    }
    if (candidates.isEmpty())
        return nullptr;
    // Sorting by id makes the pick independent of the stored order, so refreshes on the same day
    // agree while the candidates stay the same.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    const qint64 count = candidates.size();
    // The remainder keeps the sign of the day number, so days before 2026 need the second step:
    // day -1 with 3 songs gives -1, then 2, then index 2. Day 10 gives 1, then 4, then index 1.
    const qint64 index = ((home_day::dayNumber(now) % count) + count) % count;
    return candidates.at(index);
}

FromTheArchive::FromTheArchive(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.archive"));
    // A stored value of another type reads as absent: not dismissed.
    const auto day = scope.preferences().getInt(kArchiveDismissedKey);
    m_dismissed = day && *day == home_day::dayNumber(scope.clock().now());
    connect(&scope.notes(), &NotesController::changed, this, &FromTheArchive::refreshSoon);
    refresh();
}

void FromTheArchive::dismiss()
{
    m_dismissed = true;
    refresh();
    scope().preferences().setInt(kArchiveDismissedKey, home_day::dayNumber(scope().clock().now()));
}

void FromTheArchive::refresh()
{
    QVBoxLayout* column = clearContent();
    const auto song = m_dismissed ? nullptr : archiveSong(scope().notes().notes(), scope().clock().now());
    if (!song) {
        setEmpty(true);
        return;
    }
    column->setContentsMargins(0, 16, 0, 0);
    column->addWidget(new SectionLabel(QStringLiteral("From your archive")));
    column->addSpacing(6);

    auto* badge = new HomePanel(12, [] { return withOpacity(uiColours().tertiaryContainer, 0.6); });
    badge->setFixedSize(40, 40);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new IconLabel(QStringLiteral("history_edu"), 20, &ColorScheme::tertiary), 0, Qt::AlignCenter);

    auto* close = new IconButton(QStringLiteral("close"), QStringLiteral("Not today"));
    close->setObjectName(QStringLiteral("archive.dismiss"));
    close->setGlyphSize(18);
    // Queued because dismiss() reaches clearContent(), which deletes this button at once; a direct
    // call would destroy it while it is still emitting clicked.
    connect(close, &QAbstractButton::clicked, this, &FromTheArchive::dismiss, Qt::QueuedConnection);

    column->addWidget(listRowCard(QStringLiteral("archive"), badge, songDisplayTitle(*song),
        home_day::monthAndYear(song->updatedAt) + QStringLiteral(" — still feel it?"), close,
        [this, song]() { home_nav::openSong(this, scope(), song); }));
    setEmpty(false);
}
