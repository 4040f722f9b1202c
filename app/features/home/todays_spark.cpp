/*
 * Turns a day number into a prompt or a quotation and builds the Home card that shows it.
 * refresh() adds the card's press offset to the clock's day, asks sparkFor() for the content and
 * rebuilds the widgets. The dice raises the offset and refreshes again, while "Start writing"
 * opens the song editor for the spark on show.
 */
#include "features/home/todays_spark.h"

#include "core/clock.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/home/spark_quotations.h"
#include "features/tools/lyric_prompts.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"
#include "models/note.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// In C++ the remainder takes the sign of b, so -1 % 18 is -1; adding n and reducing again gives
// 17, a valid index. n must be above 0.
qint64 nonNegativeMod(qint64 b, qint64 n) { return ((b % n) + n) % n; }
} // namespace

Spark sparkFor(qint64 b)
{
    // The bit test also holds for negative days, as -1 & 3 is 3. Day 19 passes it and shows entry
    // 19 mod 18 = 1; day 20 goes on to the prompts.
    if ((b & 3) == 3) {
        const SparkQuotation& q = kSparkQuotations.at(std::size_t(nonNegativeMod(b, qint64(kSparkQuotations.size()))));
        return {true, QString::fromUtf8(q.text), QString::fromUtf8(q.author)};
    }
    return {false, lyricPrompt(int(nonNegativeMod(b, qint64(kLyricPrompts.size())))), {}};
}

TodaysSpark::TodaysSpark(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.spark"));
    refresh();
}

void TodaysSpark::startWriting(const Spark& spark)
{
    const auto& editor = scope().routes().songEditor;
    if (!editor)
        return;
    // Stays null for a quotation; only a prompt gives the editor a note with a body.
    std::shared_ptr<Note> note;
    if (!spark.quotation) {
        // A new record the editor decides when to store; Home never writes it.
        note = std::make_shared<Note>();
        note->body = QStringLiteral("Prompt: ") + spark.text;
    }
    home_nav::pushPages(this, {editor(note, QString(), false)});
}

void TodaysSpark::refresh()
{
    QVBoxLayout* column = clearContent();
    // The offset is kept across refreshes: on day 5 two presses make b 7, and the next day it is
    // 8.
    const Spark spark = sparkFor(home_day::dayNumber(scope().clock().now()) + m_offset);
    column->setContentsMargins(0, 16, 0, 0);
    auto* panel = new HomePanel(
        20, [] { return withOpacity(uiColours().primaryContainer, 0.55); },
        [] { return withOpacity(uiColours().primary, 0.18); }, [] { return withOpacity(uiColours().tertiaryContainer, 0.35); });
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(18, 12, 12, 8);
    inner->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new IconLabel(QStringLiteral("auto_awesome"), 16, &ColorScheme::primary), 0, Qt::AlignVCenter);
    TextStyle label = uiTheme().text.labelSmall;
    label.weight = 800;
    label.letterSpacing = 1.1;
    top->addWidget(homeText(QStringLiteral("spark.label"), QStringLiteral("TODAY'S SPARK"), label, uiColours().primary), 1,
        Qt::AlignVCenter);
    auto* dice = new IconButton(QStringLiteral("casino"), QStringLiteral("Another spark"));
    dice->setObjectName(QStringLiteral("spark.another"));
    dice->setColourRole(&ColorScheme::primary);
    dice->setGlyphSize(18);
    dice->setFixedSize(36, 36);
    // Queued because refresh() clears the content this button belongs to; run directly, it would
    // do so while the button is still emitting its click.
    connect(dice, &QAbstractButton::clicked, this, [this]() {
        ++m_offset;
        refresh();
    }, Qt::QueuedConnection);
    top->addWidget(dice);
    inner->addLayout(top);
    inner->addSpacing(8);

    TextStyle body = uiTheme().text.titleMedium;
    body.weight = 600;
    auto* text = homeText(QStringLiteral("spark.text"),
        spark.quotation ? QStringLiteral("“") + spark.text + QStringLiteral("”") : spark.text, body,
        uiColours().onSurface, 4);
    QFont italic = text->font();
    italic.setItalic(true);
    text->setFont(italic);
    inner->addWidget(text);
    if (spark.quotation) {
        inner->addSpacing(4);
        inner->addWidget(homeText(QStringLiteral("spark.author"), QStringLiteral("— ") + spark.author,
            uiTheme().text.bodySmall, uiColours().onSurfaceVariant));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* start = new Button(QStringLiteral("Start writing"), ButtonKind::text);
    start->setObjectName(QStringLiteral("spark.startWriting"));
    start->setIconName(QStringLiteral("edit"));
    // The spark is captured by value: the local one ends with refresh(), and the editor must get
    // the text on show even if the day has changed since.
    connect(start, &QAbstractButton::clicked, this, [this, spark]() { startWriting(spark); });
    buttons->addWidget(start);
    inner->addLayout(buttons);
    column->addWidget(panel);
    setEmpty(false);
}
