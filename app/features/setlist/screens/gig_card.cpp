/*
 * Draws the cards for gigs and for reusable setlists, with the text lines that sum them up. Each
 * constructor reads the setlist once and turns it into labels, badges and a bar, keeping only the
 * caller's actions, so a changed setlist needs a new card. Clicks on the card, the perform button
 * and the menu run those actions; nothing here alters a setlist itself. gigProgressLine() and
 * gigDetailsLine() build their text without touching a widget.
 */
#include "features/setlist/screens/gig_card.h"

#include "features/setlist/gig_agenda.h"
#include "features/setlist/gig_dates.h"
#include "features/setlist/screens/gig_look.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/formatting.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString part(const Setlist& s, const char* name)
{
    // Gives names such as gigCard.<id>.title. Both values go into one arg call, since chained
    // calls would also replace a "%2" that happened to stand in the id.
    return QStringLiteral("gigCard.%1.%2").arg(s.id, QLatin1String(name));
}

// The rounded tile with the queue icon at a card's leading edge.
QWidget* leadingTile(const QColor& colour, bool gradient)
{
    auto* tile = new GradientBox;
    tile->setFixedSize(44, 44);
    tile->setCornerRadii(CornerRadii::all(12));
    if (gradient) {
        tile->setGradient(gigsGradient(colour));
    } else {
        // The box paints gradients, so a plain tint is made from two equal colours at 18 percent
        // opacity.
        LinearGradient flat;
        flat.colors = {toArgb(withOpacity(colour, 0.18)), toArgb(withOpacity(colour, 0.18))};
        tile->setGradient(flat);
    }
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconLabel(QStringLiteral("queue_music"), 24, gradient ? QColor(Qt::white) : colour),
        0, Qt::AlignCenter);
    return tile;
}

// A thin bar of done / total.
class ThinBar final : public QWidget
{
public:
    // The fraction is expected to lie between 0 and 1; it is not clamped.
    ThinBar(double fraction, const QColor& colour) : m_fraction(fraction), m_colour(colour) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The faint track covers the full width and is painted first, with the filled part on top.
        // At a fraction of 0.25 a bar 200 wide is filled to 50.
        p.setBrush(withOpacity(m_colour, 0.18));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 2, 2);
    }

private:
    double m_fraction;
    QColor m_colour;
};

ElidedLabel* titleLabel(const QString& text, const QString& name)
{
    TextStyle style = uiTheme().text.titleMedium;
    style.weight = 700;
    auto* title = new ElidedLabel(text, style, uiColours().onSurface, 2);
    title->setObjectName(name);
    return title;
}

ElidedLabel* lineLabel(const QString& text, const QString& name)
{
    auto* line = new ElidedLabel(text, uiTheme().text.bodySmall, uiColours().onSurfaceVariant, 1);
    line->setObjectName(name);
    return line;
}

} // namespace

// For 12 songs with 5 played and 48 minutes the line is "5 of 12 played · ~48 min". Note rows
// never count as played, and a duration of zero or less is left out.
QString gigProgressLine(const Setlist& gig, qint64 minutes)
{
    const int songs = gig.songCount();
    int played = 0;
    for (const SetlistItem& row : gig.items)
        if (!row.isNoteRow() && row.played)
            ++played;
    QString text;
    // Tested first, because with no songs 0 played equals 0 songs and the line would read "All 0
    // played".
    if (songs == 0)
        text = QStringLiteral("No songs yet");
    else if (played == songs)
        text = QStringLiteral("All %1 played").arg(songs);
    else
        text = QStringLiteral("%1 of %2 played").arg(played).arg(songs);
    if (minutes > 0)
        text += QStringLiteral(" · ~%1 min").arg(minutes);
    return text;
}

// Collects only the parts that are set, so the separator stands between real values and never at
// an end. A gig with none of them gives an empty string, and the card then leaves out the whole
// row with its icon.
QString gigDetailsLine(const Setlist& gig)
{
    QStringList parts;
    if (gig.date)
        parts << formatGigDate(localDay(*gig.date), GigDateForm::weekdayDayMonth);
    if (!gig.venue.trimmed().isEmpty())
        parts << gig.venue.trimmed();
    // Tests whether a fee is present, not its size, so a stored fee of 0 is shown as well.
    if (gig.fee)
        parts << formatMoney(*gig.fee);
    // Repeats the star character once per point: a rating of 4 gives four stars, and 0 is treated
    // like no rating.
    if (gig.rating && *gig.rating > 0)
        parts << QString(static_cast<int>(*gig.rating), QChar(0x2605));
    return parts.join(QStringLiteral(" · "));
}

