/*
 * Builds the block that stands above a gig's running order: a tappable poster, a box of set-flow
 * hints and a checklist row. The setlist is read once, in the constructors, and no reference to it
 * is kept, so showing a change means building a new header. The two callbacks given to
 * SetlistHeader also decide what is built: the edit callback brings the poster and the hints, the
 * checklist callback brings the checklist row. The static text functions work from the record
 * alone and need no widget.
 */
#include "features/setlist/screens/setlist_header.h"

#include "features/setlist/gig_agenda.h"
#include "features/setlist/gig_dates.h"
#include "features/setlist/screens/gig_look.h"
#include "features/setlist/set_flow.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/elided_label.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/card.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The amber box of running-order hints.
class HintBox final : public QWidget
{
public:
    // Numbers the labels by position, so the first hint is gigPage.hints.0. The caller passes a
    // list with at least one hint; an empty one would still paint the box.
    explicit HintBox(const QStringList& hints)
    {
        setObjectName(QStringLiteral("gigPage.hints"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(6);
        for (int i = 0; i < hints.size(); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new IconLabel(QStringLiteral("tips_and_updates"), 16, hintAmber()), 0, Qt::AlignTop);
            auto* text = new TextLabel(hints[i], &TypeScale::bodySmall);
            text->setObjectName(QStringLiteral("gigPage.hints.%1").arg(i));
            text->setWordWrap(true);
            row->addWidget(text, 1);
            column->addLayout(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(hintAmber(), 0.35), 1));
        p.setBrush(withOpacity(hintAmber(), 0.10));
        // The half-pixel inset puts the one-pixel outline on pixel centres and inside the widget,
        // which would otherwise cut it at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A loud chip is solid white with its text in the space colour; a quiet one has white text on
// white at 51/255, that is 20 per cent, so the gradient shows through.
QWidget* posterChip(const QString& text, const QString& name, bool loud, const QColor& spaceColour)
{
    return gigBadge(text, loud ? QColor(Qt::white) : QColor(255, 255, 255, 51), loud ? spaceColour : QColor(Qt::white),
        QStringLiteral("gigPage.poster.chip.") + name);
}

} // namespace

QString GigPoster::statusText(const Setlist& gig, const QDate& today)
{
    // Finished wins over the date, so a gig marked as played on its own day says PLAYED, not
    // TONIGHT.
    if (gig.finished)
        return QStringLiteral("PLAYED");
    const std::optional<int> d = gigDayCount(gig, today);
    // No day count, or a day already past on an unfinished gig, gives an empty text, and the
    // poster then leaves the status chip out. Below this the count is 0 or more: 3 gives IN 3
    // DAYS.
    if (!d || *d < 0)
        return {};
    if (*d == 0)
        return QStringLiteral("TONIGHT");
    if (*d == 1)
        return QStringLiteral("TOMORROW");
    return QStringLiteral("IN %1 DAYS").arg(*d);
}

GigPoster::GigPoster(const Setlist& gig, const QColor& spaceColour, std::function<void()> onTap, QWidget* parent)
    : GradientBox(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("gigPage.poster"));
    const LinearGradient gradient = gigsGradient(spaceColour);
    setGradient(gradient);
    setCornerRadii(CornerRadii::all(24));
    setShadow(glowShadow(toQColor(gradient.colors.front())));
    setCursor(Qt::PointingHandCursor);
    const QDate today = clockToday();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 14, 16);
    row->setSpacing(14);
    // Without a date an icon takes the place of the day and month block, and the long date line
    // further down is left out too.
    if (gig.date) {
        const QDate day = localDay(*gig.date);
        auto* block = new QVBoxLayout;
        block->setSpacing(0);
        auto* number = new TextLabel(QString::number(day.day()), &TypeScale::headlineLarge);
        number->setColour(Qt::white);
        number->setWeight(900);
        number->setAlignment(Qt::AlignHCenter);
        block->addWidget(number);
        auto* month = new TextLabel(formatGigDate(day, GigDateForm::month).toUpper(), &TypeScale::labelMedium);
        month->setColour(QColor(255, 255, 255, 220));
        month->setWeight(800);
        month->setAlignment(Qt::AlignHCenter);
        block->addWidget(month);
        row->addLayout(block);
        auto* divider = new QWidget;
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,90);"));
        row->addWidget(divider);
    } else {
        row->addWidget(new IconLabel(QStringLiteral("event"), 36, Qt::white), 0, Qt::AlignVCenter);
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    TextStyle venueStyle = uiTheme().text.titleLarge;
    venueStyle.weight = 800;
    // A venue of spaces only counts as missing, and the label then invites the tap that opens the
    // details.
    const QString venue = gig.venue.trimmed().isEmpty() ? QStringLiteral("Add the venue & details") : gig.venue.trimmed();
    auto* venueLabel = new ElidedLabel(venue, venueStyle, Qt::white, 1);
    venueLabel->setObjectName(QStringLiteral("gigPage.poster.venue"));
    column->addWidget(venueLabel);
    if (gig.date) {
        auto* date = new ElidedLabel(formatGigDate(localDay(*gig.date), GigDateForm::fullDate), uiTheme().text.bodyMedium,
            QColor(255, 255, 255, 230), 1);
        date->setObjectName(QStringLiteral("gigPage.poster.date"));
        column->addWidget(date);
    }
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    const QString status = statusText(gig, today);
    if (!status.isEmpty()) {
        // An optional without a value is not equal to 0, so only a count of exactly 0 makes the
        // chip loud.
        const bool loud = gig.date && gigDayCount(gig, today) == 0;
        chips->addWidget(posterChip(status, QStringLiteral("status"), loud, spaceColour));
    }
    // Tests that a fee is present, not its size, so a fee of 0 still gets a chip. The paid mark
    // appears only together with a fee.
    if (gig.fee)
        chips->addWidget(posterChip(formatMoney(*gig.fee) + (gig.paid ? QStringLiteral(" · PAID") : QStringLiteral(" · OWED")),
            QStringLiteral("fee"), false, spaceColour));
    // 0 counts as unrated. The constructor repeats the character, so a rating of 4 shows four
    // stars.
    if (gig.rating && *gig.rating > 0)
        chips->addWidget(posterChip(QString(int(*gig.rating), QChar(0x2605)), QStringLiteral("rating"), false, spaceColour));
    // The stretch goes in after the count is taken, as it would count as an item itself. An unused
    // row was never given to a parent layout, so nothing else would delete it.
    if (chips->count() > 0) {
        chips->addStretch(1);
        column->addLayout(chips);
    } else {
        delete chips;
    }
    QStringList last;
    if (!gig.address.trimmed().isEmpty())
        last << gig.address.trimmed();
    if (!gig.notes.trimmed().isEmpty())
        last << gig.notes.trimmed();
    if (!last.isEmpty()) {
        auto* line = new ElidedLabel(last.join(QStringLiteral(" · ")), uiTheme().text.bodySmall, QColor(255, 255, 255, 210), 1);
        line->setObjectName(QStringLiteral("gigPage.poster.line"));
        column->addWidget(line);
    }
    row->addLayout(column, 1);
    row->addWidget(new IconLabel(QStringLiteral("edit"), 20, Qt::white), 0, Qt::AlignTop);
}

