/*
 * Builds a space's banner and keeps its colours, leading button and search pill in step with the
 * theme, the navigator and the width. The title row, subtitle, extra row and a placeholder for the
 * pill lie in a column layout, while the pill and the watermark are placed by hand. A resize first
 * picks the wide or narrow mode, which shows or hides the placeholder, and then places both.
 * heightForWidth must answer for either mode, whichever one is current.
 */
#include "kit/furniture/space_header.h"

#include "kit/furniture/app_routes.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/shell_control.h"
#include "kit/theme/qt_colour.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int watermarkSize = 130;
constexpr int pillGap = 12;
constexpr int pillIndent = 16;
constexpr int pillHeight = 42;
// Where the floating pill sits in the room around it: Alignment(0.45, 0.25) on a −1 … 1 scale.
constexpr double floatX = (1 + 0.45) / 2;
constexpr double floatY = (1 + 0.25) / 2;

QHBoxLayout* indented(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    // Together with the column's margins of 4 and 8, the widget starts 56 px from the header's
    // left edge and ends 20 px from its right.
    row->setContentsMargins(52, 0, 12, 0);
    row->setSpacing(0);
    row->addWidget(widget, 1);
    return row;
}
} // namespace

// The scope is kept by reference and read again on clicks and theme changes, so it must outlive
// the header. Widgets passed in the parts become children of the header.
SpaceHeader::SpaceHeader(const PageScope& scope, SpaceHeaderParts parts, QWidget* parent)
    : GradientBox(parent), m_scope(scope), m_spaceId(parts.spaceId), m_pill(parts.searchPill), m_hasArt(parts.art)
{
    setObjectName(QStringLiteral("spaceHeader"));
    setCornerRadii(CornerRadii::bottom(24));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The height depends on the width, because the pill's room leaves the column once the header
    // is wide.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    if (parts.art) {
        m_watermark = parts.art;
        m_watermark->setParent(this);
    } else {
        m_watermark = new IconLabel(parts.iconName, watermarkSize, withOpacity(Qt::white, 0.12), this);
    }
    m_watermark->setObjectName(QStringLiteral("spaceHeader.watermark"));
    m_watermark->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 8, 18);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_home = new IconButton(QStringLiteral("home"), QStringLiteral("Home"));
    m_home->setObjectName(QStringLiteral("spaceHeader.home"));
    m_home->setColour(Qt::white);
    connect(m_home, &QAbstractButton::clicked, this, [this]() {
        // The shell is asked for at the click, since the scope has none until the shell page
        // exists. No navigator is passed because Home shows only on a first route, where there is
        // nothing to pop.
        if (ShellControl* shell = m_scope.shell())
            shell->showLanding(nullptr);
    });
    m_back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    m_back->setObjectName(QStringLiteral("spaceHeader.back"));
    m_back->setColour(Qt::white);
    // Hidden until updateLeading runs on the first show, when the header's route can be found.
    m_back->hide();
    connect(m_back, &QAbstractButton::clicked, this, [this]() {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(m_home, 0, Qt::AlignVCenter);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    m_title = new ElidedLabel(parts.title, textStyle(27, 800, -0.5), Qt::white, 1);
    m_title->setObjectName(QStringLiteral("spaceHeader.title"));
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    m_search = new IconButton(QStringLiteral("search"), QStringLiteral("Search everything"));
    m_search->setObjectName(QStringLiteral("spaceHeader.search"));
    m_search->setColour(Qt::white);
    connect(m_search, &QAbstractButton::clicked, this, &SpaceHeader::openSearch);
    row->addWidget(m_search, 0, Qt::AlignVCenter);
    tintIconButtons(parts.actions, Qt::white);
    for (QWidget* action : std::as_const(parts.actions))
        row->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_subtitle = new ElidedLabel(parts.subtitle, textStyle(13, 600), withOpacity(Qt::white, 0.88), 1);
    m_subtitle->setObjectName(QStringLiteral("spaceHeader.subtitle"));
    column->addSpacing(1);
    column->addLayout(indented(m_subtitle));

    if (parts.extra) {
        column->addSpacing(10);
        column->addLayout(indented(parts.extra));
    }

    if (m_pill) {
        // The pill stays a child of the header in both layouts (moving it would take its focus);
        // in the narrow layout this room in the column is where it is placed.
        m_pill->setParent(this);
        m_pillSpace = new QWidget;
        m_pillSpace->setObjectName(QStringLiteral("spaceHeader.pillSpace"));
        // 12 + 42 = 54 px, the amount heightForWidth adds or takes away when it answers for the
        // other mode.
        m_pillSpace->setFixedHeight(pillGap + pillHeight);
        m_pillSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The column can move or resize this room without the header being resized, for example
        // when a row above it changes height; the filter lets the pill follow.
        m_pillSpace->installEventFilter(this);
        column->addWidget(m_pillSpace);
        connect(m_pill, &BannerSearchPill::floatingWidthChanged, this, &SpaceHeader::placePill);
        m_pill->raise();
    }

    // Keeps the watermark behind the texts, the buttons and the pill, whichever way it was made.
    m_watermark->lower();
    connect(&m_scope.themeController(), &ThemeController::changed, this, &SpaceHeader::applySeed);
    // The signal only reports later changes, so the first colours are applied directly.
    applySeed();
    applyLayoutMode();
}

// A header without a pill is never wide. With one, 699 is narrow and 700 is wide.
bool SpaceHeader::wideAt(int width) const { return m_pill && width >= wideFrom; }

bool SpaceHeader::isWide() const { return wideAt(width()); }

void SpaceHeader::applySeed()
{
    const QColor seed = m_scope.themeController().spaceSeed(m_spaceId);
    // The seed becomes a gradient, which is then scrimmed; the glow takes the middle colour of
    // that finished gradient, so both must be set together when the seed changes.
    const LinearGradient fill = scrimmedGradient(heroGradientFromSeed(toArgb(seed)));
    setGradient(fill);
    setShadow(glowShadow(toQColor(fill.middleColor())));
}

void SpaceHeader::updateLeading()
{
    const Route* route = Route::of(this);
    const Navigator* navigator = route ? route->navigator() : nullptr;
    // A header outside any route or navigator counts as first and shows Home. Exactly one of the
    // two buttons is left unhidden.
    const bool first = !route || !navigator || navigator->isFirst(route);
    m_home->setVisible(first);
    m_back->setVisible(!first);
}

void SpaceHeader::openSearch()
{
    const AppRoutes& routes = m_scope.routes();
    Navigator* navigator = Navigator::of(this);
    // Both are checked before the page is made, so no page is created without a navigator to take
    // it. globalSearch may still return nullptr, and then nothing opens.
    if (!routes.globalSearch || !navigator)
        return;
    if (QWidget* page = routes.globalSearch())
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("globalSearch")));
}

