#pragma once

#include "kit/ui/gradient_box.h"
#include "models/setlist.h"

#include <QWidget>

#include <functional>

class SetlistController;

// The gig poster: date block, venue, long date, chips and the address line; a tap edits the
// details. Parts "gigPage.poster", ".poster.venue", ".poster.date", ".poster.chip.<status|fee|rating>",
// ".poster.line".
class GigPoster final : public GradientBox
{
    Q_OBJECT
public:
    GigPoster(const Setlist& gig, const QColor& spaceColour, std::function<void()> onTap, QWidget* parent = nullptr);

    // "PLAYED", "TONIGHT", "TOMORROW", "IN 3 DAYS" or empty.
    static QString statusText(const Setlist& gig, const QDate& today);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

// Above the running order of a gig: the poster, the set-flow hints and the checklist row; empty
// for a reusable setlist (no actions). Parts "gigPage.hints", "gigPage.checklist",
// "gigPage.checklist.text".
class SetlistHeader final : public QWidget
{
    Q_OBJECT
public:
    SetlistHeader(const Setlist& setlist, const SetlistController& controller, const QColor& spaceColour,
        std::function<void()> onEditGig, std::function<void()> onChecklist, QWidget* parent = nullptr);

    static QString checklistText(const Setlist& gig);
};
