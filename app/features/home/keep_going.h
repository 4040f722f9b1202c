#pragma once

#include "core/local_date_time.h"
#include "data/repository.h"
#include "features/home/home_card.h"
#include "models/note.h"

#include <optional>

// The unfinished, non-empty songs other than excludedId, newest change first.
RecordList<Note> keepGoingCandidates(const RecordList<Note>& notes, const std::optional<QString>& excludedId);

// The song the banner is about and its sentence: the oldest candidate, or the newest when even
// the oldest was changed within 3 days. Candidates must not be empty.
struct KeepGoingNudge {
    std::shared_ptr<Note> song;
    QString sentence;
};
KeepGoingNudge pickKeepGoingNudge(const RecordList<Note>& candidates, const LocalDateTime& now);

// "Keep going": unfinished songs with one sentence about the one that most needs attention.
class KeepGoingSection final : public HomeCard
{
    Q_OBJECT
public:
    explicit KeepGoingSection(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;
};