void SpaceHeader::applyLayoutMode()
{
    if (!m_pill)
        return;
    // The pill's mode and the room's visibility are set before placing, because placePill reads
    // the pill's size hint and the room's geometry.
    const bool wide = isWide();
    m_pill->setFillsWidth(!wide);
    m_pillSpace->setVisible(!wide);
    placePill();
}

void SpaceHeader::placePill()
{
    if (!m_pill)
        return;
    if (!isWide()) {
        const QRect room = m_pillSpace->geometry();
        // A room 600 wide gives a pill 568 wide, 16 px in from each side and 12 px below the
        // room's top. The lower bound of 0 covers a room narrower than 32.
        m_pill->setGeometry(room.x() + pillIndent, room.y() + pillGap, std::max(0, room.width() - 2 * pillIndent),
            m_pill->sizeHint().height());
        return;
    }
    // The pill is told the header's width before its floating width is read; the minimum below
    // then keeps it from being wider than the header.
    m_pill->setOfferedWidth(width());
    const int w = std::min(width(), m_pill->floatingWidth());
    const int h = m_pill->sizeHint().height();
    // The fractions share out the spare room: in a header of 900 × 140, a pill of 300 × 42 gets x
    // = 600 × 0.725 = 435 and y = 98 × 0.625 = 61.25, rounded to 61.
    const int x = int(std::lround((width() - w) * floatX));
    const int y = int(std::lround((height() - h) * floatY));
    m_pill->setGeometry(x, y, w, h);
}

void SpaceHeader::placeWatermark()
{
    if (m_hasArt) {
        // Art without a valid size hint keeps the size it already has, so a plain widget must be
        // sized before it is passed in.
        const QSize size = m_watermark->sizeHint().isValid() ? m_watermark->sizeHint() : m_watermark->size();
        m_watermark->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
    } else {
        // 18 px beyond the right edge and 26 below the bottom edge, cut off by the clip.
        m_watermark->setGeometry(width() + 18 - watermarkSize, height() + 26 - watermarkSize, watermarkSize,
            watermarkSize);
    }
}

// A layout may ask about a width in the other mode, while the column still reflects the current
// one. Shown narrow at 600 and asked about 800, the column's total includes the 54 px room, which
// is subtracted; shown wide and asked about 600, the room is missing and is added. isHidden is
// used because isVisible would be false for every child until the header itself is shown.
int SpaceHeader::heightForWidth(int width) const
{
    int h = layout()->totalHeightForWidth(width);
    if (m_pill) {
        // The column holds the pill's room only in the narrow layout.
        const bool roomShown = !m_pillSpace->isHidden();
        const int room = m_pillSpace->height();
        if (wideAt(width) && roomShown)
            h -= room;
        else if (!wideAt(width) && !roomShown)
            h += room;
    }
    return h;
}

QSize SpaceHeader::sizeHint() const
{
    const QSize hint = GradientBox::sizeHint();
    // The height goes through heightForWidth so that the hint gets the same correction for the
    // pill's room.
    return QSize(hint.width(), heightForWidth(hint.width()));
}

void SpaceHeader::resizeEvent(QResizeEvent* event)
{
    GradientBox::resizeEvent(event);
    // The mode must follow the new width before anything is placed by it.
    applyLayoutMode();
    placeWatermark();
}

void SpaceHeader::showEvent(QShowEvent* event)
{
    GradientBox::showEvent(event);
    // Run on every show, since the header may have been put into a route after it was built.
    updateLeading();
}

bool SpaceHeader::eventFilter(QObject* watched, QEvent* event)
{
    // placePill moves only the pill, never the room, so reacting here cannot set off another round
    // of these events.
    if (watched == m_pillSpace && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placePill();
    return GradientBox::eventFilter(watched, event);
}
