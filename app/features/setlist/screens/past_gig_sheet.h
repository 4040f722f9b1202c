#pragma once

#include "models/setlist.h"

#include <QWidget>

#include <memory>

class QAbstractButton;

// What the user entered in "How did it go?"; kept beside the sheet, which goes when it closes.
struct PastGigAnswers {
    int rating = 0;
    QString pay;
    QString notes;
};

// "How did it go?": five stars, pay and venue notes; "Skip" closes answering false, "Mark
// completed" true. Parts "pastGig.<part>": title, subtitle, star.<1…5>, pay, notes, skip, done.
class PastGigSheet final : public QWidget
{
    Q_OBJECT
public:
    PastGigSheet(const Setlist& gig, std::shared_ptr<PastGigAnswers> answers, QWidget* parent = nullptr);

private:
    void paintStars();

    std::shared_ptr<PastGigAnswers> m_answers;
    QList<QAbstractButton*> m_stars;
};