void GigPoster::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release inside the poster, so sliding off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

QString SetlistHeader::checklistText(const Setlist& gig)
{
    const int total = int(gig.checklist.size());
    int done = 0;
    for (const ChecklistTask& t : gig.checklist)
        done += t.done ? 1 : 0;
    // The empty list has to be caught first: with 0 of 0 done the next test would hold and call it
    // packed. Of 5 tasks, 2 done reads "Prep · 2 of 5 packed".
    if (total == 0)
        return QStringLiteral("Prep checklist — pack for the night");
    if (done == total)
        return QStringLiteral("Packed & ready · %1/%2").arg(done).arg(total);
    return QStringLiteral("Prep · %1 of %2 packed").arg(done).arg(total);
}

SetlistHeader::SetlistHeader(const Setlist& setlist, const SetlistController& controller, const QColor& spaceColour,
    std::function<void()> onEditGig, std::function<void()> onChecklist, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // With neither callback there are no children and no margins, so the header takes up no room
    // of its own.
    column->setContentsMargins(0, 0, 0, onEditGig || onChecklist ? 8 : 0);
    column->setSpacing(10);
    if (onEditGig) {
        column->addWidget(new GigPoster(setlist, spaceColour, onEditGig));
        QList<Song> songs;
        for (const SetlistItem& row : setlist.items) {
            // Notes and rows without a song are skipped, as are songs the controller doesn't find,
            // so the analysis sees the songs on either side of such a row as neighbours.
            if (row.isNoteRow() || !row.songId)
                continue;
            if (const auto song = controller.songById(*row.songId))
                songs.append(*song);
        }
        const QStringList hints = analyzeSetFlow(songs, Clock::instance().now());
        if (!hints.isEmpty())
            column->addWidget(new HintBox(hints));
    }
    if (onChecklist) {
        auto* card = new Card;
        card->setObjectName(QStringLiteral("gigPage.checklist"));
        card->setClickable(true);
        connect(card, &Card::clicked, this, onChecklist);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 10, 10, 10);
        row->setSpacing(10);
        int done = 0;
        for (const ChecklistTask& t : setlist.checklist)
            done += t.done ? 1 : 0;
        // An empty checklist also has done equal to its size; without the first test a gig with no
        // tasks would get the green tick.
        const bool allDone = !setlist.checklist.isEmpty() && done == setlist.checklist.size();
        row->addWidget(allDone ? new IconLabel(QStringLiteral("check_circle"), 22, completedGreen())
                               : new IconLabel(QStringLiteral("checklist"), 22, &ColorScheme::primary));
        auto* text = new TextLabel(checklistText(setlist), &TypeScale::bodyMedium,
            setlist.checklist.isEmpty() ? &ColorScheme::onSurfaceVariant : &ColorScheme::onSurface);
        text->setObjectName(QStringLiteral("gigPage.checklist.text"));
        row->addWidget(text, 1);
        row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 20, &ColorScheme::onSurfaceVariant));
        column->addWidget(card);
    }
}
