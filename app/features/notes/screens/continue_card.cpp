/*
 * Builds the card's whole layout once, in the constructor, from the note it is given; nothing here
 * updates it later, so a changed note needs a new card. The gradient and glow both come from one
 * colour worked out for the note, and a left click runs the stored callback.
 */
#include "features/notes/screens/continue_card.h"

#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

ContinueCard::ContinueCard(const Note& note, std::function<void()> onTap, bool compact, QWidget* parent)
    : GradientBox(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("continueCard"));
    setCursor(Qt::PointingHandCursor);
    const QColor colour = noteColour(note.appearance.color(), uiColours().primary, true);
    LinearGradient gradient;
    // darker(150) divides the HSV value by 1.5, so a colour with value 240 runs down to 160 at the
    // other end of the gradient.
    gradient.colors = {toArgb(colour), toArgb(colour.darker(150))};
    setGradient(gradient);
    setCornerRadii(CornerRadii::all(24));
    setShadow(glowShadow(colour));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, compact ? 10 : 18, 18, compact ? 10 : 18);
    row->setSpacing(14);
    auto* kicker = new ElidedLabel(QStringLiteral("CONTINUE WORKING"), textStyle(11, 800, 1.6), Qt::white, 1);
    auto* title = new ElidedLabel(displayTitle(note), textStyle(22, 800), Qt::white, 1);
    title->setObjectName(QStringLiteral("continueCard.title"));
    if (compact) {
        row->addWidget(kicker, 0, Qt::AlignVCenter);
        row->addWidget(title, 1, Qt::AlignVCenter);
    } else {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(kicker);
        column->addWidget(title);
        const QString snippet = continueSnippet(note);
        if (!snippet.isEmpty()) {
            // The label holds one line, so line breaks in the snippet become spaces first; an
            // empty snippet adds no label and leaves no gap.
            auto* text = new ElidedLabel(QString(snippet).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                textStyle(13.5, 500), QColor(255, 255, 255, 220), 1);
            text->setObjectName(QStringLiteral("continueCard.snippet"));
            column->addWidget(text);
        }
        row->addLayout(column, 1);
    }
    auto* arrow = new IconLabel(QStringLiteral("arrow_forward"), 22, Qt::white);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
}

void ContinueCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to land inside the card, so pressing and then dragging off it cancels the
    // tap; an empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}
