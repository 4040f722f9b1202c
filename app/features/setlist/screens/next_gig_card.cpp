/*
 * Shows the next gig in two forms: a gradient card with an optional start button, and a one-line
 * pill-shaped chip. Both turn the gig and the caller's day count into label texts on construction
 * and keep neither, so a changed gig or a new day needs a new widget. The card reports through two
 * callbacks, one for its start button and one for a click elsewhere on it. The chip is itself a
 * button, so its owner listens to its clicked signal.
 */
#include "features/setlist/screens/next_gig_card.h"

#include "features/setlist/gig_dates.h"
#include "features/setlist/screens/gig_look.h"
#include "kit/furniture/elided_label.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The round white start button.
class StartButton final : public QAbstractButton
{
public:
    explicit StartButton(const QColor& colour) : m_colour(colour)
    {
        setFixedSize(52, 52);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Paints only the disc, as wide as the fixed 52 px square. The play icon is a child label
        // that the card places on top.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(rect());
        p.end();
    }

private:
    QColor m_colour;
};

} // namespace

// Expects days to be 0 or more: 0 gives "NEXT GIG · TONIGHT", 1 gives TOMORROW and 5 gives "IN 5
// DAYS". A negative count would be printed as it is.
QString nextGigKicker(int days)
{
    QString when = days == 0 ? QStringLiteral("TONIGHT")
        : days == 1          ? QStringLiteral("TOMORROW")
                             : QStringLiteral("IN %1 DAYS").arg(days);
    return QStringLiteral("NEXT GIG · ") + when;
}

NextGigCard::NextGigCard(const Setlist& gig, int days, const QColor& colour, qint64 minutes,
    std::function<void()> start, std::function<void()> open, QWidget* parent)
    : GradientBox(parent), m_open(std::move(open))
{
    setObjectName(QStringLiteral("gigsHub.nextGig.card"));
    const LinearGradient gradient = gigsGradient(colour);
    setGradient(gradient);
    setCornerRadii(CornerRadii::all(24));
    // The glow takes the gradient's first colour, so the gradient needs at least one.
    setShadow(glowShadow(toQColor(gradient.colors.front())));
    setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* kicker = new TextLabel(nextGigKicker(days), &TypeScale::labelMedium);
    kicker->setObjectName(QStringLiteral("gigsHub.nextGig.kicker"));
    kicker->setColour(QColor(255, 255, 255, 220));
    kicker->setWeight(800);
    kicker->setLetterSpacing(1.2);
    column->addWidget(kicker);
    TextStyle titleStyle = uiTheme().text.headlineSmall;
    titleStyle.weight = 800;
    // A name that is blank after trimming falls back to "Gig", so the title line is never empty.
    auto* title = new ElidedLabel(gig.name.trimmed().isEmpty() ? QStringLiteral("Gig") : gig.name.trimmed(), titleStyle,
        Qt::white, 1);
    title->setObjectName(QStringLiteral("gigsHub.nextGig.title"));
    column->addWidget(title);
    QString songs = songCountText(gig.songCount());
    // A total of 48 adds " · ~48 min"; zero or less leaves the length out.
    if (minutes > 0)
        songs += QStringLiteral(" · ~%1 min").arg(minutes);
    auto* songsLine = new TextLabel(songs, &TypeScale::bodyMedium);
    songsLine->setObjectName(QStringLiteral("gigsHub.nextGig.songs"));
    songsLine->setColour(QColor(255, 255, 255, 220));
    column->addWidget(songsLine);
    row->addLayout(column, 1);
    // A gig without songs, or a caller that passes no start callback, gets a card without the
    // button. The test has to come before start is moved into the connection.
    if (gig.songCount() > 0 && start) {
        auto* button = new StartButton(colour);
        button->setObjectName(QStringLiteral("gigsHub.nextGig.start"));
        button->setToolTip(plainToolTip(QStringLiteral("Start the show")));
        auto* layout = new QVBoxLayout(button);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new IconLabel(QStringLiteral("play_arrow"), 30, gigsAccent(colour)), 0, Qt::AlignCenter);
        // The button accepts its own left clicks, so starting the show does not also reach the
        // card's release handler and open the gig.
        connect(button, &QAbstractButton::clicked, this, std::move(start));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

void NextGigCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the card cancels the click, as with a normal button. An empty open
    // callback is allowed. The call comes last, so no member is touched after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
        m_open();
}

// Prefers the venue, then the gig's name, then "Gig". A venue of " Dock Hall " three days ahead
// gives "Next: Dock Hall · ", the formatted date, then " · in 3 days".
QString NextGigChip::textFor(const Setlist& gig, int days)
{
    QString where = gig.venue.trimmed();
    if (where.isEmpty())
        where = gig.name.trimmed();
    if (where.isEmpty())
        where = QStringLiteral("Gig");
    const QString when = days == 0 ? QStringLiteral("TONIGHT")
        : days == 1                ? QStringLiteral("tomorrow")
                                   : QStringLiteral("in %1 days").arg(days);
    // A gig without a date is formatted from a default LocalDateTime, which avoids reading an
    // empty optional.
    return QStringLiteral("Next: ") + where + QStringLiteral(" · ")
        + formatGigDate(localDay(gig.date.value_or(LocalDateTime())), GigDateForm::weekdayDayMonth) + QStringLiteral(" · ")
        + when;
}

NextGigChip::NextGigChip(const Setlist& gig, int days, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("gigsHub.nextChip"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(6);
    row->addWidget(new IconLabel(QStringLiteral("event"), 16, Qt::white));
    TextStyle style = uiTheme().text.labelLarge;
    style.weight = 600;
    auto* text = new ElidedLabel(textFor(gig, days), style, Qt::white, 1);
    text->setObjectName(QStringLiteral("gigsHub.nextChip.text"));
    // Lets clicks on the text go to the chip, the widget that emits clicked.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1);
    row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 18, Qt::white));
    // The size hint is the upper limit for the width: the chip can shrink, which elides the text,
    // but does not stretch across a wide row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Follows the icons, text and margins of the row layout, so it relies on the layout set in the
// constructor.
QSize NextGigChip::sizeHint() const
{
    return layout()->sizeHint();
}

void NextGigChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // White at about 18 % opacity (46 of 255), or 25 % (64) when painted under the mouse, so the
    // background shows through.
    p.setBrush(QColor(255, 255, 255, underMouse() ? 64 : 46));
    // A radius of half the height makes the ends full semicircles: 14 px for a chip 28 px high.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}
