/*
 * Builds the sheet on which a gig's details are edited and hands the result back to an awaiting
 * caller. The constructor copies date, rating and paid state into members, while the text fields
 * hold their own working text. Each change of a member goes through refresh, which redraws what
 * depends on it. The save button passes details() to the saved callback and then closes the route
 * with true, and askGigDetails turns that pair of signals into an optional result. The gig passed
 * in is not altered here.
 */
#include "features/setlist/screens/gig_details_sheet.h"

#include "core/async.h"
#include "features/setlist/gig_dates.h"
#include "features/setlist/gig_inputs.h"
#include "features/setlist/screens/gig_look.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/chip.h"
#include "kit/ui/date_picker.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_area.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The field is made without a parent; adding it to the sheet's column layout gives it one, and
// with that an owner. The name is the full part name, unlike the label, which is what the user
// reads.
TextField* field(const QString& name, const QString& label, const QString& hint, const QString& icon, const QString& text)
{
    auto* f = new TextField(name);
    f->setLabel(label);
    f->setHint(hint);
    f->setIconName(icon);
    f->setText(text);
    return f;
}

QString feeText(std::optional<double> fee)
{
    if (!fee)
        return {};
    return QString::number(*fee, 'g', 15);
}

} // namespace

// A gig without a rating starts at 0, which refresh draws as five empty stars. Signals that lead
// to refresh are connected after the initial values are set, because refresh touches widgets that
// are only created further down.
GigDetailsSheet::GigDetailsSheet(const Setlist& gig, QList<KnownVenue> suggestions, QWidget* parent)
    : QWidget(parent), m_suggestions(std::move(suggestions)), m_date(gig.date), m_rating(int(gig.rating.value_or(0))),
      m_paid(gig.paid)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 16);
    column->setSpacing(10);
    auto* title = new TextLabel(QStringLiteral("Gig details"), &TypeScale::titleLarge);
    title->setWeight(800);
    column->addWidget(title);

    auto* dateRow = new Card;
    dateRow->setObjectName(QStringLiteral("gigDetails.date"));
    dateRow->setClickable(true);
    auto* dateLayout = new QHBoxLayout(dateRow);
    dateLayout->setContentsMargins(12, 2, 4, 2);
    dateLayout->addWidget(new IconLabel(QStringLiteral("event"), 22, &ColorScheme::primary));
    m_dateText = new TextLabel(QString(), &TypeScale::bodyLarge);
    m_dateText->setObjectName(QStringLiteral("gigDetails.date.text"));
    // Lets a press on the date text fall through to the card beneath, so the text area opens the
    // date picker too.
    m_dateText->setAttribute(Qt::WA_TransparentForMouseEvents);
    dateLayout->addWidget(m_dateText, 1);
    auto* clear = new IconButton(QStringLiteral("close"), QStringLiteral("Clear date"));
    clear->setObjectName(QStringLiteral("gigDetails.clearDate"));
    clear->setColourRole(&ColorScheme::onSurfaceVariant);
    connect(clear, &QAbstractButton::clicked, this, [this]() {
        m_date.reset();
        refresh();
    });
    m_clearDate = clear;
    dateLayout->addWidget(clear);
    dateRow->setMinimumHeight(52);
    // chooseDate suspends while the picker is open and is not awaited here; it checks for itself
    // whether the sheet still exists when it resumes.
    connect(dateRow, &Card::clicked, this, [this]() { fireAndForget(chooseDate()); });
    column->addWidget(dateRow);

    m_venue = field(QStringLiteral("gigDetails.venue"), QStringLiteral("Venue"), QStringLiteral("e.g. The Lamplight Room"),
        QStringLiteral("storefront"), gig.venue);
    // Connected after field() has filled in the venue. A textChanged during construction would run
    // refresh before the chips, the paid row and the stars exist.
    connect(m_venue->edit(), &QLineEdit::textChanged, this, &GigDetailsSheet::refresh);
    column->addWidget(m_venue);
    m_chips = new QWidget;
    // refresh later reaches this layout through m_chips->layout() and refills it there.
    new WrapLayout(6, m_chips);
    column->addWidget(m_chips);
    m_address = field(QStringLiteral("gigDetails.address"), QStringLiteral("Address"), QStringLiteral("Street, town"),
        QStringLiteral("place"), gig.address);
    column->addWidget(m_address);
    m_fee = field(QStringLiteral("gigDetails.fee"), QStringLiteral("Pay for the gig"), QStringLiteral("e.g. 150"),
        QStringLiteral("payments"), feeText(gig.fee));
    // The hint only influences on-screen keyboards and rejects no text. What was typed is
    // interpreted by parseFee in details().
    m_fee->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_fee);

    m_paidRow = new SwitchRow(QStringLiteral("Paid"));
    m_paidRow->setObjectName(QStringLiteral("gigDetails.paid"));
    m_paidRow->setIconName(QStringLiteral("account_balance_wallet"));
    // Set before the toggled connection below, so that the starting state does not call refresh on
    // a half-built sheet.
    m_paidRow->setChecked(m_paid);
    connect(m_paidRow, &SwitchRow::toggled, this, [this](bool on) {
        m_paid = on;
        refresh();
    });
    column->addWidget(m_paidRow);

    m_notes = new TextArea(QStringLiteral("gigDetails.notes"));
    m_notes->setLabel(QStringLiteral("Notes to remember"));
    m_notes->setHint(QStringLiteral("Bad microphone · great owner · load in through the back…"));
    m_notes->setIconName(QStringLiteral("sticky_note_2"));
    m_notes->setLines(2, 3);
    m_notes->setText(gig.notes);
    column->addWidget(m_notes);

    auto* stars = new QHBoxLayout;
    stars->addWidget(new TextLabel(QStringLiteral("The night"), &TypeScale::bodyLarge));
    stars->addStretch(1);
    // Stars are numbered 1 to 5 for the user and in the object names, but stored at index k - 1.
    for (int k = 1; k <= 5; ++k) {
        m_stars[k - 1] = new IconButton(QStringLiteral("star_border"), QStringLiteral("%1 of 5").arg(k));
        m_stars[k - 1]->setObjectName(QStringLiteral("gigDetails.star.%1").arg(k));
        connect(m_stars[k - 1], &QAbstractButton::clicked, this, [this, k]() {
            // Pressing the star that equals the current rating clears it. With a rating of 3, star
            // 3 gives 0, star 2 gives 2 and star 5 gives 5.
            m_rating = m_rating == k ? 0 : k;
            refresh();
        });
        stars->addWidget(m_stars[k - 1]);
    }
    column->addLayout(stars);

    auto* save = new Button(QStringLiteral("Save gig details"));
    save->setObjectName(QStringLiteral("gigDetails.save"));
    save->setIconName(QStringLiteral("check"));
    save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The order matters: the values are handed over while the fields still exist, and only then
    // does the route close. The true passed to closeRouteOf is the answer askGigDetails looks for.
    connect(save, &QAbstractButton::clicked, this, [this]() {
        if (saved)
            saved(details());
        closeRouteOf(this, true);
    });
    column->addWidget(save);
    // Must stay last, since refresh uses the date text, clear button, paid row, stars, chips and
    // venue field without testing them.
    refresh();
}

