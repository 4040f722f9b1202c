/*
 * Builds the two strips under a running order, progress and dock, each laid out once in its
 * constructor from the setlist passed in. Neither has a way to update its counts or buttons, so a
 * changed played mark shows when the owner builds new ones. The clock chip inside the progress
 * strip differs: it holds on to the clock and refreshes itself. The width functions are static so
 * that the owner can measure the button wording, decide on the compact form and then construct the
 * dock with that decision.
 */
#include "features/setlist/screens/played_progress.h"

#include "features/setlist/running_order.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/running_clock_chip.h"
#include "features/setlist/setlist_controller.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Paints a track and a fill from a fraction fixed at construction. The fraction is not clamped
// here, so the caller must pass 0 to 1; a larger value would paint a fill wider than the widget.
class ProgressBar final : public QWidget
{
public:
    explicit ProgressBar(double fraction) : m_fraction(fraction)
    {
        setObjectName(QStringLiteral("gigPage.progress.bar"));
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(uiColours().surfaceContainerHighest);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        p.setBrush(uiColours().primary);
        // The fill goes over the full-width track, so it has to be drawn second. At a width of 300
        // and a fraction of 0.25 it covers the left 75 px.
        p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 3, 3);
    }

private:
    double m_fraction;
};

// Looks at the played flag alone, without asking whether the row is a song or still in the
// library. An empty setlist gives false and so the wording "Start show".
bool anyPlayed(const Setlist& s)
{
    for (const SetlistItem& r : s.items)
        if (r.played)
            return true;
    return false;
}

// The style is a local copy, so scaling its size leaves the theme untouched. Without the factor
// the result would be too small for users with enlarged text.
double labelWidth(const QString& text)
{
    TextStyle style = uiTheme().text.labelLarge;
    style.size *= textScaleFactor();
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

} // namespace

// The gig and the controller are read during construction and not stored; the clock is handed on
// to the chip.
PlayedProgress::PlayedProgress(const Setlist& gig, const SetlistController& controller, ShowClock& clock, QWidget* parent)
    : QWidget(parent)
{
    const int songs = gig.songCount();
    const int played = gig.playedCount();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 12, 4);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* count = new TextLabel(QStringLiteral("%1 of %2 played").arg(played).arg(songs), &TypeScale::labelLarge,
        &ColorScheme::onSurfaceVariant);
    count->setObjectName(QStringLiteral("gigPage.progress.played"));
    count->setWeight(700);
    row->addWidget(count);
    // The text may come back empty. A stretch then takes its place in the row, so the clock chip
    // stays at the right edge in both cases.
    const PlayedTime time = playedTimeText(gig, songLookup(controller));
    if (!time.text.isEmpty()) {
        const QColor colour = time.over ? uiColours().error : uiColours().onSurfaceVariant;
        row->addWidget(new IconLabel(time.over ? QStringLiteral("warning_amber") : QStringLiteral("schedule"), 16, colour));
        auto* text = new TextLabel(time.text, &TypeScale::labelLarge);
        text->setObjectName(QStringLiteral("gigPage.progress.time"));
        text->setColour(colour);
        // A narrow column wraps the estimate rather than cutting it.
        text->setWordWrap(true);
        if (time.over)
            text->setWeight(700);
        row->addWidget(text, 1);
    } else {
        row->addStretch(1);
    }
    row->addWidget(new RunningClockChip(clock, gig.id));
    column->addLayout(row);
    // The cast avoids integer division: 3 of 12 gives 0.25, not 0. A gig without songs gives 0.0
    // instead of dividing by zero, and the cap holds the bar at full width.
    column->addWidget(new ProgressBar(songs > 0 ? std::min(1.0, double(played) / songs) : 0.0));
}

// Must use the same words as the non-compact add button in the constructor, or the compact
// decision is made for a label that isn't shown.
double GigDockRow::addLabelWidth(const Setlist& setlist)
{
    return labelWidth(setlist.items.isEmpty() ? QStringLiteral("Add songs") : QStringLiteral("Add"));
}

