#pragma once

#include "kit/ui/card.h"
#include "models/setlist.h"

#include <QColor>

#include <functional>

// The card of one gig in the Gigs space. Parts "gigCard.<id>.<part>": title, badges, completed,
// date, progress, details, bar, perform, menu.
class SetlistCard final : public Card
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> perform; // none: the gig has no song rows
        std::function<void()> toggleCompleted;
        std::function<void()> duplicate;
        std::function<void()> saveAsTemplate;
        std::function<void()> remove;
    };

    SetlistCard(const Setlist& gig, const QColor& colour, qint64 minutes, QDate today, Actions actions,
        QWidget* parent = nullptr);

private:
    Actions m_actions;
};

// The card of one reusable setlist. Parts "gigCard.<id>.title", ".subtitle", ".menu".
class TemplateCard final : public Card
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> duplicate;
        std::function<void()> remove;
    };

    TemplateCard(const Setlist& setlist, const QColor& colour, qint64 minutes, Actions actions,
        QWidget* parent = nullptr);

private:
    Actions m_actions;
};

// "No songs yet", "All 3 played" or "1 of 3 played", then " · ~M min" when M > 0.
QString gigProgressLine(const Setlist& gig, qint64 minutes);
// The date, venue, fee and stars joined by " · "; empty when there is none of them.
QString gigDetailsLine(const Setlist& gig);
