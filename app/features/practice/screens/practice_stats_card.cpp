/*
 * Shows practice statistics as a card that is torn down and built again whenever the statistics
 * change or the user opens or closes it. The open state starts unknown, is read from the
 * preferences after the card is first shown, and is written back on each toggle. While open, the
 * card also holds a heat map, which reads its minutes from the same statistics object each time it
 * paints.
 */
#include "features/practice/screens/practice_stats_card.h"

#include "core/async.h"
#include "core/preferences.h"
#include "features/practice/projects/practice_stats.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Together these give the 14-px pitch that the column count, the size hints and the painting all
// share.
constexpr int kCell = 11;
constexpr int kGap = 3;

// A row that reports clicks anywhere on it.
class HeaderRow final : public QWidget
{
public:
    explicit HeaderRow(std::function<void()> onClick) : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must happen inside the row, so pressing and then dragging off it cancels the
        // click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

PracticeHeatmap::PracticeHeatmap(PracticeStats& stats, QWidget* parent) : QWidget(parent), m_stats(stats)
{
    setObjectName(QStringLiteral("practiceStats.heatmap"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(heightForWidth(0));
}

int PracticeHeatmap::weeksFor(int width)
{
    // The last column needs no gap after it, hence the added kGap: n columns take 14n - 3 px. A
    // width of 200 gives 203 / 14 = 14 weeks, and 361 px is the first width to reach 26. Below 53
    // px the result is still 4, more than fits.
    return std::clamp((width + kGap) / (kCell + kGap), 4, 26);
}

double PracticeHeatmap::cellOpacity(qint64 minutes)
{
    // Each upper bound is exclusive: 14 minutes gives 0.3, 15 gives 0.55 and 60 gives full colour.
    if (minutes <= 0)
        return 0.0;
    if (minutes < 15)
        return 0.3;
    if (minutes < 30)
        return 0.55;
    if (minutes < 60)
        return 0.8;
    return 1.0;
}

int PracticeHeatmap::heightForWidth(int) const
{
    // Seven cells and six gaps make 95 px. The width plays no part, because a wider map adds
    // columns and not rows.
    return 7 * kCell + 6 * kGap;
}

QSize PracticeHeatmap::sizeHint() const
{
    return {26 * (kCell + kGap) - kGap, heightForWidth(0)};
}

void PracticeHeatmap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int weeks = weeksFor(width());
    const QList<qint64> minutes = m_stats.dailyMinutes(weeks * 7);
    const QColor empty = uiColours().surfaceContainerHighest;
    // Days fill a column from top to bottom before the next one starts: index 9 lands in column 1,
    // row 2, at x = 14, y = 28.
    for (int i = 0; i < minutes.size(); ++i) {
        const int column = i / 7;
        const int row = i % 7;
        const double opacity = cellOpacity(minutes[i]);
        // Days without practice get the neutral surface colour, so the grid stays visible.
        p.setBrush(opacity > 0 ? withOpacity(uiColours().primary, opacity) : empty);
        p.drawRoundedRect(QRectF(column * (kCell + kGap), row * (kCell + kGap), kCell, kCell), 3, 3);
    }
}

PracticeStatsCard::PracticeStatsCard(PracticeStats& stats, Preferences& preferences, QWidget* parent)
    : Card(parent), m_stats(stats), m_preferences(preferences)
{
    setObjectName(QStringLiteral("practiceStats"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 8, 12);
    m_column->setSpacing(10);
    // The heat map has no connection of its own; a change reaches it because the rebuild replaces
    // it.
    connect(&stats, &PracticeStats::changed, this, &PracticeStatsCard::rebuild);
    rebuild();
}

void PracticeStatsCard::showEvent(QShowEvent* event)
{
    Card::showEvent(event);
    // Show events repeat each time the page comes back, but the stored state is read just once.
    if (m_readStarted)
        return;
    m_readStarted = true;
    // The first frame is drawn collapsed; the stored state follows it.
    QPointer<PracticeStatsCard> self(this);
    QTimer::singleShot(0, this, [self]() {
        // A value already present means the user toggled before this ran, and that choice wins
        // over the stored one. A missing preference counts as closed.
        if (!self || self->m_expanded)
            return;
        self->m_expanded = self->m_preferences.getBool(kPracticeStatsOpenKey).value_or(false);
        self->rebuild();
    });
}

void PracticeStatsCard::toggle()
{
    // A state not yet read counts as closed, so the first toggle opens the card. The card is
    // redrawn before the write starts and does not wait for it.
    m_expanded = !m_expanded.value_or(false);
    rebuild();
    fireAndForget(m_preferences.setBool(kPracticeStatsOpenKey, *m_expanded));
}

void PracticeStatsCard::rebuild()
{
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Deletion is deferred because a toggle gets here from the click handler of the very
        // header or button being removed.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item->layout();
        delete item;
    }
    if (m_stats.isEmpty()) {
        setVisible(false);
        return;
    }
    // Shown only where a layout holds it (a page may park it between its rebuilds).
    QWidget* holder = parentWidget();
    // Showing a widget without a parent would open it as a window of its own, and a parked card
    // would appear outside any layout. The check covers direct items of the parent's layout.
    if (holder && holder->layout() && holder->layout()->indexOf(this) >= 0)
        setVisible(true);
    const bool open = isExpanded();

    auto* header = new HeaderRow([this]() { toggle(); });
    header->setObjectName(QStringLiteral("practiceStats.header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("local_fire_department"), 22, &ColorScheme::primary));
    auto* days = new TextLabel(QStringLiteral("Practiced %1 of the last 7 days").arg(m_stats.daysPracticedInLast()),
        &TypeScale::titleSmall, &ColorScheme::onSurface);
    days->setObjectName(QStringLiteral("practiceStats.days"));
    days->setWeight(700);
    row->addWidget(days, 1);
    const int streak = m_stats.currentStreak();
    // A single day is not called a streak; the pill starts at two.
    if (streak >= 2) {
        auto* pill = new TextLabel(QStringLiteral("%1-day streak").arg(streak), &TypeScale::labelSmall, &ColorScheme::onPrimaryContainer);
        pill->setObjectName(QStringLiteral("practiceStats.streak"));
        pill->setWeight(700);
        pill->setContentsMargins(8, 2, 8, 2);
        pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(uiColours().primaryContainer.name()));
        row->addWidget(pill);
    }
    auto* expand = new IconButton(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
        open ? QStringLiteral("Hide practice history") : QStringLiteral("Show practice history"));
    expand->setObjectName(QStringLiteral("practiceStats.expand"));
    expand->setAccessibleName(open ? QStringLiteral("Hide practice history") : QStringLiteral("Show practice history"));
    connect(expand, &QAbstractButton::clicked, this, [this]() { toggle(); });
    row->addWidget(expand);
    m_column->addWidget(header);

    // A closed card ends here, so neither the heat map nor the song ranking is computed for it.
    if (!open)
        return;
    m_column->addWidget(new PracticeHeatmap(m_stats));
    const QList<PracticeSong> top = m_stats.topSongs();
    for (int i = 0; i < top.size(); ++i) {
        auto* line = new QWidget;
        auto* songRow = new QHBoxLayout(line);
        songRow->setContentsMargins(0, 0, 8, 0);
        songRow->setSpacing(10);
        songRow->addWidget(new IconLabel(QStringLiteral("music_note"), 18, &ColorScheme::onSurfaceVariant));
        auto* title = new TextLabel(top[i].title, &TypeScale::bodyMedium, &ColorScheme::onSurface);
        title->setObjectName(QStringLiteral("practiceStats.song.%1.title").arg(i));
        title->setMaximumLines(1);
        songRow->addWidget(title, 1);
        // Zero minutes also reads "<1 min", so a listed song does not show "0 min".
        const QString minutes = top[i].minutes < 1 ? QStringLiteral("<1 min") : QStringLiteral("%1 min").arg(top[i].minutes);
        auto* amount = new TextLabel(minutes, &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
        amount->setObjectName(QStringLiteral("practiceStats.song.%1.minutes").arg(i));
        songRow->addWidget(amount);
        m_column->addWidget(line);
    }
}
