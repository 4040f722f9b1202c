/*
 * Builds the form that asks how a gig went and writes the input straight into an answers object
 * shared with the caller. The star, pay and notes handlers change that object while the user
 * works, so it is current before a button closes the sheet. The two bottom buttons pass a bare
 * bool to the route, and the details stay in the answers. The answers must not be null, since the
 * constructor reads them to fill the form.
 */
#include "features/setlist/screens/past_gig_sheet.h"

#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_area.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QColor starAmber()
{
    return uiColours().brightness == Brightness::dark ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x92, 0x40, 0x0E);
}

} // namespace

PastGigSheet::PastGigSheet(const Setlist& gig, std::shared_ptr<PastGigAnswers> answers, QWidget* parent)
    : QWidget(parent), m_answers(std::move(answers))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    auto* title = new TextLabel(QStringLiteral("How did it go?"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("pastGig.title"));
    title->setWeight(800);
    column->addWidget(title);
    // A gig "Spring set" at " Blue Room " reads "Spring set · Blue Room"; a venue made of blanks
    // adds neither the dot nor the name.
    QString line = gig.name;
    if (!gig.venue.trimmed().isEmpty())
        line += QStringLiteral(" · ") + gig.venue.trimmed();
    auto* subtitle = new TextLabel(line, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    subtitle->setObjectName(QStringLiteral("pastGig.subtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    auto* stars = new QHBoxLayout;
    stars->setSpacing(4);
    for (int k = 1; k <= 5; ++k) {
        auto* star = new IconButton(QStringLiteral("star_border"), QStringLiteral("%1 of 5").arg(k));
        star->setObjectName(QStringLiteral("pastGig.star.%1").arg(k));
        connect(star, &QAbstractButton::clicked, this, [this, k]() {
            // Pressing the star that is already the rating clears it: with a rating of 3, star 3
            // gives 0 and star 4 gives 4. So 0 means no rating.
            m_answers->rating = m_answers->rating == k ? 0 : k;
            paintStars();
        });
        // Appended in rising order, so star k sits at index k - 1, which paintStars relies on.
        m_stars.append(star);
        stars->addWidget(star);
    }
    stars->addStretch(1);
    column->addLayout(stars);
    paintStars();

    auto* pay = new TextField(QStringLiteral("pastGig.pay"));
    pay->setLabel(QStringLiteral("Pay (€)"));
    pay->setIconName(QStringLiteral("payments"));
    pay->setText(m_answers->pay);
    // The hint asks an on-screen keyboard for numbers but is no validator, so the pay is kept as
    // the text that was typed.
    pay->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(pay->edit(), &QLineEdit::textChanged, this, [this](const QString& t) { m_answers->pay = t; });
    column->addWidget(pay);
    auto* notes = new TextArea(QStringLiteral("pastGig.notes"));
    notes->setLabel(QStringLiteral("Venue notes"));
    notes->setHint(QStringLiteral("e.g. bad microphone, great owner"));
    notes->setIconName(QStringLiteral("sticky_note_2"));
    notes->setLines(1, 2);
    notes->setText(m_answers->notes);
    connect(notes, &TextArea::textChanged, this, [this](const QString& t) { m_answers->notes = t; });
    column->addWidget(notes);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* skip = new Button(QStringLiteral("Skip"), ButtonKind::outlined);
    skip->setObjectName(QStringLiteral("pastGig.skip"));
    connect(skip, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, false); });
    auto* done = new Button(QStringLiteral("Mark completed"));
    done->setObjectName(QStringLiteral("pastGig.done"));
    done->setIconName(QStringLiteral("check"));
    connect(done, &QAbstractButton::clicked, this, [this]() { closeRouteOf(this, true); });
    for (Button* b : {skip, done}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    column->addLayout(buttons);
}

void PastGigSheet::paintStars()
{
    for (int k = 1; k <= m_stars.size(); ++k) {
        // The cast holds because the constructor puts nothing but IconButtons into the list.
        auto* star = static_cast<IconButton*>(m_stars[k - 1]);
        const bool filled = k <= m_answers->rating;
        star->setGlyph(filled ? QStringLiteral("star") : QStringLiteral("star_border"));
        if (filled)
            star->setColour(starAmber());
        else
            star->setColourRole(&ColorScheme::onSurfaceVariant);
    }
}