// Redraws everything that depends on the working values, whichever of them changed. It reads
// m_date, m_paid, m_rating and the venue text and changes none of them, so it can be called after
// any edit.
void GigDetailsSheet::refresh()
{
    m_dateText->setText(m_date ? formatGigDate(localDay(*m_date), GigDateForm::weekdayDayMonthYear) : QStringLiteral("No date set"));
    m_clearDate->setVisible(m_date.has_value());
    m_paidRow->setSubtitle(m_paid ? QStringLiteral("Fee collected") : QStringLiteral("Still owed"));
    // The same pair of colours that hintAmber returns for dark and light themes.
    const QColor amber = uiColours().brightness == Brightness::dark ? QColor(0xF5, 0x9E, 0x0B) : QColor(0x92, 0x40, 0x0E);
    for (int k = 1; k <= 5; ++k) {
        // Fills the stars up to the rating: with 3, stars 1 to 3 are filled and 4 and 5 are
        // outlines.
        const bool filled = k <= m_rating;
        m_stars[k - 1]->setGlyph(filled ? QStringLiteral("star") : QStringLiteral("star_border"));
        if (filled)
            m_stars[k - 1]->setColour(amber);
        else
            m_stars[k - 1]->setColourRole(&ColorScheme::onSurfaceVariant);
    }
    QLayout* chips = m_chips->layout();
    while (QLayoutItem* item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Matching ignores case and finds the text anywhere in the name, so "lamp" finds "The
    // Lamplight Room". An empty query is contained in every name, so a blank venue field offers
    // the first suggestions in list order.
    const QString query = m_venue->text().trimmed().toLower();
    int shown = 0;
    for (const KnownVenue& v : m_suggestions) {
        // At most six chips are shown; later matches are left out until more typing narrows the
        // list.
        if (shown == 6)
            break;
        if (!v.venue.toLower().contains(query))
            continue;
        auto* chip = new Chip(v.venue);
        chip->setIconName(QStringLiteral("history"));
        // Numbered by position among the chips on show, not by position in m_suggestions, so the
        // same venue can get another number after the query changes.
        chip->setObjectName(QStringLiteral("gigDetails.venueChip.%1").arg(shown));
        connect(chip, &QAbstractButton::clicked, this, [this, v]() {
            m_venue->setText(v.venue);
            // An address the user has already entered is kept; only a blank one is filled from the
            // chosen venue.
            if (m_address->text().trimmed().isEmpty())
                m_address->setText(v.address);
        });
        chips->addWidget(chip);
        ++shown;
    }
    m_chips->setVisible(shown > 0);
}

QCoro::Task<> GigDetailsSheet::chooseDate()
{
    // The sheet can be destroyed while the picker is open. After the co_await, self must be tested
    // before any member is used.
    QPointer<GigDetailsSheet> self(this);
    const QDate start = m_date ? localDay(*m_date) : clockToday();
    QCoro::Task<std::optional<QDate>> picking = pickDate(this, start, QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    // The time of day of an existing date stays; a new date is set at noon.
    const LocalDateTime::Fields old = m_date ? m_date->toLocal().fields() : LocalDateTime::Fields{.hour = 12};
    // A gig on 5 May at 20:30 moved to 9 June becomes 9 June at 20:30. Only hour and minute are
    // carried over; smaller units take the defaults of Fields.
    m_date = LocalDateTime::fromFields(
        {.year = picked->year(), .month = picked->month(), .day = picked->day(), .hour = old.hour, .minute = old.minute});
    refresh();
}

// Collects the current contents without storing them. Texts are returned as typed, untrimmed, the
// fee passes through parseFee, and a cleared rating goes out as 0.
GigDetails GigDetailsSheet::details() const
{
    return GigDetails{.date = m_date,
        .venue = m_venue->text(),
        .address = m_address->text(),
        .fee = parseFee(m_fee->text()),
        .notes = m_notes->text(),
        .rating = m_rating,
        .paid = m_paid};
}

// Gig and venues are taken by value because a coroutine's parameters must outlive its suspension,
// and a reference could dangle by then.
QCoro::Task<std::optional<GigDetails>> askGigDetails(QWidget* context, Setlist gig, QList<KnownVenue> venues)
{
    // Lower case and trimming make " the lamplight room" leave out "The Lamplight Room". A gig
    // without a venue gives an empty string here, which leaves out only suggestions with an empty
    // name.
    const QString own = gig.venue.trimmed().toLower();
    QList<KnownVenue> others;
    for (const KnownVenue& v : venues)
        if (v.venue.toLower() != own)
            others.append(v);
    auto* sheet = new GigDetailsSheet(gig, others);
    sheet->setObjectName(QStringLiteral("gigDetails"));
    // The sheet goes when its route closes; its values are kept as "Save" closes it.
    auto kept = std::make_shared<std::optional<GigDetails>>();
    sheet->saved = [kept](const GigDetails& details) { *kept = details; };
    QCoro::Task<QVariant> shown = showBottomSheet(context, sheet,
        BottomSheetOptions{.showDragHandle = true, .fullHeight = true, .name = QStringLiteral("gigDetails")});
    const QVariant answer = co_await std::move(shown);
    // A sheet dismissed without an answer gives an invalid QVariant. The value is returned only if
    // the route answered true and the saved callback has filled kept.
    if (!answer.isValid() || !answer.toBool() || !*kept)
        co_return std::nullopt;
    co_return **kept;
}
