#pragma once

#include "core/local_date_time.h"
#include "data/repository.h"
#include "features/home/home_card.h"
#include "models/note.h"

inline const QString kArchiveDismissedKey = QStringLiteral("archive.dismissedDay");

// The song the archive brings back on a day: of the non-empty songs changed more than 60 days
// before now, by ascending id, the one at dayNumber mod count; nullptr when none has rested so long.
std::shared_ptr<Note> archiveSong(const RecordList<Note>& notes, const LocalDateTime& now);

// "From your archive": one rested song a day, dismissible for the day.
class FromTheArchive final : public HomeCard
{
    Q_OBJECT
public:
    explicit FromTheArchive(ShellScope& scope, QWidget* parent = nullptr);
    void refresh() override;

private:
    void dismiss();
    bool m_dismissed = false;
};
