#pragma once

#include "features/setlist/setlist_controller.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// "Gig details": date, venue with suggestions from earlier gigs, address, pay, paid, notes and
// stars, kept as working values until "Save gig details". Parts "gigDetails.<part>": date,
// clearDate, venue, venueChip.<n>, address, fee, paid, notes, star.<1…5>, save.
class GigDetailsSheet final : public QWidget
{
    Q_OBJECT
public:
    GigDetailsSheet(const Setlist& gig, QList<KnownVenue> suggestions, QWidget* parent = nullptr);

    GigDetails details() const;
    // Called with the working values when "Save gig details" is pressed.
    std::function<void(const GigDetails&)> saved;

private:
    void refresh();
    QCoro::Task<> chooseDate();

    QList<KnownVenue> m_suggestions;
    std::optional<LocalDateTime> m_date;
    int m_rating = 0;
    bool m_paid = false;
    class TextField* m_venue;
    class TextField* m_address;
    class TextField* m_fee;
    class TextArea* m_notes;
    class TextLabel* m_dateText;
    QWidget* m_clearDate;
    QWidget* m_chips;
    class IconButton* m_stars[5];
    class SwitchRow* m_paidRow;
};

// Opens the sheet; answers the details to store after "Save gig details", nothing otherwise.
// The gig's own venue is left out of the suggestions.
QCoro::Task<std::optional<GigDetails>> askGigDetails(QWidget* context, Setlist gig, QList<KnownVenue> venues);
