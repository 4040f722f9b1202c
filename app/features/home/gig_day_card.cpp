/*
 * Shows a gig that falls today or tomorrow and leads from it to the setlist page or straight to
 * the stage. gigDayChoice selects the gig from the stored list, and refresh() builds a gradient
 * box around it or empties the card when there is none. Changes in the setlists or the theme queue
 * a rebuild through refreshSoon(). The two buttons hold the gig chosen at build time, and the
 * pages they open come from the routes in the scope, which may be unset.
 */
#include "features/home/gig_day_card.h"

#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/button.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/gradient_box.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

std::optional<GigDay> gigDayChoice(const RecordList<Setlist>& gigs, const LocalDateTime& now)
{
    std::optional<GigDay> choice;
    for (const auto& gig : gigs) {
        if (gig->finished || !gig->date)
            continue;
        // Dates are compared, not hours: at 23:50 a gig at 00:30 the next day gives 1, though it
        // is 40 minutes away. Yesterday's gig gives -1 and is passed over.
        const qint64 days = home_day::calendarDaysBetween(now, *gig->date);
        if (days != 0 && days != 1)
            continue;
        // The strict comparison keeps the earlier entry among equals: gigs with days 1, 0, 0 in
        // stored order select the second one.
        if (!choice || days < choice->days)
            choice = GigDay{gig, days};
    }
    return choice;
}

GigDayCard::GigDayCard(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.gigDay"));
    connect(&scope.setlists(), &SetlistController::changed, this, &GigDayCard::refreshSoon);
    // The gradient and glow are computed from the theme's seed inside refresh(), so a theme change
    // needs a rebuild; a repaint would keep the old colours.
    connect(&scope.themeController(), &ThemeController::changed, this, &GigDayCard::refreshSoon);
    refresh();
}

// Pushes the setlist page first and the stage second, so the stage ends on top. When no unplayed
// song is found, only the setlist page opens.
void GigDayCard::startShow(const std::shared_ptr<Setlist>& gig)
{
    const AppRoutes& routes = scope().routes();
    QList<QWidget*> pages;
    if (routes.setlistPage)
        pages << routes.setlistPage(gig);
    for (const SetlistItem& item : gig->items) {
        if (item.note || !item.songId || item.played)
            continue;
        // An id that finds no song falls through to the next item, while the first song found ends
        // the search even if no stage route is set. With a note, a played song, an id without a
        // song and then an unplayed song, the stage gets the fourth item.
        if (auto song = scope().setlists().songById(*item.songId)) {
            if (routes.stageView)
                pages << routes.stageView(song, gig, false, {});
            break;
        }
    }
    home_nav::pushPages(this, pages);
}

void GigDayCard::refresh()
{
    QVBoxLayout* column = clearContent();
    const auto choice = gigDayChoice(scope().setlists().gigs(), scope().clock().now());
    if (!choice) {
        setEmpty(true);
        return;
    }
    // 14 px below the box, and room for its glow to fade out inside the card.
    column->setContentsMargins(0, 0, 0, 24);
    const LinearGradient fill
        = scrimmedGradient(heroGradientFromSeed(toArgb(scope().themeController().spaceSeed(QStringLiteral("live")))));
    auto* box = new GradientBox;
    box->setObjectName(QStringLiteral("gigDay.box"));
    box->setGradient(fill);
    box->setCornerRadii(CornerRadii::all(20));
    // front() is undefined on an empty container, so a gradient without colours takes its glow
    // from 0.
    box->setShadow(glowShadow(toQColor(fill.colors.empty() ? 0 : fill.colors.front())));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(18, 16, 18, 16);
    inner->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new IconLabel(QStringLiteral("mic_external_on"), 18, Qt::white));
    top->addWidget(homeText(QStringLiteral("gigDay.when"),
                       choice->days == 0 ? QStringLiteral("GIG TONIGHT") : QStringLiteral("GIG TOMORROW"),
                       textStyle(12, 800, 1.4), withOpacity(Qt::white, 0.9)),
        1);
    inner->addLayout(top);
    inner->addSpacing(6);
    const QString name = choice->gig->name.trimmed();
    inner->addWidget(homeText(QStringLiteral("gigDay.name"), name.isEmpty() ? QStringLiteral("Your gig") : name,
        textStyle(21, 800), Qt::white));
    const QString venue = choice->gig->venue.trimmed();
    if (!venue.isEmpty())
        inner->addWidget(homeText(QStringLiteral("gigDay.venue"), venue, textStyle(13.5, 400), withOpacity(Qt::white, 0.85)));
    inner->addSpacing(14);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* review = new Button(QStringLiteral("Review setlist"), ButtonKind::filled);
    review->setObjectName(QStringLiteral("gigDay.review"));
    review->setIconName(QStringLiteral("queue_music"));
    review->setColours(Qt::white, QColor(0xFF1F1B24));
    // The kit's outlined button borders in the theme's outline; on the gradient it is white at 70 %.
    auto* start = new Button(QStringLiteral("Start show"), ButtonKind::text);
    start->setObjectName(QStringLiteral("gigDay.startShow"));
    start->setIconName(QStringLiteral("play_arrow"));
    start->setColours(QColor(Qt::transparent), Qt::white);
    // HomePanel cuts the radius of 999 to half the short side, which gives round ends, and the
    // empty fill lets the gradient show through.
    auto* outline = new HomePanel(999, {}, [] { return withOpacity(Qt::white, 0.7); });
    auto* outlineLayout = new QHBoxLayout(outline);
    outlineLayout->setContentsMargins(1, 1, 1, 1);
    outlineLayout->addWidget(start);
    outline->setFixedHeight(review->sizeHint().height());
    for (QWidget* b : std::initializer_list<QWidget*>{review, outline}) {
        // An ignored width hint with equal stretch gives both buttons the same width whatever the
        // length of their labels.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    inner->addLayout(buttons);
    // The handlers outlive this call, so they capture their own shared pointer, which keeps the
    // gig alive until the buttons are deleted.
    const auto gig = choice->gig;
    connect(review, &QAbstractButton::clicked, this, [this, gig]() {
        if (const auto& page = scope().routes().setlistPage)
            home_nav::pushPages(this, {page(gig)});
    });
    connect(start, &QAbstractButton::clicked, this, [this, gig]() { startShow(gig); });
    column->addWidget(box);
    setEmpty(false);
}