// The open action must be set, as it is called without a check. The perform action may be left
// empty, and the card then has no perform button.
SetlistCard::SetlistCard(const Setlist& gig, const QColor& colour, qint64 minutes, QDate today, Actions actions,
    QWidget* parent)
    : Card(parent), m_actions(std::move(actions))
{
    setObjectName(part(gig, "card"));
    setClickable(true);
    connect(this, &Card::clicked, this, [this]() { m_actions.open(); });
    const QColor accent = gigsAccent(colour);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(leadingTile(accent, true), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    const QString name = gig.name.trimmed().isEmpty() ? QStringLiteral("Untitled gig") : gig.name.trimmed();
    column->addWidget(titleLabel(name, part(gig, "title")));

    const std::optional<QString> dateLabel = gigDateLabel(gig, today);
    // The badge row is created only when it will hold something, which avoids an empty line with
    // its spacing. The stretch at its end keeps the badges to the left.
    if (gig.finished || dateLabel) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(6);
        if (gig.finished)
            badges->addWidget(gigBadge(QStringLiteral("Completed"), withOpacity(completedGreen(), 0.16),
                completedGreen(), part(gig, "completed")));
        if (dateLabel)
            badges->addWidget(gigBadge(*dateLabel, withOpacity(accent, 0.14), accent, part(gig, "date")));
        badges->addStretch(1);
        column->addLayout(badges);
    }
    column->addWidget(lineLabel(gigProgressLine(gig, minutes), part(gig, "progress")));
    const QString details = gigDetailsLine(gig);
    if (!details.isEmpty()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(new IconLabel(QStringLiteral("event"), 14, &ColorScheme::onSurfaceVariant));
        line->addWidget(lineLabel(details, part(gig, "details")), 1);
        column->addLayout(line);
    }
    const int songs = gig.songCount();
    // Guards the division below: a gig without songs has no bar.
    if (songs > 0) {
        int played = 0;
        for (const SetlistItem& r : gig.items)
            played += (!r.isNoteRow() && r.played) ? 1 : 0;
        // The cast keeps the fraction, as 3 / 12 in whole numbers would be 0. Green here means
        // that all songs are played, which is separate from the finished flag behind the
        // "Completed" badge.
        auto* bar = new ThinBar(double(played) / songs, played == songs ? completedGreen() : accent);
        bar->setObjectName(part(gig, "bar"));
        column->addSpacing(4);
        column->addWidget(bar);
    }
    row->addLayout(column, 1);

    if (m_actions.perform) {
        auto* perform = new IconButton(QStringLiteral("play_circle"), QStringLiteral("Perform — jump to the first unplayed song"));
        perform->setObjectName(part(gig, "perform"));
        perform->setColour(accent);
        connect(perform, &QAbstractButton::clicked, this, [this]() { m_actions.perform(); });
        row->addWidget(perform, 0, Qt::AlignVCenter);
    }
    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    menu->setObjectName(part(gig, "menu"));
    menu->setColourRole(&ColorScheme::onSurfaceVariant);
    // Copied out of the gig for the menu handler, which runs long after the constructor and must
    // not rely on the reference still being valid.
    const bool hasSongs = songs > 0;
    const bool finished = gig.finished;
    connect(menu, &QAbstractButton::clicked, this, [this, menu, hasSongs, finished]() {
        QList<PopupMenuItem> items{
            {QStringLiteral("finish"), finished ? QStringLiteral("Mark as not completed") : QStringLiteral("Mark as completed"),
                QStringLiteral("check_circle")},
            {QStringLiteral("duplicate"), QStringLiteral("Duplicate gig"), QStringLiteral("content_copy")},
        };
        if (hasSongs)
            items.append({QStringLiteral("template"), QStringLiteral("Save as reusable setlist"), QStringLiteral("bookmark_add")});
        items.append({QStringLiteral("delete"), QStringLiteral("Delete gig"), QStringLiteral("delete_outline")});
        // The ids tie each item to its action, so both lists must spell them alike. The template
        // action is passed even when its item was left out, since that id then cannot be chosen.
        runMenu(menu, items,
            {{QStringLiteral("finish"), m_actions.toggleCompleted}, {QStringLiteral("duplicate"), m_actions.duplicate},
                {QStringLiteral("template"), m_actions.saveAsTemplate}, {QStringLiteral("delete"), m_actions.remove}});
    });
    row->addWidget(menu, 0, Qt::AlignVCenter);
}

// A simpler relative of the gig card: a flat tile, no badges, bar or perform button, and the song
// count in place of the played count. Here too the open action must be set.
TemplateCard::TemplateCard(const Setlist& setlist, const QColor& colour, qint64 minutes, Actions actions, QWidget* parent)
    : Card(parent), m_actions(std::move(actions))
{
    setObjectName(part(setlist, "card"));
    setClickable(true);
    connect(this, &Card::clicked, this, [this]() { m_actions.open(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(12);
    row->addWidget(leadingTile(gigsAccent(colour), false), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    const QString name = setlist.name.trimmed().isEmpty() ? QStringLiteral("Untitled setlist") : setlist.name.trimmed();
    column->addWidget(titleLabel(name, part(setlist, "title")));
    const int songs = setlist.songCount();
    QString subtitle = songs == 0 ? QStringLiteral("No songs yet") : songCountText(songs);
    // With 12 songs and 48 minutes, "· ~48 min" follows the count; a duration of zero or less adds
    // nothing.
    if (minutes > 0)
        subtitle += QStringLiteral(" · ~%1 min").arg(minutes);
    column->addWidget(lineLabel(subtitle, part(setlist, "subtitle")));
    row->addLayout(column, 1);
    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    menu->setObjectName(part(setlist, "menu"));
    menu->setColourRole(&ColorScheme::onSurfaceVariant);
    connect(menu, &QAbstractButton::clicked, this, [this, menu]() {
        // Both items are offered whatever the setlist holds, so unlike the gig card's menu this
        // one captures nothing from it.
        runMenu(menu,
            {{QStringLiteral("duplicate"), QStringLiteral("Duplicate setlist"), QStringLiteral("content_copy")},
                {QStringLiteral("delete"), QStringLiteral("Delete setlist"), QStringLiteral("delete_outline")}},
            {{QStringLiteral("duplicate"), m_actions.duplicate}, {QStringLiteral("delete"), m_actions.remove}});
    });
    row->addWidget(menu, 0, Qt::AlignVCenter);
}
