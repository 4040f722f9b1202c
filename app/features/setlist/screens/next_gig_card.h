#pragma once

#include "kit/ui/gradient_box.h"
#include "models/setlist.h"

#include <QAbstractButton>

#include <functional>

// Tonight's gig at the top of the Gigs space. Parts "gigsHub.nextGig.<part>": card, kicker,
// title, songs, start.
class NextGigCard final : public GradientBox
{
    Q_OBJECT
public:
    NextGigCard(const Setlist& gig, int days, const QColor& colour, qint64 minutes, std::function<void()> start,
        std::function<void()> open, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_open;
};

// The next gig in the space header: "Next: <venue> · Wed 11 Mar · tomorrow". Parts
// "gigsHub.nextChip" and "gigsHub.nextChip.text".
class NextGigChip final : public QAbstractButton
{
    Q_OBJECT
public:
    NextGigChip(const Setlist& gig, int days, QWidget* parent = nullptr);

    static QString textFor(const Setlist& gig, int days);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "NEXT GIG · TONIGHT", "… · TOMORROW", "… · IN 3 DAYS".
QString nextGigKicker(int days);