// Repeats the start button's choice of words, through the same anyPlayed() test, for the same
// reason.
double GigDockRow::startLabelWidth(const Setlist& setlist)
{
    return labelWidth(anyPlayed(setlist) ? QStringLiteral("Continue show") : QStringLiteral("Start show"));
}

// A template with rows gets Add and Rehearse, an empty one Add alone. A gig with rows gets Add, a
// rehearse icon and then either the start button or "Unplay all". The caller passes hasUnplayed
// and compact, and both must describe this same setlist. The callbacks are connected as they are,
// so each one whose button is built must be set: calling an empty std::function throws.
GigDockRow::GigDockRow(const Setlist& setlist, bool hasUnplayed, bool compact, Actions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gigPage.dock"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);
    const bool hasRows = !setlist.items.isEmpty();
    const bool gig = !setlist.isTemplate;
    Button* add = nullptr;
    if (compact) {
        add = new Button(QString(), ButtonKind::outlined);
        add->setToolTip(plainToolTip(QStringLiteral("Add songs")));
        add->setAccessibleName(QStringLiteral("Add songs"));
        add->setMinimumSize(48, 44);
    } else {
        add = new Button(hasRows ? QStringLiteral("Add") : QStringLiteral("Add songs"), ButtonKind::outlined);
    }
    add->setObjectName(QStringLiteral("gigPage.dock.add"));
    add->setIconName(QStringLiteral("playlist_add"));
    connect(add, &QAbstractButton::clicked, this, actions.add);
    // Add keeps its natural width when a start button follows, which then takes the spare width.
    // In the other cases Add stretches too, sharing the row with whatever else stretches.
    row->addWidget(add, gig && hasUnplayed ? 0 : 1);

    if (!gig && hasRows) {
        auto* rehearse = new Button(QStringLiteral("Rehearse"));
        rehearse->setObjectName(QStringLiteral("gigPage.dock.rehearse"));
        rehearse->setIconName(QStringLiteral("school"));
        connect(rehearse, &QAbstractButton::clicked, this, actions.rehearse);
        row->addWidget(rehearse, 1);
        // A template has no show to start and no marks to clear, so the gig branches below are
        // skipped.
        return;
    }
    if (gig && hasRows) {
        auto* rehearse = new Button(QString(), ButtonKind::outlined);
        rehearse->setObjectName(QStringLiteral("gigPage.dock.rehearse"));
        rehearse->setIconName(QStringLiteral("school"));
        rehearse->setAccessibleName(QStringLiteral("Rehearse the set"));
        rehearse->setToolTip(plainToolTip(QStringLiteral("Rehearse the set — nothing gets marked as played")));
        rehearse->setMinimumSize(48, 44);
        connect(rehearse, &QAbstractButton::clicked, this, actions.rehearse);
        row->addWidget(rehearse);
    }
    if (gig && hasUnplayed) {
        auto* start = new Button(anyPlayed(setlist) ? QStringLiteral("Continue show") : QStringLiteral("Start show"));
        start->setObjectName(QStringLiteral("gigPage.dock.start"));
        start->setIconName(QStringLiteral("play_arrow"));
        connect(start, &QAbstractButton::clicked, this, actions.startShow);
        row->addWidget(start, 1);
    } else if (gig && setlist.playedCount() > 0) {
        auto* unplay = new Button(QStringLiteral("Unplay all (%1)").arg(setlist.playedCount()), ButtonKind::outlined);
        unplay->setObjectName(QStringLiteral("gigPage.dock.unplay"));
        unplay->setIconName(QStringLiteral("remove_done"));
        connect(unplay, &QAbstractButton::clicked, this, actions.unplayAll);
        row->addWidget(unplay, 1);
    } else if (gig) {
        // Reached by a gig with nothing left to play and nothing played, such as an empty one. The
        // stretch stops Add from filling the whole row.
        row->addStretch(1);
    }
}
