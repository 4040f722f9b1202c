/*
 * Builds the pieces of a scrolling card list: the loading or failure view, the scroller that asks
 * for more cards near its end, the delayed return to a scroll position, and the line shown without
 * matches. Nothing is kept between calls; the context object passed in bounds the life of the
 * connections and the timer.
 */
#include "kit/furniture/hub_list.h"

#include "kit/furniture/page_body.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/text_label.h"

#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// The widget returned has no parent, so the caller has to place or own it.
QWidget* hubLoadState(const QString& name, const QString& failure)
{
    if (!failure.isEmpty()) {
        auto* error = new TextLabel(failure, &TypeScale::bodyLarge, &ColorScheme::error);
        error->setObjectName(name + QStringLiteral(".error"));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        error->setContentsMargins(32, 32, 32, 32);
        return error;
    }
    auto* holder = new QWidget;
    holder->setObjectName(name + QStringLiteral(".loading"));
    auto* centre = new QVBoxLayout(holder);
    centre->addWidget(new CircularProgress, 0, Qt::AlignCenter);
    return holder;
}

QScrollArea* addHubScroller(QLayout* body, QWidget* list, QObject* context, std::function<void()> more)
{
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setAutoFillBackground(false);
    auto* page = new PageBody(list, 780);
    page->setAutoFillBackground(false);
    scroller->setWidget(page);
    body->addWidget(scroller);
    auto nearEnd = [scroller, more = std::move(more)]() {
        const QScrollBar* bar = scroller->verticalScrollBar();
        // With a maximum of 2000 and a viewport of 600, more() runs from 1400 on. A list that fits
        // the view has a maximum of 0 and passes at once.
        if (bar->value() >= bar->maximum() - scroller->viewport()->height())
            more();
    };
    QObject::connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, context, nearEnd);
    // Cards added by more() change the range and bring the test back, so batches can follow
    // without any scrolling.
    QObject::connect(scroller->verticalScrollBar(), &QScrollBar::rangeChanged, context, nearEnd);
    return scroller;
}

void restoreHubScroll(QScrollArea* scroller, QObject* context, int value)
{
    if (value <= 0)
        return;
    QPointer<QScrollArea> kept = scroller;
    // Set at once, the value would be clamped to the maximum the bar has before the new list is
    // laid out.
    QTimer::singleShot(0, context, [kept, value]() {
        if (kept)
            kept->verticalScrollBar()->setValue(value);
    });
}

TextLabel* hubNoMatches(const QString& name, const QString& text)
{
    auto* none = new TextLabel(text, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    none->setObjectName(name + QStringLiteral(".noMatches"));
    none->setAlignment(Qt::AlignCenter);
    none->setWordWrap(true);
    none->setContentsMargins(16, 24, 16, 24);
    return none;
}
