/*
 * Builds two pieces of the gigs hub: a heading that separates groups of gigs, and a card shown in
 * place of an empty list. Both are assembled once in their constructors and keep no state of their
 * own; the card's only behaviour is to pass a button press on to the callback it was given.
 */
#include "features/setlist/screens/hub_parts.h"

#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AgendaHeader::AgendaHeader(const QString& label, const QColor& colour, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 14, 4, 2);
    row->setSpacing(8);
    auto* bar = new QWidget;
    bar->setFixedSize(4, 14);
    // A plain QWidget paints no background by itself; with auto-fill on, it takes the Window
    // colour set in the palette below.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, colour);
    bar->setPalette(palette);
    row->addWidget(bar);
    auto* text = new TextLabel(label.toUpper(), &TypeScale::labelMedium, &ColorScheme::onSurfaceVariant);
    // The object name keeps the label's own spelling while the screen shows capitals: "Tonight" is
    // shown as "TONIGHT" but named "gigsHub.agenda.Tonight".
    text->setObjectName(QStringLiteral("gigsHub.agenda.") + label);
    text->setWeight(800);
    text->setLetterSpacing(1.2);
    row->addWidget(text, 1);
}

EmptySetlists::EmptySetlists(std::function<void()> create, QWidget* parent) : Card(parent)
{
    setObjectName(QStringLiteral("gigsHub.empty"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(10);
    column->addWidget(new IconLabel(QStringLiteral("queue_music"), 56, &ColorScheme::primary), 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("No gigs yet"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("gigsHub.empty.title"));
    title->setWeight(800);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* text = new TextLabel(QStringLiteral("Create a gig — the night, the venue, the pay — then build its running order "
                                              "from your Songs space, or start it from a reusable setlist."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setObjectName(QStringLiteral("gigsHub.empty.text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto* button = new Button(QStringLiteral("New gig"));
    button->setIconName(QStringLiteral("add"));
    button->setObjectName(QStringLiteral("gigsHub.empty.create"));
    // The callback is called without a test, so create must hold a function. With this as context,
    // the connection ends when the card is destroyed.
    connect(button, &QAbstractButton::clicked, this, std::move(create));
    column->addSpacing(6);
    column->addWidget(button, 0, Qt::AlignHCenter);
}
