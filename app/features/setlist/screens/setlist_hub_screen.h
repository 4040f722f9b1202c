#pragma once

#include "data/repository.h"
#include "features/setlist/gig_agenda.h"
#include "models/setlist.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ExtendedFab;
class QScrollArea;
class QVBoxLayout;
class SetlistScope;
class SpaceHeader;

// The Gigs space: the agenda of gigs grouped by time with the next gig and the totals of
// completed gigs, the reusable setlists below, and "New gig". Rebuilds on every change of the
// gigs side; cards are made as the list scrolls towards them, so thousands of gigs open at once.
// Asks once about each past gig when the space comes into view.
// Parts "gigsHub.<part>": header, loading, error, filter.<0 all|1 coming up|2 completed>, noMatches,
// setlistsLabel, newSetlist, noSetlists, newGig, owed, stageSettings.
class SetlistHubScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit SetlistHubScreen(SetlistScope& scope, QWidget* parent = nullptr);
    ~SetlistHubScreen() override;

    GigFilter filter() const { return m_filter; }
    // Cards made so far of the filtered gigs.
    int builtGigCards() const { return m_built; }
    bool isPrompting() const { return m_prompting; }

    // Exposed for the flows' callers (and tests): each is what its button does.
    QCoro::Task<> createGig();
    QCoro::Task<> createReusableSetlist();
    void perform(std::shared_ptr<Setlist> gig);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void rebuildHeaderExtra(const RecordList<Setlist>& ordered, const GigTotals& totals, const QDate& today);
    QWidget* buildList(const RecordList<Setlist>& gigs, const RecordList<Setlist>& ordered, const GigTotals& totals,
        const QDate& today);
    void fillMore();
    void setFilter(GigFilter filter);
    void open(const std::shared_ptr<Setlist>& setlist);
    void remove(std::shared_ptr<Setlist> setlist);
    QCoro::Task<> removeTask(std::shared_ptr<Setlist> setlist);
    QCoro::Task<> duplicateAndOpen(std::shared_ptr<Setlist> gig);
    QCoro::Task<> saveAsTemplate(std::shared_ptr<Setlist> gig);
    void placeNewGigButton();

    void maybePromptWhenVisible();
    QCoro::Task<> maybePromptPastGig();
    QCoro::Task<> promptPastGig();

    SetlistScope& m_scope;
    GigFilter m_filter = GigFilter::all;
    SpaceHeader* m_header = nullptr;
    QWidget* m_headerExtra = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    ExtendedFab* m_newGig = nullptr;

    // The agenda, made in batches.
    QVBoxLayout* m_gigColumn = nullptr;
    RecordList<Setlist> m_agenda;
    QDate m_today;
    QColor m_colour;
    bool m_groups = false;
    int m_built = 0;
    bool m_short = false; // a page too short for tonight's card above the list
    QString m_lastBucket;

    bool m_prompting = false;
    bool m_promptQueued = false;
};
