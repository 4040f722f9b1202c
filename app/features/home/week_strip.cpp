/*
 * Sums up the last week and shows it as three tappable cells side by side. weekFigures() reads the
 * practice statistics and the notes; refresh() calls it, marks the card empty when there is
 * nothing to show, and otherwise builds the strip anew from cell() and divider(). A change in
 * either source asks for a new build through refreshSoon().
 */
#include "features/home/week_strip.h"

#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

WeekFigures weekFigures(const PracticeStats& stats, const RecordList<Note>& notes, const LocalDateTime& now)
{
    WeekFigures f;
    for (qint64 m : stats.dailyMinutes(7))
        f.minutes += m;
    f.streak = stats.currentStreak();
    // 604800 is 7 × 24 × 3600, a window that slides with the time of day rather than starting at
    // midnight. A note changed exactly that long ago is left out, as the comparison is strict.
    const LocalDateTime since = now.addSeconds(-604800);
    for (const auto& note : notes) {
        if (note->updatedAt > since)
            ++f.touched;
    }
    return f;
}

namespace {

bool dark() { return uiTheme().brightness == Brightness::dark; }

// Builds one figure with its icon above and its caption below. The accessible name joins value and
// caption, as in "30 min practiced this week", so the cell has one complete phrase as its name.
QWidget* cell(const QString& name, const QString& icon, const QColor& colour, const QString& value,
    const QString& caption, std::function<void()> onTap)
{
    auto* c = new HomePanel(12, {});
    c->setObjectName(QStringLiteral("week.") + name);
    c->setAccessibleName(value + QLatin1Char(' ') + caption);
    auto* column = new QVBoxLayout(c);
    column->setContentsMargins(4, 10, 4, 10);
    column->setSpacing(0);
    column->addWidget(new IconLabel(icon, 18, colour), 0, Qt::AlignHCenter);
    column->addSpacing(5);
    auto* valueLabel = homeText(QStringLiteral("week.%1.value").arg(name), value, textStyle(17, 800), uiColours().onSurface);
    // Maximum makes the label's preferred width its upper limit while still letting it shrink in a
    // narrow cell.
    valueLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    column->addWidget(valueLabel, 0, Qt::AlignHCenter);
    auto* captionLabel = homeText(QStringLiteral("week.%1.caption").arg(name), caption, textStyle(11, 400),
        uiColours().onSurfaceVariant, 2);
    captionLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    column->addWidget(captionLabel, 0, Qt::AlignHCenter);
    c->setOnClick(std::move(onTap));
    return c;
}

QWidget* divider()
{
    auto* d = new HomePanel(0, [] { return withOpacity(uiColours().outlineVariant, 0.4); });
    d->setFixedSize(1, 40);
    return d;
}

} // namespace

WeekStrip::WeekStrip(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.week"));
    connect(&scope.notes(), &NotesController::changed, this, &WeekStrip::refreshSoon);
    connect(&scope.practiceStats(), &PracticeStats::changed, this, &WeekStrip::refreshSoon);
    refresh();
}

void WeekStrip::refresh()
{
    QVBoxLayout* column = clearContent();
    const WeekFigures f = weekFigures(scope().practiceStats(), scope().notes().notes(), scope().clock().now());
    // One figure above 0 is enough for the strip: a single touched song shows beside "0 min" and a
    // dash.
    if (f == WeekFigures{}) {
        setEmpty(true);
        return;
    }
    column->setContentsMargins(0, 16, 0, 0);
    auto* panel = new HomePanel(20, [] { return uiColours().surfaceContainerHigh; },
        [] { return withOpacity(uiColours().outlineVariant, 0.4); });
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    // 0 gives a dash, 1 gives "1 day" and 5 gives "5 days".
    const QString streak = f.streak < 1
        ? QStringLiteral("—")
        : QStringLiteral("%1 day%2").arg(f.streak).arg(f.streak == 1 ? QString() : QStringLiteral("s"));
    // The shade is picked while the strip is built, so it takes up a change of brightness only at
    // the next refresh().
    row->addWidget(cell(QStringLiteral("practice"), QStringLiteral("timer"),
                       dark() ? QColor(0xFF22C55E) : QColor(0xFF166534), QStringLiteral("%1 min").arg(f.minutes),
                       QStringLiteral("practiced this week"), [this]() { home_nav::switchSpace(scope(), 1); }),
        1);
    row->addWidget(divider(), 0, Qt::AlignVCenter);
    row->addWidget(cell(QStringLiteral("songs"), QStringLiteral("edit_note"), uiColours().primary,
                       QString::number(f.touched),
                       f.touched == 1 ? QStringLiteral("song touched") : QStringLiteral("songs touched"),
                       [this]() { home_nav::switchSpace(scope(), 0); }),
        1);
    row->addWidget(divider(), 0, Qt::AlignVCenter);
    row->addWidget(cell(QStringLiteral("streak"), QStringLiteral("local_fire_department"),
                       dark() ? QColor(0xFFF59E0B) : QColor(0xFF92400E), streak, QStringLiteral("practice streak"),
                       [this]() { home_nav::switchSpace(scope(), 1); }),
        1);
    column->addWidget(panel);
    setEmpty(false);
}
